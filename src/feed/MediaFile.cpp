/*
 * Gives facts about local media files for feed enclosures and maps file names to and from their
 * web addresses. The MIME type comes from matching fixed signatures at the start of the file. The
 * size comes from the file system and the playing time from TagLib. readMediaFile passes
 * mediaTypeOf at most MediaSniffBytes bytes. mediaAddressFor and mediaUploadsOf use one encoding:
 * an enclosure is uploaded only when its address is exactly what mediaAddressFor gives for the
 * decoded name.
 */
#include "feed/MediaFile.h"

#include "feed/FeedMessages.h"

#include <QString>
#include <taglib/fileref.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace {

// True when b holds what at offset. The size check comes first so substr never reads past the end
// or throws.
bool at(std::string_view b, std::size_t offset, std::string_view what) {
    return b.size() >= offset + what.size() && b.substr(offset, what.size()) == what;
}

// The caller guarantees at least 12 bytes, so the four brand bytes after ftyp are present. A brand
// not listed falls back to video/mp4.
std::string mp4Type(std::string_view b) {
    const std::string_view brand = b.substr(8, 4);
    if (brand == "M4A " || brand == "M4B " || brand == "M4P ")
        return "audio/x-m4a";
    if (brand == "M4V " || brand == "M4VH" || brand == "M4VP")
        return "video/x-m4v";
    if (brand == "qt  ")
        return "video/quicktime";
    return "video/mp4";
}

// Searches all the sniffed bytes for the codec marker, since it follows the page header. Without
// either marker the stream is taken as audio.
std::string oggType(std::string_view b) {
    if (b.find("OpusHead") != std::string_view::npos)
        return "audio/opus";
    if (b.find("\x80theora") != std::string_view::npos)
        return "video/ogg";
    return "audio/ogg";
}

} // namespace

std::string mediaTypeOf(std::string_view b) {
    if (at(b, 0, "ID3"))
        return "audio/mpeg";
    if (at(b, 4, "ftyp") && b.size() >= 12)
        return mp4Type(b);
    if (at(b, 0, "OggS"))
        return oggType(b);
    if (at(b, 0, "fLaC"))
        return "audio/flac";
    if (at(b, 0, "RIFF") && at(b, 8, "WAVE"))
        return "audio/wav";
    if (at(b, 0, "\x1A\x45\xDF\xA3"))
        return "video/webm";
    // The first byte must be all ones and the top three bits of the second byte set. Example:
    // second byte 0xFB gives layer (0xFB>>1)&3 = 1 and version (0xFB>>3)&3 = 3, so audio/mpeg.
    // 0xF1 gives layer 0 with a high nibble of F, so audio/aac.
    if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
        (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0) {
        const unsigned layer = (static_cast<unsigned char>(b[1]) >> 1) & 3;
        const unsigned version = (static_cast<unsigned char>(b[1]) >> 3) & 3;
        if (layer != 0 && version != 1) // version 1 is reserved
            return "audio/mpeg";
        if (layer == 0 && (static_cast<unsigned char>(b[1]) & 0xF0) == 0xF0)
            return "audio/aac";
    }
    // Any other start, including fewer bytes than a signature needs, gives an empty type.
    return {};
}

MediaFileFacts readMediaFile(const std::string& path) {
    const auto cannotOpen = [&] {
        return std::runtime_error(
            FeedMessages::cannotOpenFile(QString::fromStdString(path)).toStdString());
    };
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    // The size comes from the file system, not the stream. A failure to open and a failure to stat
    // throw the same error.
    const auto size = std::filesystem::file_size(path, ec);
    if (!in || ec)
        throw cannotOpen();
    std::string first(MediaSniffBytes, '\0');
    in.read(first.data(), static_cast<std::streamsize>(first.size()));
    // A file shorter than MediaSniffBytes yields fewer bytes, and gcount trims the buffer to what
    // was read.
    first.resize(static_cast<std::size_t>(in.gcount()));

    MediaFileFacts facts;
    facts.length = size;
    facts.mimeType = mediaTypeOf(first);
    // Reads audio properties in TagLib's accurate mode. A file TagLib cannot open leaves the
    // duration at -1, as does a length of 0 ms. Rounding: 1500 ms gives 2 seconds.
    const TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Accurate);
    if (!file.isNull() && file.audioProperties()) {
        const int ms = file.audioProperties()->lengthInMilliseconds();
        if (ms > 0)
            facts.durationSeconds = std::llround(ms / 1000.0);
    }
    return facts;
}

std::u16string durationText(long long seconds) {
    if (seconds < 0)
        return {};
    // Hours are not wrapped: 3725 gives "01:02:05", and 360000 gives "100:00:00".
    const QString text = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return text.toStdU16String();
}

std::u16string mediaAddressFor(std::u16string_view base, std::u16string_view fileName) {
    // Only the last path part is used, split at either kind of slash: "dir\\Song 1.mp3" becomes
    // "Song 1.mp3".
    if (const std::size_t slash = fileName.find_last_of(u"/\\"); slash != std::u16string_view::npos)
        fileName.remove_prefix(slash + 1);
    std::u16string out(base);
    if (!out.empty() && out.back() != u'/')
        out += u'/';
    static constexpr char Hex[] = "0123456789ABCDEF";
    // Each UTF-8 byte outside the unreserved set becomes %XX in upper-case hex: a space gives %20,
    // and é gives %C3%A9.
    for (const char c : QString::fromStdU16String(std::u16string(fileName)).toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out += static_cast<char16_t>(b);
        } else {
            out += u'%';
            out += static_cast<char16_t>(Hex[b >> 4]);
            out += static_cast<char16_t>(Hex[b & 0x0F]);
        }
    }
    return out;
}

std::vector<MediaUpload> mediaUploadsOf(const TXmlDocumentPtr& doc, std::u16string_view base,
                                        const std::string& mediaFolder) {
    std::vector<MediaUpload> uploads;
    // prefix.back() below needs a non-empty base, which this check ensures.
    if (!doc || base.empty())
        return uploads;
    std::u16string prefix(base);
    if (prefix.back() != u'/')
        prefix += u'/';
    for (const TXmlNodePtr& n : doc->getElementsByTagName(u"enclosure").nodes()) {
        const std::u16string address =
            QString::fromStdU16String(attributeOf(n, u"url")).trimmed().toStdU16String();
        if (!address.starts_with(prefix))
            continue;
        // Decoding and then re-encoding must give back the exact address, so only the canonical
        // form passes. "a%20b.mp3" decodes to "a b.mp3" and is taken. "a%2Db.mp3" re-encodes as
        // "a-b.mp3" and is skipped. "a%2Fb" decodes to a name with a slash and is skipped.
        const QString encoded = QString::fromStdU16String(address.substr(prefix.size()));
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toUtf8()));
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
            name.contains(u'\\') || name.contains(QChar(0)) ||
            mediaAddressFor(prefix, name.toStdU16String()) != address)
            continue;
        // A linear search keeps duplicates out while keeping document order.
        bool seen = false;
        for (const MediaUpload& u : uploads)
            seen = seen || u.address == address;
        const std::filesystem::path path =
            std::filesystem::path(mediaFolder) / std::filesystem::path(name.toStdString());
        std::error_code ec;
        // A missing file, or one that is not a regular file such as a folder, is skipped. The
        // error code keeps the check from throwing.
        if (seen || !std::filesystem::is_regular_file(path, ec))
            continue;
        uploads.push_back({path.string(), name.toStdU16String(), address});
    }
    return uploads;
}
