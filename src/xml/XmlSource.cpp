/*
 * Turns a source text into a kind, a local path, or a location and a name. It resolves names
 * written in a document against the location of the document that names them. It copies internet
 * sources into temporary files through fetchSource and adds that call's messages to the error
 * list. Error lines are UTF-16, so messages are widened by utf8ToUtf16, which writes U+FFFD for
 * each byte that starts no valid sequence and moves on by one byte.
 */
#include "xml/XmlSource.h"

#include "xml/XmlMessages.h"

#include "remote/Remote.h"

#include <cstdint>
#include <cstring>

namespace {

bool startsWithNoCase(const std::string& s, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

void addError(TXmlErrorList& errors, std::string_view message) {
    errors.push_back(utf8ToUtf16(std::string(message)));
}

} // namespace

TXmlSourceKind classifySource(const std::string& source) {
    if (startsWithNoCase(source, "http://") || startsWithNoCase(source, "https://"))
        return TXmlSourceKind::Http;
    if (startsWithNoCase(source, "ftp://"))
        return TXmlSourceKind::Ftp;
    return TXmlSourceKind::Local;
}

std::string localPath(const std::string& source) {
    return startsWithNoCase(source, "file://") ? source.substr(7) : source;
}

void splitLocation(const std::string& source, std::string& location, std::string& name) {
    std::size_t slash = source.rfind('/');
    if (classifySource(source) != TXmlSourceKind::Local) {
        // The "/" of the scheme does not end a location.
        std::size_t hostStart = source.find("//") + 2;
        if (slash != std::string::npos && slash < hostStart)
            slash = std::string::npos;
    }
    if (slash == std::string::npos) {
        location.clear();
        name = source;
        return;
    }
    // The location keeps its trailing slash, so resolveSource can join a name to it by plain
    // concatenation.
    location = source.substr(0, slash + 1);
    name = source.substr(slash + 1);
}

std::string resolveSource(const std::string& name, const std::string& baseLocation,
                          TXmlErrorList& errors) {
    // Internet names are returned as written, whatever the base is.
    if (classifySource(name) != TXmlSourceKind::Local)
        return name;
    std::string path = localPath(name);
    bool internetBase = classifySource(baseLocation) != TXmlSourceKind::Local;
    // An absolute local path is kept against a local base but cannot be joined to an internet
    // base, so that case adds kMixedPaths and returns an empty text.
    if (!path.empty() && path[0] == '/') {
        if (internetBase) {
            addError(errors, xmlmsg::fill<std::string>(xmlmsg::kMixedPaths, path, baseLocation));
            return std::string();
        }
        return path;
    }
    // Concatenation relies on baseLocation ending in "/" as splitLocation leaves it; "../" is not
    // folded, and an empty base returns the path alone.
    return baseLocation + path;
}

std::string fetchToTempFile(const std::string& url, TXmlSourceKind kind,
                            const TXmlReaderSettings& settings, TXmlErrorList& errors,
                            long totalTimeoutMs) {
    // The stall limit and FTP credentials come from the reader settings; totalTimeoutMs is passed
    // through unchanged.
    TFetchSettings fetch;
    fetch.userName = settings.userName;
    fetch.password = settings.password;
    fetch.stallTimeoutSeconds = settings.stallTimeoutSeconds;
    fetch.totalTimeoutMs = totalTimeoutMs;
    std::vector<std::string> messages;
    std::string path =
        fetchSource(url, kind == TXmlSourceKind::Http ? TFetchProtocol::Http : TFetchProtocol::Ftp,
                    fetch, messages);
    // Messages are copied whether or not a path came back, so a fetch that returns a file can
    // still add error lines.
    for (const std::string& message : messages)
        addError(errors, message);
    return path;
}

std::u16string utf8ToUtf16(const std::string& s) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 needs bytes (four bytes give at most two units), so
    // one reserve is enough.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        std::uint32_t cp;
        int len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // A sequence cut short by the end of s, a continuation byte not of the form 10xxxxxx, a
        // value above 0x10FFFF or a surrogate gives one U+FFFD. Decoding resumes at the next byte,
        // so each following byte is read again as a lead byte.
        bool ok = i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            ok = (t & 0xC0) == 0x80;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // For U+1F600, cp - 0x10000 is 0xF600, giving the high unit 0xD800 + 0x3D = 0xD83D and the
        // low unit 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

