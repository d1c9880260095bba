/*
 * Decides which character set a fetched page is in and decodes the page to a QString. pageCharset
 * ranks the evidence: first a byte order mark, then the charset parameter of the Content-Type,
 * then the first usable META declaration found by a light scan of the raw bytes. Last comes a
 * UTF-8 validity check, with windows-1252 as the fallback. Declared labels go through
 * knownCharset, which maps the UTF-8 and Latin-1 aliases to two fixed names and asks
 * QStringDecoder about the rest; decodeAs then picks the matching decoder. chunkText and
 * joinChunks build the raw bytes from received buffers.
 */
#include "capture/PageText.h"

#include <QStringDecoder>

#include <array>
#include <cstring>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds only A-Z; bytes from 0x80 up are left as they are.
QByteArray lowerAscii(QByteArrayView text) {
    QByteArray out(text.data(), text.size());
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

// Whether `text` holds the lower-case ASCII `needle` at `pos`, in any case.
bool hasAt(QByteArrayView text, qsizetype pos, QByteArrayView needle) {
    if (pos < 0 || pos + needle.size() > text.size())
        return false;
    for (qsizetype i = 0; i < needle.size(); ++i)
        if (lowerAscii(text[pos + i]) != needle[i])
            return false;
    return true;
}

// Compared against labels that have already been trimmed and lower-cased.
constexpr std::array<const char*, 3> utf8Labels = {"utf-8", "utf8", "unicode-1-1-utf-8"};
// Browsers read every one of these as windows-1252: pages labelled Latin-1
// routinely hold its quotes and dashes in 0x80-0x9F.
constexpr std::array<const char*, 17> windows1252Labels = {
    "windows-1252", "cp1252", "x-cp1252", "iso-8859-1",      "iso8859-1",     "iso88591",
    "iso_8859-1",   "latin1", "l1",       "cp819",           "ibm819",        "iso-ir-100",
    "csisolatin1",  "ascii",  "us-ascii", "iso_8859-1:1987", "ansi_x3.4-1968"};

template <std::size_t N>
bool isOneOf(const QByteArray& label, const std::array<const char*, N>& set) {
    for (const char* name : set)
        if (label == name)
            return true;
    return false;
}

// decodeAs compares the charset with these two names to pick its built-in paths, so knownCharset
// and pageCharset return exactly these spellings.
const QByteArray utf8Name = QByteArrayLiteral("UTF-8");
const QByteArray windows1252Name = QByteArrayLiteral("windows-1252");

// The name a decoder is made from for a declared label; empty for a label no
// decoder knows.
QByteArray knownCharset(QByteArrayView declared) {
    // Aliases are settled before QStringDecoder is asked, so every listed Latin-1 or ASCII label
    // decodes as windows-1252 and every UTF-8 label yields the same name. A label Qt rejects gives
    // an empty result, which callers treat as no declaration.
    const QByteArray label = lowerAscii(declared.trimmed());
    if (label.isEmpty())
        return {};
    if (isOneOf(label, utf8Labels))
        return utf8Name;
    if (isOneOf(label, windows1252Labels))
        return windows1252Name;
    QStringDecoder decoder(label.constData());
    if (!decoder.isValid())
        return {};
    return QByteArray(decoder.name());
}

// The value of the "charset" parameter in a Content-Type text, as written.
QByteArray charsetParameter(QByteArrayView text) {
    // Matches "charset" in any case wherever it stands, and keeps scanning when no '=' follows.
    // Example: `text/html; Charset = "utf-8"` gives `utf-8`. An unquoted value ends at white space
    // or ';', and a quote with no closing mate runs to the end.
    for (qsizetype at = 0; at + 7 <= text.size(); ++at) {
        if (!hasAt(text, at, "charset"))
            continue;
        qsizetype i = at + 7;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i >= text.size() || text[i] != '=')
            continue;
        ++i;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            const char quote = text[i++];
            qsizetype end = i;
            while (end < text.size() && text[end] != quote)
                ++end;
            return QByteArray(text.data() + i, end - i);
        }
        qsizetype end = i;
        while (end < text.size() && !isSpace(text[end]) && text[end] != ';')
            ++end;
        return QByteArray(text.data() + i, end - i);
    }
    return {};
}

struct MetaAttributes {
    QByteArray charset;
    QByteArray httpEquiv;
    QByteArray content;
};

// Reads the attributes of a META tag from just after its name; `pos` ends on
// the tag's ">" or at the end of the page. The first of each name counts.
MetaAttributes readMeta(QByteArrayView page, qsizetype& pos) {
    // A name runs to white space, '=' or '>'. A value may be quoted or bare, and a missing value
    // is empty. Names are lower-cased; values are kept as written.
    MetaAttributes meta;
    bool seenCharset = false, seenEquiv = false, seenContent = false;
    const qsizetype n = page.size();
    while (pos < n) {
        while (pos < n && (isSpace(page[pos]) || page[pos] == '/'))
            ++pos;
        if (pos >= n || page[pos] == '>')
            break;
        const qsizetype nameStart = pos;
        ++pos; // a name may begin with "="
        while (pos < n && !isSpace(page[pos]) && page[pos] != '>' && page[pos] != '=')
            ++pos;
        const QByteArray name = lowerAscii(page.sliced(nameStart, pos - nameStart));
        while (pos < n && isSpace(page[pos]))
            ++pos;
        QByteArray value;
        if (pos < n && page[pos] == '=') {
            ++pos;
            while (pos < n && isSpace(page[pos]))
                ++pos;
            if (pos < n && (page[pos] == '"' || page[pos] == '\'')) {
                const char quote = page[pos++];
                const qsizetype start = pos;
                while (pos < n && page[pos] != quote)
                    ++pos;
                value = page.sliced(start, pos - start).toByteArray();
                // An unclosed quote takes the rest of the page and leaves `pos` at the end.
                if (pos < n)
                    ++pos;
            } else {
                const qsizetype start = pos;
                while (pos < n && !isSpace(page[pos]) && page[pos] != '>')
                    ++pos;
                value = page.sliced(start, pos - start).toByteArray();
            }
        }
        if (name == "charset" && !seenCharset) {
            meta.charset = value;
            seenCharset = true;
        } else if (name == "http-equiv" && !seenEquiv) {
            meta.httpEquiv = value;
            seenEquiv = true;
        } else if (name == "content" && !seenContent) {
            meta.content = value;
            seenContent = true;
        }
    }
    return meta;
}

constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decodeWindows1252(const QByteArray& bytes) {
    // One byte gives one UTF-16 unit, so the string is sized up front. Only bytes 0x80-0x9F go
    // through the table; every other byte keeps its value as the code point.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *to++ = QChar(b >= 0x80 && b < 0xA0 ? windows1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

} // namespace

QByteArray chunkText(const char* buffer, int len) {
    // Copies the buffer up to its first NUL byte, or all `len` bytes when it has none. A null
    // buffer or a length of zero or less gives an empty array.
    if (!buffer || len <= 0)
        return {};
    const void* zero = std::memchr(buffer, 0, static_cast<std::size_t>(len));
    const qsizetype size = zero ? static_cast<const char*>(zero) - buffer : len;
    return QByteArray(buffer, size);
}

QByteArray joinChunks(const QByteArrayList& chunks) {
    // Concatenates the chunks in order with no separator.
    return chunks.join();
}

QByteArray charsetOfContentType(const QString& contentType) {
    // The header is reduced to Latin-1 bytes so the byte scan can read it.
    return charsetParameter(contentType.toLatin1());
}

QByteArray metaCharset(const QByteArray& page) {
    const QByteArrayView view(page);
    qsizetype pos = 0;
    // Every '<' is examined. Comments are skipped whole, and an unclosed comment ends the scan.
    // "<meta" must be followed by white space or '/', so "<metadata" is passed over. A META tag
    // whose label no decoder knows does not stop the scan; the next one is tried.
    while (pos < view.size()) {
        const qsizetype lt = view.indexOf('<', pos);
        if (lt < 0)
            break;
        if (hasAt(view, lt, "<!--")) {
            const qsizetype end = view.indexOf("-->", lt + 4);
            if (end < 0)
                break;
            pos = end + 3;
            continue;
        }
        // Set before the META test, so any other tag moves the scan one byte past its '<'.
        pos = lt + 1;
        if (!hasAt(view, lt, "<meta") || lt + 5 >= view.size() ||
            !(isSpace(view[lt + 5]) || view[lt + 5] == '/'))
            continue;
        pos = lt + 5;
        const MetaAttributes meta = readMeta(view, pos);
        QByteArray declared = meta.charset;
        // The charset attribute wins. Only without it is http-equiv="content-type" used, taking
        // the charset parameter from its content.
        if (declared.isEmpty() && lowerAscii(meta.httpEquiv) == "content-type")
            declared = charsetParameter(meta.content);
        QByteArray known = knownCharset(declared);
        // A page that could name its set in a META tag is not UTF-16.
        if (known.startsWith("UTF-16"))
            known = utf8Name;
        if (!known.isEmpty())
            return known;
    }
    return {};
}

// A lead byte must be C2-DF, E0-EF or F0-F4, followed by one, two or three continuation bytes. The
// first continuation's range is narrowed to shut out overlong forms, surrogates and code points
// past U+10FFFF. Example: E0 A0 80 passes; E0 9F 80 fails as overlong; ED A0 80 fails as a
// surrogate; C0 or F5 as a lead fails at once.
bool isValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned char low = 0x80, high = 0xBF; // range of the first continuation byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0; // overlong
            else if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                low = 0x90; // overlong
            else if (c == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        // A sequence cut off by the end of the bytes fails the whole check.
        if (n - i - 1 < extra)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// The checks run from the strongest evidence to the weakest and return at the first one that
// yields a name. A declared label no decoder knows is passed over rather than treated as an error.
QByteArray pageCharset(const QByteArray& page, const QString& contentType) {
    // A byte order mark outranks every declaration, as in browsers.
    if (page.startsWith("\xEF\xBB\xBF"))
        return utf8Name;
    if (page.startsWith("\xFE\xFF"))
        return QByteArrayLiteral("UTF-16BE");
    if (page.startsWith("\xFF\xFE"))
        return QByteArrayLiteral("UTF-16LE");
    if (QByteArray declared = knownCharset(charsetOfContentType(contentType)); !declared.isEmpty())
        return declared;
    if (QByteArray declared = metaCharset(page); !declared.isEmpty())
        return declared;
    // With no usable declaration, bytes that form valid UTF-8, pure ASCII included, are read as
    // UTF-8; anything else is read as windows-1252.
    return isValidUtf8(page) ? utf8Name : windows1252Name;
}

QString decodeAs(const QByteArray& bytes, const QByteArray& charset) {
    // The UTF-8 path drops a leading byte order mark, so it does not reach the text.
    if (charset == utf8Name) {
        const QByteArrayView view(bytes);
        return QString::fromUtf8(view.startsWith("\xEF\xBB\xBF") ? view.sliced(3) : view);
    }
    if (charset == windows1252Name)
        return decodeWindows1252(bytes);
    QStringDecoder decoder(charset.constData());
    // A name QStringDecoder cannot use falls back to windows-1252, which maps every byte.
    if (!decoder.isValid())
        return decodeWindows1252(bytes);
    return decoder.decode(bytes);
}

QString decodePage(const QByteArray& page, const QString& contentType) {
    // The charset is chosen once from the same bytes that are then decoded with it.
    return decodeAs(page, pageCharset(page, contentType));
}
