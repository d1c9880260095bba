/*
 * Parses web addresses into TWebAddress parts (scheme, user and password, host, port, path
 * segments or an opaque path, query, fragment) and writes them back as text. parse trims the input
 * and hands it to Parser, whose steps each read one part and pass the position on to the next,
 * filling url_ as they go; a base address supplies what a relative input leaves out. Hosts are
 * checked and normalised on the way: bracketed IPv6, dotted IPv4 in decimal, octal or hex, and
 * non-ASCII domains mapped and Punycode-encoded. parseWebAddress reads UTF-16 with link rules and
 * accepts only http and https; resolveUrl and pageBaseUrl accept any scheme.
 */
#include "capture/WebAddress.h"

#include "xml/XmlUtf8.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// How the two captures read an address.
struct Rules {
    bool webOnly;          // only http and https
    bool backslashEncoded; // "\" in a query or fragment written "%5C"
};

// parseWebAddress reads with linkRules; resolveUrl reads both the base and the input with
// browserRules.
constexpr Rules linkRules{true, true};
constexpr Rules browserRules{false, false};

// Which ASCII characters a part of an address percent-encodes; every byte
// outside printable ASCII is encoded in all of them.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Each set is a string of extra ASCII characters indexed by the enum's order, so a new set goes in
// both places at the same position. Space is encoded in every set but C0Control, and "?" only in
// Path and Userinfo.
bool mustEncode(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E)
        return true;
    static constexpr std::array<std::string_view, 6> encodes = {
        "", " \"<>`", " \"#<>", " \"#<>'", " \"#<>?^`{}", " \"#<>?^`{}/:;=@[\\]|"};
    return encodes[static_cast<std::size_t>(set)].find(static_cast<char>(c)) !=
           std::string_view::npos;
}

// `text` with what `set` encodes percent-encoded, and "\" too with `backslash`.
std::string encoded(std::string_view text, EncodeSet set, bool backslash = false) {
    // Works byte by byte, so a multi-byte UTF-8 character becomes one escape per byte: "é" (C3 A9)
    // gives "%C3%A9", hex in upper case.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char b : text) {
        const auto u = static_cast<unsigned char>(b);
        if (mustEncode(u, set) || (backslash && b == '\\')) {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else {
            out += b;
        }
    }
    return out;
}

bool isAsciiAlpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(int c) {
    return c >= '0' && c <= '9';
}

bool isAsciiHex(int c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Meaningful only for hex digits: OR-ing 0x20 turns "A" to "F" into "a" to "f".
int hexValue(int c) {
    if (isAsciiDigit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

bool isSpecial(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

// -1 means no default, so a parsed port never equals it and is always kept; page() writes a port
// only when it is 0 or more.
int defaultPort(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return -1;
}

// UTF-8 as code points; a bad sequence gives U+FFFD.
std::u32string codePoints(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xxxxxxx one, 110xxxxx two, 1110xxxx three, 11110xxx
        // four; a continuation byte or anything from 0xF8 as a lead gives 0, a bad sequence.
        const int len = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
            out += U'\xFFFD';
            ++i;
            continue;
        }
        // The lead keeps 5, 4 or 3 payload bits for lengths 2, 3 and 4; C3 A9 gives (0x03 << 6) |
        // 0x29 = 0xE9.
        char32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok = ok && (d & 0xC0) == 0x80;
            cp = cp << 6 | (d & 0x3F);
        }
        out += ok ? cp : U'\xFFFD';
        // On a bad sequence only the lead byte is skipped, so the following byte is read again as
        // a possible lead.
        i += ok ? static_cast<std::size_t>(len) : 1;
    }
    return out;
}

// ----- hosts ---------------------------------------------------------------

std::optional<std::string> parseIpv6(std::string_view input) {
    // Reads the text inside the brackets into eight 16-bit pieces; compress is the piece index
    // where "::" stood, -1 when none.
    std::array<std::uint16_t, 8> pieces{};
    int index = 0;
    int compress = -1;
    std::size_t p = 0;
    const std::size_t n = input.size();
    // A leading colon must be half of "::": ":1::" is refused.
    if (p < n && input[p] == ':') {
        if (p + 1 >= n || input[p + 1] != ':')
            return std::nullopt;
        p += 2;
        compress = ++index;
    }
    while (p < n) {
        if (index == 8)
            return std::nullopt;
        // A colon here follows the one taken after a piece, so it is the second of "::"; a second
        // "::" refuses the address.
        if (input[p] == ':') {
            if (compress != -1)
                return std::nullopt;
            ++p;
            compress = ++index;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        // At most four hex digits per piece; a fifth leaves p on a hex digit, which the checks
        // below refuse.
        while (length < 4 && p < n && isAsciiHex(input[p])) {
            value = value * 16 + hexValue(input[p]);
            ++p;
            ++length;
        }
        if (p < n && input[p] == '.') {
            // A dotted IPv4 address as the last two pieces.
            if (length == 0)
                return std::nullopt;
            // The digits just read were decimal, not hex: step back and read them again as the
            // first IPv4 number.
            p -= length;
            // The IPv4 part fills two pieces, so it cannot start past piece 6.
            if (index > 6)
                return std::nullopt;
            int numbersSeen = 0;
            while (p < n) {
                int ipv4Piece = -1;
                if (numbersSeen > 0) {
                    if (input[p] == '.' && numbersSeen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (p >= n || !isAsciiDigit(input[p]))
                    return std::nullopt;
                while (p < n && isAsciiDigit(input[p])) {
                    const int number = input[p] - '0';
                    // No leading zeros: "01" is refused, while "0" alone is fine.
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
        // A colon after a piece must have more after it, so a trailing single colon as in "1:" is
        // refused; any other character refuses the address.
        if (p < n && input[p] == ':') {
            ++p;
            if (p >= n)
                return std::nullopt;
        } else if (p < n) {
            return std::nullopt;
        }
        pieces[index++] = static_cast<std::uint16_t>(value);
    }
    // Moves the pieces read after "::" to the end, leaving zeros between: "1::2" reads 1, 2 with
    // compress 1, and the one swap puts 2 in piece 7, giving 1,0,0,0,0,0,0,2.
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
        // Strictly longer only, so the first of equal runs wins; a lone zero piece is never
        // compressed.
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
            // The previous piece already wrote its colon, so one more makes "::", while a run at
            // the start needs both: 1,0,0,0,0,0,0,2 is written "[1::2]" and 1 then seven zeros
            // "[1::]".
            out += i == 0 ? "::" : ":";
            i += runLength - 1;
            continue;
        }
        std::string piece;
        unsigned v = pieces[i];
        // Lower-case hex without leading zeros; a zero piece outside the run writes "0".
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
    // Empty parts, as in "1..2", are refused; "0x" alone leaves nothing to read and counts as 0,
    // and a lone "0" stays decimal.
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
        // Catches 8 and 9 in octal: "08" is refused.
        if (digit >= radix)
            return std::nullopt;
        // Anything past 2^32 is refused anyway; stop growing there.
        value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t(1) << 40);
    }
    return value;
}

std::vector<std::string_view> splitDots(std::string_view host) {
    // Always at least one part: "" gives one empty part and "a.b." a trailing empty one; the parts
    // are views into host.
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
    // One trailing dot is ignored, as in "1.2.3.4."; a host that is only empty is no number.
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // A last label of decimal digits, or a valid hex label with a "0x" prefix, sends the host to
    // parseIpv4, so "example.123" is refused there.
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
    // More than four parts can be no address.
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const auto n = ipv4Number(part);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }
    // Every number but the last is one byte; the last fills the bytes left, so it must stay below
    // 256 to the power (5 - count).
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

// Controls, space, DEL and the listed punctuation; bytes from 0x80 up pass, as a mapped domain
// still holds UTF-8 there.
bool isForbiddenDomainChar(unsigned char c) {
    static constexpr std::string_view forbidden = "#%/:<>?@[\\]^|";
    return c <= 0x20 || c == 0x7F || forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only "%" with two hex digits after it is decoded; any other "%" stays and is then
        // refused as forbidden.
        if (s[i] == '%' && i + 2 < s.size() && isAsciiHex(s[i + 1]) && isAsciiHex(s[i + 2])) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A character of an international host name as IDNA maps it before
// Punycode, in part: the full-width forms of ASCII and the ideographic full
// stops become ASCII, and letters lower case. The C.UTF-8 locale, which
// every glibc system carries, holds Unicode's case table; the process's own
// locale may not.
void appendIdnaMapped(std::string& out, char32_t c) {
    if (c == U'\x130') {
        // "İ" keeps its dot in lower case: "i" and a combining dot above.
        out += "i\xCC\x87";
        return;
    }
    // Ideographic full stops become dots and so split labels; FF01 to FF5E are "!" to "~" shifted
    // up by 0xFEE0, so U+FF21 becomes "A" and then "a".
    if (c == U'\x3002' || c == U'\xFF0E' || c == U'\xFF61')
        c = U'.';
    else if (c >= U'\xFF01' && c <= U'\xFF5E')
        c -= 0xFEE0;
    // Opened once, on the first call; when the locale is missing, characters keep their case here.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    appendUtf8(out,
               unicode ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), unicode)) : c);
}

// RFC 3492 encoding of one label.
std::optional<std::string> punycode(const std::u32string& label) {
    // Basic characters go first, then "-" when there are any, then each other character as a
    // variable-length base-36 number of its distance in code point and position from the last: for
    // "bücher", ü (0xFC) after one lower character gives delta (0xFC - 0x80) * 6 + 1 = 745,
    // written "kva", so "xn--bcher-kva".
    constexpr std::uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
    auto digitChar = [](std::uint32_t d) {
        return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26);
    };
    auto adapt = [&](std::uint32_t delta, std::uint32_t points, bool first) {
        delta = first ? delta / damp : delta / 2;
        delta += delta / points;
        std::uint32_t k = 0;
        while (delta > ((base - tmin) * tmax) / 2) {
            delta /= base - tmin;
            k += base;
        }
        return k + (base - tmin + 1) * delta / (delta + skew);
    };
    std::string out;
    for (char32_t c : label)
        if (c < 0x80)
            out += static_cast<char>(c);
    const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
    if (basic > 0)
        out += '-';
    std::uint32_t n = 0x80, delta = 0, bias = 72, handled = basic;
    // Each pass takes the smallest code point not yet handled, n, and encodes every occurrence of
    // it in order.
    while (handled < label.size()) {
        std::uint32_t m = 0xFFFFFFFF;
        for (char32_t c : label)
            if (c >= n && c < m)
                m = c;
        // Refuses a delta that would pass 32 bits instead of letting it wrap.
        if ((m - n) > (0xFFFFFFFF - delta) / (handled + 1))
            return std::nullopt;
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t c : label) {
            if (c < n && ++delta == 0)
                return std::nullopt;
            if (c != n)
                continue;
            std::uint32_t q = delta;
            // Digits go on while q reaches the threshold t, which bias sets between 1 and 26; the
            // digit below the threshold ends the number.
            for (std::uint32_t k = base;; k += base) {
                const std::uint32_t t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
                if (q < t)
                    break;
                out += digitChar(t + (q - t) % (base - t));
                q = (q - t) / (base - t);
            }
            out += digitChar(q);
            // bias follows the size of the last delta; the first is damped harder.
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return "xn--" + out;
}

// A domain that is not ASCII mapped by IDNA's rules; empty when it is no
// UTF-8 text.
std::optional<std::string> idnaMapped(std::string_view domain) {
    // A bad UTF-8 sequence comes out of codePoints as U+FFFD and refuses the whole domain.
    std::string out;
    for (const char32_t c : codePoints(domain)) {
        if (c == U'\xFFFD')
            return std::nullopt;
        appendIdnaMapped(out, c);
    }
    return out;
}

// DNS holds labels of up to 63 octets. An international name with a longer
// one is refused, as browsers' IDNA libraries refuse it, and a long label
// never reaches Punycode, whose time grows with the square of its length.
constexpr std::size_t maxLabelOctets = 63;

// The labels of a mapped domain that are not ASCII in Punycode.
std::optional<std::string> punycodeLabels(std::string_view domain) {
    std::string out;
    for (const std::string_view label : splitDots(domain)) {
        std::string ascii(label);
        if (std::any_of(label.begin(), label.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            const std::u32string chars = codePoints(label);
            // The bound is on code points, so Punycode never runs on more than 63; the encoded
            // length is checked below.
            auto encodedLabel = chars.size() <= maxLabelOctets ? punycode(chars) : std::nullopt;
            if (!encodedLabel)
                return std::nullopt;
            ascii = std::move(*encodedLabel);
        }
        // Applies to ASCII labels too, since this runs only for a domain holding non-ASCII
        // somewhere.
        if (ascii.size() > maxLabelOctets)
            return std::nullopt;
        // The labels are views into domain, so only the first starts at its data; every later one
        // gets a dot before it.
        if (label.data() != domain.data())
            out += '.';
        out += ascii;
    }
    return out;
}

std::optional<std::string> parseHost(std::string_view input, bool special) {
    // input is not empty: authority passes only non-empty host text.
    if (input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return std::nullopt;
        return parseIpv6(input.substr(1, input.size() - 2));
    }
    // Hosts of the other schemes are kept as written, with only controls and non-ASCII encoded.
    if (!special)
        return encoded(input, EncodeSet::C0Control);
    // Decoding comes first, so an escaped forbidden character such as "%2F" is still refused
    // below.
    std::string domain = percentDecoded(input);
    const bool ascii = std::all_of(domain.begin(), domain.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        auto mapped = idnaMapped(domain);
        if (!mapped)
            return std::nullopt;
        domain = std::move(*mapped);
    }
    // The check runs after mapping, so a full-width "/" (U+FF0F), mapped to "/", is refused too;
    // an all-ASCII domain is lowered only here.
    for (char& c : domain) {
        if (isForbiddenDomainChar(static_cast<unsigned char>(c)))
            return std::nullopt;
        c = lowerAscii(c);
    }
    if (!ascii) {
        auto encodedDomain = punycodeLabels(domain);
        if (!encodedDomain)
            return std::nullopt;
        domain = std::move(*encodedDomain);
    }
    if (endsInANumber(domain))
        return parseIpv4(domain);
    return domain;
}

// ----- the parser ----------------------------------------------------------

bool isDoubleDot(const std::string& segment) {
    // "%2e" is an escaped "."; case is ignored, so "%2E%2E" counts too.
    std::string s;
    for (const char c : segment)
        s += lowerAscii(c);
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

bool isSingleDot(const std::string& segment) {
    return segment == "." || segment == "%2e" || segment == "%2E";
}

// Reads the UTF-8 input, already trimmed, from left to right; each step
// hands on to the part that follows.
class Parser {
public:
    Parser(std::string input, const TWebAddress* base, Rules rules)
        : in_(std::move(input)), base_(base), rules_(rules) {}

    std::optional<TWebAddress> run() {
        std::size_t k = 0;
        // A scheme is an ASCII letter then letters, digits, "+", "-" or "." up to a ":";
        // otherwise, as with "1abc:", the input is read as relative.
        if (isAsciiAlpha(at(0))) {
            k = 1;
            while (isAsciiAlpha(at(k)) || isAsciiDigit(at(k)) || at(k) == '+' || at(k) == '-' ||
                   at(k) == '.')
                ++k;
            if (at(k) != ':')
                k = 0;
        }
        if (k > 0) {
            std::string scheme;
            for (std::size_t i = 0; i < k; ++i)
                scheme += lowerAscii(in_[i]);
            // Link rules refuse every other scheme outright: "mailto:x" gives no address.
            if (rules_.webOnly && scheme != "http" && scheme != "https")
                return std::nullopt;
            setScheme(std::move(scheme));
            return afterScheme(k + 1);
        }
        if (!base_)
            return std::nullopt;
        if (base_->opaquePath) {
            // Only a fragment is relative to an address such as "mailto:".
            if (at(0) != '#')
                return std::nullopt;
            // The base is copied whole, query included; only the fragment is replaced.
            url_ = *base_;
            return fragment(1);
        }
        // No scheme: the base's scheme applies and the input is read against the base.
        setScheme(base_->scheme);
        return relative(0);
    }

private:
    static constexpr int eof = -1;

    // Bytes come unsigned, so none equals eof (-1); positions past the end read as eof, so
    // look-ahead needs no bounds check.
    int at(std::size_t p) const {
        return p < in_.size() ? static_cast<unsigned char>(in_[p]) : eof;
    }

    // "\" is a "/" in the web schemes only.
    bool isSlash(int c) const { return c == '/' || (special_ && c == '\\'); }

    // special_ and file_ must be set before any later step, as isSlash and the choice of steps
    // depend on them.
    void setScheme(std::string scheme) {
        special_ = isSpecial(scheme);
        file_ = scheme == "file";
        url_.scheme = std::move(scheme);
    }

    void takeBaseAuthority() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
    }

    std::optional<TWebAddress> afterScheme(std::size_t p) {
        const bool twoSlashes = at(p) == '/' && at(p + 1) == '/';
        if (file_) {
            if (twoSlashes)
                return authority(p + 2);
            url_.host.emplace();
            return pathStart(p);
        }
        if (special_) {
            // "http:page" against an http base is relative to it.
            if (base_ && base_->scheme == url_.scheme && !twoSlashes)
                return relative(p);
            // authority skips any slashes, so "http:example.com" without an http base reads the
            // host example.com.
            return authority(p);
        }
        // "//" brings a host, "/" a path without one, and anything else is an opaque path, as
        // "a@b" in "mailto:a@b".
        if (twoSlashes)
            return authority(p + 2);
        if (at(p) == '/')
            return path(p + 1);
        return opaquePath(p);
    }

    std::optional<TWebAddress> relative(std::size_t p) {
        const int c = at(p);
        if (isSlash(c)) {
            if (isSlash(at(p + 1)))
                return authority(p + 2);
            takeBaseAuthority();
            return path(p + 1);
        }
        // Input not starting with a slash keeps the base's host, path and query until it says
        // otherwise; the base's fragment never carries over.
        takeBaseAuthority();
        url_.path = base_->path;
        url_.query = base_->query;
        if (c == '?')
            return query(p + 1);
        if (c == '#')
            return fragment(p + 1);
        if (c == eof)
            return url_;
        url_.query.reset();
        if (!url_.path.empty())
            url_.path.pop_back();
        return path(p);
    }

    // After the "//" (in the web schemes, any number of slashes either way):
    // userinfo, host and port up to the next slash, "?" or "#".
    std::optional<TWebAddress> authority(std::size_t p) {
        if (special_ && !file_)
            while (isSlash(at(p)))
                ++p;
        std::size_t end = p;
        while (end < in_.size() && !isSlash(at(end)) && in_[end] != '?' && in_[end] != '#')
            ++end;
        std::string_view auth = std::string_view(in_).substr(p, end - p);
        // The last "@" ends the userinfo, so "a@b@host" has the user "a%40b"; the first colon in
        // it splits user from password.
        if (const std::size_t atSign = auth.rfind('@'); atSign != std::string_view::npos) {
            const std::string_view userinfo = auth.substr(0, atSign);
            const std::size_t colon = userinfo.find(':');
            url_.username = encoded(userinfo.substr(0, colon), EncodeSet::Userinfo);
            if (colon != std::string_view::npos)
                url_.password = encoded(userinfo.substr(colon + 1), EncodeSet::Userinfo);
            auth.remove_prefix(atSign + 1);
        }
        // The port follows the first ":" outside brackets.
        std::size_t colon = std::string_view::npos;
        // Colons inside "[...]" belong to an IPv6 host.
        bool inBrackets = false;
        for (std::size_t i = 0; i < auth.size() && colon == std::string_view::npos; ++i) {
            if (auth[i] == '[')
                inBrackets = true;
            else if (auth[i] == ']')
                inBrackets = false;
            else if (auth[i] == ':' && !inBrackets)
                colon = i;
        }
        const std::string_view hostText = auth.substr(0, colon);
        if (!hostText.empty()) {
            url_.host = parseHost(hostText, special_);
            if (!url_.host)
                return std::nullopt;
        } else if (special_ && !file_) {
            return std::nullopt;
        } else {
            url_.host.emplace();
        }
        if (colon != std::string_view::npos) {
            const std::string_view portText = auth.substr(colon + 1);
            long port = 0;
            for (const char c : portText) {
                if (!isAsciiDigit(c))
                    return std::nullopt;
                // Clamped so a long run of digits cannot overflow; anything above 65535 is then
                // refused.
                port = std::min<long>(port * 10 + (c - '0'), 65536);
            }
            if (port > 65535)
                return std::nullopt;
            if (!portText.empty() && port != defaultPort(url_.scheme))
                url_.port = static_cast<int>(port);
        }
        return pathStart(end);
    }

    // The path, whose leading slash `p` may stand on. Only the other schemes
    // have addresses with no path at all: "foo://host?q".
    std::optional<TWebAddress> pathStart(std::size_t p) {
        if (isSlash(at(p)))
            return path(p + 1);
        if (special_)
            return path(p);
        return pathEnd(p);
    }

    std::optional<TWebAddress> path(std::size_t p) {
        std::string segment;
        while (true) {
            const int c = at(p);
            if (c == eof || isSlash(c) || c == '?' || c == '#') {
                const bool slash = isSlash(c);
                // ".." drops the last segment and, when nothing follows it, adds an empty one so
                // the path ends in "/": "/a/b/.." gives "/a/"; on an empty path it cannot climb
                // past the root.
                if (isDoubleDot(segment)) {
                    if (!url_.path.empty())
                        url_.path.pop_back();
                    if (!slash)
                        url_.path.emplace_back();
                } else if (isSingleDot(segment)) {
                    if (!slash)
                        url_.path.emplace_back();
                } else {
                    // Encoding happens after the dot checks, so "%2e" is still seen as a dot.
                    url_.path.push_back(encoded(segment, EncodeSet::Path));
                }
                segment.clear();
                if (!slash)
                    return pathEnd(p);
            } else {
                segment += static_cast<char>(c);
            }
            ++p;
        }
    }

    // Everything up to "?" or "#" is one opaque string, with only controls and non-ASCII encoded.
    std::optional<TWebAddress> opaquePath(std::size_t p) {
        std::size_t end = p;
        while (end < in_.size() && in_[end] != '?' && in_[end] != '#')
            ++end;
        url_.opaquePath = encoded(std::string_view(in_).substr(p, end - p), EncodeSet::C0Control);
        return pathEnd(end);
    }

    // What follows the path at `p`: the end, a query or a fragment.
    std::optional<TWebAddress> pathEnd(std::size_t p) {
        if (at(p) == '?')
            return query(p + 1);
        if (at(p) == '#')
            return fragment(p + 1);
        return url_;
    }

    std::optional<TWebAddress> query(std::size_t p) {
        // The query runs to the first "#" or the end; the web schemes also encode "'", and link
        // rules write "\" as "%5C".
        const std::size_t hash = std::min(in_.find('#', p), in_.size());
        url_.query =
            encoded(std::string_view(in_).substr(p, hash - p),
                    special_ ? EncodeSet::SpecialQuery : EncodeSet::Query, rules_.backslashEncoded);
        return pathEnd(hash);
    }

    std::optional<TWebAddress> fragment(std::size_t p) {
        // The fragment takes the rest of the input; later "#" characters stay as they are.
        url_.fragment =
            encoded(std::string_view(in_).substr(p), EncodeSet::Fragment, rules_.backslashEncoded);
        return url_;
    }

    std::string in_;
    const TWebAddress* base_;
    Rules rules_;
    bool special_ = false;
    bool file_ = false;
    // Filled in step by step; the step that reaches the end returns a copy of it.
    TWebAddress url_;
};

std::optional<TWebAddress> parse(std::string_view input, const TWebAddress* base, Rules rules) {
    // Leading and trailing C0 controls and spaces go; tabs and line breaks
    // anywhere inside too.
    const auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    // first and last bound the input without leading and trailing bytes up to 0x20; all-blank
    // input leaves an empty string, which yields the base without its fragment, or no address
    // without a base.
    const auto first = std::find_if_not(input.begin(), input.end(), isTrimmed);
    const auto last = std::find_if_not(input.rbegin(), input.rend(), isTrimmed).base();
    std::string trimmed = first < last ? std::string(first, last) : std::string();
    std::erase_if(trimmed, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
    return Parser(std::move(trimmed), base, rules).run();
}

} // namespace

std::string TWebAddress::page() const {
    std::string out = scheme + ':';
    if (host) {
        out += "//";
        // Userinfo appears when either part is set; a password alone writes ":pw@".
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty())
                out += ':' + password;
            out += '@';
        }
        out += *host;
        if (port >= 0)
            out += ':' + std::to_string(port);
    }
    if (opaquePath) {
        out += *opaquePath;
    } else {
        // "/." keeps a path that starts with an empty segment from reading
        // as a host.
        if (!host && path.size() > 1 && path[0].empty())
            out += "/.";
        for (const std::string& segment : path)
            out += '/' + segment;
    }
    if (query)
        out += '?' + *query;
    return out;
}

std::string TWebAddress::href() const {
    // An empty fragment, from an input ending in "#", still writes the "#".
    return fragment ? page() + '#' + *fragment : page();
}

std::optional<TWebAddress> parseWebAddress(std::u16string_view input, const TWebAddress* base) {
    // Converted from UTF-16 to UTF-8 and read with link rules, so only http and https addresses
    // come back.
    return parse(utf16ToUtf8(input), base, linkRules);
}

std::optional<std::string> resolveUrl(std::string_view base, std::string_view input) {
    std::optional<TWebAddress> baseAddress;
    // An empty base means none; a base that does not parse gives no result.
    if (!base.empty()) {
        baseAddress = parse(base, nullptr, browserRules);
        if (!baseAddress)
            return std::nullopt;
    }
    const auto address = parse(input, baseAddress ? &*baseAddress : nullptr, browserRules);
    if (!address)
        return std::nullopt;
    // The full address text, fragment included.
    return address->href();
}

std::string pageBaseUrl(std::string_view pageAddress, const std::optional<std::string>& baseHref) {
    // baseHref, resolved against the page address, wins; when it is absent or does not resolve,
    // the page address itself is the base.
    if (baseHref)
        if (auto resolved = resolveUrl(pageAddress, *baseHref))
            return *resolved;
    return std::string(pageAddress);
}
