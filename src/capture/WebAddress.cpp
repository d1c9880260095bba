#include "capture/WebAddress.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

using Chars = std::u32string;

// Which ASCII characters a part of an address percent-encodes; every
// character outside printable ASCII is encoded in all of them.
enum class EncodeSet { Fragment, Query, Path, Userinfo };

bool mustEncode(char32_t c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E)
        return true;
    static constexpr std::string_view fragment = " \"<>`";
    static constexpr std::string_view query = " \"#<>'"; // with "'", as for web schemes
    static constexpr std::string_view path = " \"#<>?^`{}";
    static constexpr std::string_view userinfo = " \"#<>?^`{}/:;=@[\\]|";
    const char a = static_cast<char>(c);
    switch (set) {
    case EncodeSet::Fragment:
        return fragment.find(a) != std::string_view::npos;
    case EncodeSet::Query:
        return query.find(a) != std::string_view::npos;
    case EncodeSet::Path:
        return path.find(a) != std::string_view::npos;
    case EncodeSet::Userinfo:
        return userinfo.find(a) != std::string_view::npos;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendEncoded(std::string& out, char32_t c, EncodeSet set) {
    if (!mustEncode(c, set)) {
        out += static_cast<char>(c);
        return;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string bytes;
    appendUtf8(bytes, c);
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        out += '%';
        out += hex[u >> 4];
        out += hex[u & 0xF];
    }
}

std::string encoded(const Chars& text, EncodeSet set) {
    std::string out;
    for (const char32_t c : text)
        appendEncoded(out, c, set);
    return out;
}

// Code points of the UTF-16 input; a lone surrogate is U+FFFD, as UTF-8
// cannot carry it.
Chars codePoints(std::u16string_view text) {
    Chars out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            out += static_cast<char32_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            out += U'\xFFFD';
        } else {
            out += c;
        }
    }
    return out;
}

bool isAsciiAlpha(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

bool isAsciiDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

bool isAsciiHex(char32_t c) {
    return isAsciiDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

int hexValue(char32_t c) {
    if (isAsciiDigit(c))
        return static_cast<int>(c - U'0');
    return static_cast<int>((c | 0x20) - U'a' + 10);
}

char32_t lowerAscii(char32_t c) {
    return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
}

bool isSlash(char32_t c) {
    return c == U'/' || c == U'\\';
}

int defaultPort(const std::string& scheme) {
    return scheme == "https" ? 443 : 80;
}

// ----- hosts ---------------------------------------------------------------

std::optional<std::string> parseIpv6(const Chars& input) {
    std::array<std::uint16_t, 8> pieces{};
    int index = 0;
    int compress = -1;
    std::size_t p = 0;
    const std::size_t n = input.size();
    if (p < n && input[p] == U':') {
        if (p + 1 >= n || input[p + 1] != U':')
            return std::nullopt;
        p += 2;
        compress = ++index;
    }
    while (p < n) {
        if (index == 8)
            return std::nullopt;
        if (input[p] == U':') {
            if (compress != -1)
                return std::nullopt;
            ++p;
            compress = ++index;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && p < n && isAsciiHex(input[p])) {
            value = value * 16 + hexValue(input[p]);
            ++p;
            ++length;
        }
        if (p < n && input[p] == U'.') {
            // A dotted IPv4 address as the last two pieces.
            if (length == 0)
                return std::nullopt;
            p -= length;
            if (index > 6)
                return std::nullopt;
            int numbersSeen = 0;
            while (p < n) {
                int ipv4Piece = -1;
                if (numbersSeen > 0) {
                    if (input[p] == U'.' && numbersSeen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (p >= n || !isAsciiDigit(input[p]))
                    return std::nullopt;
                while (p < n && isAsciiDigit(input[p])) {
                    const int number = static_cast<int>(input[p] - U'0');
                    if (ipv4Piece == -1)
                        ipv4Piece = number;
                    else if (ipv4Piece == 0)
                        return std::nullopt;
                    else
                        ipv4Piece = ipv4Piece * 10 + number;
                    if (ipv4Piece > 255)
                        return std::nullopt;
                    ++p;
                }
                pieces[index] = static_cast<std::uint16_t>(pieces[index] * 0x100 + ipv4Piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4)
                    ++index;
            }
            if (numbersSeen != 4)
                return std::nullopt;
            break;
        }
        if (p < n && input[p] == U':') {
            ++p;
            if (p >= n)
                return std::nullopt;
        } else if (p < n) {
            return std::nullopt;
        }
        pieces[index++] = static_cast<std::uint16_t>(value);
    }
    if (compress != -1) {
        int swaps = index - compress;
        index = 7;
        while (index != 0 && swaps > 0) {
            std::swap(pieces[index], pieces[compress + swaps - 1]);
            --index;
            --swaps;
        }
    } else if (index != 8) {
        return std::nullopt;
    }
    // The first longest run of two or more zero pieces is written "::".
    int runStart = -1, runLength = 0;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && pieces[j] == 0)
            ++j;
        if (j - i > runLength && j - i >= 2) {
            runStart = i;
            runLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    static constexpr char hex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i == runStart) {
            out += i == 0 ? "::" : ":";
            i += runLength - 1;
            continue;
        }
        std::string piece;
        unsigned v = pieces[i];
        do {
            piece.insert(piece.begin(), hex[v & 0xF]);
            v >>= 4;
        } while (v);
        out += piece;
        if (i != 7)
            out += ':';
    }
    return out + "]";
}

// One part of a dotted IPv4 address: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> ipv4Number(std::string_view part) {
    if (part.empty())
        return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (radix == 16 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))
            digit = (c | 0x20) - 'a' + 10;
        else
            return std::nullopt;
        if (digit >= radix)
            return std::nullopt;
        // Anything past 2^32 is refused anyway; stop growing there.
        value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t(1) << 40);
    }
    return value;
}

std::vector<std::string_view> splitDots(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

bool endsInANumber(std::string_view host) {
    std::vector<std::string_view> parts = splitDots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() &&
        std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return ipv4Number(last).has_value() && last.size() >= 2 && last[0] == '0' &&
           (last[1] == 'x' || last[1] == 'X');
}

std::optional<std::string> parseIpv4(std::string_view host) {
    std::vector<std::string_view> parts = splitDots(host);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const auto n = ipv4Number(part);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255)
            return std::nullopt;
    const std::uint64_t limit = std::uint64_t(1) << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit)
        return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift)
            out += '.';
    }
    return out;
}

bool isForbiddenDomainChar(char32_t c) {
    static constexpr std::u32string_view forbidden = U" #%/:<>?@[\\]^|";
    return c <= 0x20 || c == 0x7F || forbidden.find(c) != std::u32string_view::npos;
}

// The bytes of percent-encoded text decoded; then read as UTF-8.
Chars percentDecodedUtf8(const Chars& input) {
    std::string bytes;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == U'%' && i + 2 < input.size() && isAsciiHex(input[i + 1]) &&
            isAsciiHex(input[i + 2])) {
            bytes += static_cast<char>(hexValue(input[i + 1]) * 16 + hexValue(input[i + 2]));
            i += 2;
        } else {
            appendUtf8(bytes, input[i]);
        }
    }
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return codePoints(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<std::size_t>(text.size())));
}

std::optional<std::string> parseHost(const Chars& input) {
    if (!input.empty() && input.front() == U'[') {
        if (input.back() != U']' || input.size() < 2)
            return std::nullopt;
        return parseIpv6(Chars(input.substr(1, input.size() - 2)));
    }
    const Chars domain = percentDecodedUtf8(input);
    std::string ascii;
    const bool isAscii =
        std::all_of(domain.begin(), domain.end(), [](char32_t c) { return c < 0x80; });
    if (isAscii) {
        for (const char32_t c : domain)
            ascii += static_cast<char>(lowerAscii(c));
    } else {
        // International names go to their punycode form by Qt's IDNA rules.
        QString text;
        for (const char32_t c : domain)
            text += QString::fromUcs4(&c, 1);
        const QByteArray ace = QUrl::toAce(text);
        if (ace.isEmpty())
            return std::nullopt;
        for (const char c : ace)
            ascii += static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    }
    if (ascii.empty())
        return std::nullopt;
    for (const char c : ascii)
        if (isForbiddenDomainChar(static_cast<unsigned char>(c)))
            return std::nullopt;
    if (endsInANumber(ascii))
        return parseIpv4(ascii);
    return ascii;
}

// ----- the parser ----------------------------------------------------------

bool isDoubleDot(const std::string& segment) {
    std::string s;
    for (const char c : segment)
        s += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

bool isSingleDot(const std::string& segment) {
    return segment == "." || segment == "%2e" || segment == "%2E";
}

class Parser {
public:
    Parser(Chars input, const TWebAddress* base) : in_(std::move(input)), base_(base) {}

    std::optional<TWebAddress> run() {
        std::size_t p = 0;
        std::string scheme;
        if (!in_.empty() && isAsciiAlpha(in_[0])) {
            std::size_t k = 1;
            while (k < in_.size() && (isAsciiAlpha(in_[k]) || isAsciiDigit(in_[k]) ||
                                      in_[k] == U'+' || in_[k] == U'-' || in_[k] == U'.'))
                ++k;
            if (k < in_.size() && in_[k] == U':') {
                for (std::size_t i = 0; i < k; ++i)
                    scheme += static_cast<char>(lowerAscii(in_[i]));
                p = k + 1;
            }
        }
        if (!scheme.empty()) {
            if (scheme != "http" && scheme != "https")
                return std::nullopt;
            url_.scheme = scheme;
            if (base_ && base_->scheme == scheme) {
                if (at(p) == U'/' && at(p + 1) == U'/')
                    return authority(p + 2);
                return relative(p);
            }
            return authority(p);
        }
        if (!base_)
            return std::nullopt;
        url_.scheme = base_->scheme;
        return relative(p);
    }

private:
    static constexpr char32_t eof = 0xFFFFFFFF;

    char32_t at(std::size_t p) const { return p < in_.size() ? in_[p] : eof; }

    void takeBaseAuthority() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
    }

    std::optional<TWebAddress> relative(std::size_t p) {
        const char32_t c = at(p);
        if (isSlash(c)) {
            if (isSlash(at(p + 1)))
                return authority(p + 1);
            takeBaseAuthority();
            return path(p + 1);
        }
        takeBaseAuthority();
        url_.path = base_->path;
        url_.query = base_->query;
        if (c == U'?')
            return query(p + 1);
        if (c == U'#')
            return fragment(p + 1);
        if (c == eof)
            return url_;
        url_.query.reset();
        if (!url_.path.empty())
            url_.path.pop_back();
        return path(p);
    }

    // After the scheme of a web address: any number of slashes either way,
    // then userinfo, host and port up to the next "/", "\", "?" or "#".
    std::optional<TWebAddress> authority(std::size_t p) {
        while (isSlash(at(p)))
            ++p;
        std::size_t end = p;
        while (end < in_.size() && !isSlash(in_[end]) && in_[end] != U'?' && in_[end] != U'#')
            ++end;
        Chars auth = in_.substr(p, end - p);
        if (const std::size_t atSign = auth.rfind(U'@'); atSign != Chars::npos) {
            const Chars userinfo = auth.substr(0, atSign);
            const std::size_t colon = userinfo.find(U':');
            url_.username = encoded(userinfo.substr(0, colon), EncodeSet::Userinfo);
            if (colon != Chars::npos)
                url_.password = encoded(userinfo.substr(colon + 1), EncodeSet::Userinfo);
            auth.erase(0, atSign + 1);
        }
        // The port follows the last ":" outside brackets.
        std::size_t colon = Chars::npos;
        bool inBrackets = false;
        for (std::size_t i = 0; i < auth.size(); ++i) {
            if (auth[i] == U'[')
                inBrackets = true;
            else if (auth[i] == U']')
                inBrackets = false;
            else if (auth[i] == U':' && !inBrackets) {
                colon = i;
                break;
            }
        }
        const Chars hostText = auth.substr(0, colon);
        if (hostText.empty())
            return std::nullopt;
        const auto host = parseHost(hostText);
        if (!host)
            return std::nullopt;
        url_.host = *host;
        if (colon != Chars::npos) {
            const Chars portText = auth.substr(colon + 1);
            long port = 0;
            for (const char32_t c : portText) {
                if (!isAsciiDigit(c))
                    return std::nullopt;
                port = std::min<long>(port * 10 + (c - U'0'), 65536);
            }
            if (port > 65535)
                return std::nullopt;
            if (!portText.empty() && port != defaultPort(url_.scheme))
                url_.port = static_cast<int>(port);
        }
        // The path starts with the "/" or "\" that ends the authority.
        return path(isSlash(at(end)) ? end + 1 : end);
    }

    std::optional<TWebAddress> path(std::size_t p) {
        std::string segment;
        while (true) {
            const char32_t c = at(p);
            if (c == eof || isSlash(c) || c == U'?' || c == U'#') {
                const bool slash = isSlash(c);
                if (isDoubleDot(segment)) {
                    if (!url_.path.empty())
                        url_.path.pop_back();
                    if (!slash)
                        url_.path.emplace_back();
                } else if (isSingleDot(segment)) {
                    if (!slash)
                        url_.path.emplace_back();
                } else {
                    url_.path.push_back(std::move(segment));
                }
                segment.clear();
                if (c == eof)
                    return url_;
                if (c == U'?')
                    return query(p + 1);
                if (c == U'#')
                    return fragment(p + 1);
            } else {
                appendEncoded(segment, c, EncodeSet::Path);
            }
            ++p;
        }
    }

    std::optional<TWebAddress> query(std::size_t p) {
        const std::size_t hash = std::min(in_.find(U'#', p), in_.size());
        url_.query = encoded(in_.substr(p, hash - p), EncodeSet::Query);
        if (hash < in_.size())
            return fragment(hash + 1);
        return url_;
    }

    std::optional<TWebAddress> fragment(std::size_t p) {
        url_.fragment = encoded(in_.substr(p), EncodeSet::Fragment);
        return url_;
    }

    Chars in_;
    const TWebAddress* base_;
    TWebAddress url_;
};

// "\" stays as written in a query or fragment by the standard; a feed check
// refuses it there, and "%5C" names the same to every server.
std::string escapeBackslashes(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += c == '\\' ? std::string("%5C") : std::string(1, c);
    return out;
}

} // namespace

std::string TWebAddress::page() const {
    std::string out = scheme + "://";
    if (!username.empty() || !password.empty()) {
        out += username;
        if (!password.empty())
            out += ':' + password;
        out += '@';
    }
    out += host;
    if (port >= 0)
        out += ':' + std::to_string(port);
    for (const std::string& segment : path)
        out += '/' + segment;
    if (query)
        out += '?' + escapeBackslashes(*query);
    return out;
}

std::string TWebAddress::href() const {
    return fragment ? page() + '#' + escapeBackslashes(*fragment) : page();
}

std::optional<TWebAddress> parseWebAddress(std::u16string_view input, const TWebAddress* base) {
    Chars chars = codePoints(input);
    // Leading and trailing C0 controls and spaces go; tabs and line breaks
    // anywhere inside too.
    const auto isTrimmed = [](char32_t c) { return c <= 0x20; };
    const auto first = std::find_if_not(chars.begin(), chars.end(), isTrimmed);
    const auto last = std::find_if_not(chars.rbegin(), chars.rend(), isTrimmed).base();
    Chars trimmed = first < last ? Chars(first, last) : Chars();
    std::erase_if(trimmed, [](char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r'; });
    return Parser(std::move(trimmed), base).run();
}
