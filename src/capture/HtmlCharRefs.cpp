/*
 * Decodes HTML character references in UTF-16 text. decodeCharRefs scans for '&' and lets
 * readCharRef try a numeric reference through readNumeric or a named one through readNamed, which
 * looks names up in the sorted entity table with findNamed. Each reader appends the decoded code
 * points to out and returns how many units it consumed. A return of 0 means the '&' is kept as
 * plain text. Numeric values out of range are replaced, and a named reference is matched by the
 * longest name the table holds.
 */
#include "capture/HtmlCharRefs.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// One table entry: a reference name and the one or two code points it stands for; second is 0 when
// there is just one.
struct NamedRef {
    std::u16string_view name;
    char32_t first;
    char32_t second;
};

// findNamed uses a binary search, so the table must be sorted by name in u16string_view order.
constexpr NamedRef namedRefs[] = {
#include "capture/HtmlEntityTable.inc"
};

// The longest name in the table with its ";": "CounterClockwiseContourIntegral;".
constexpr std::size_t longestName = 32;

// What browsers make of a reference to C1 control characters: the character
// windows-1252 puts at that byte (0 where it puts none, keeping the code).
constexpr std::array<char16_t, 32> windows1252C1 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isAsciiAlnum(char16_t c) {
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Returns -1 for a character that is not a hex digit, which ends the digit loop.
int hexValue(char16_t c) {
    if (isAsciiDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Code points past the basic plane become a surrogate pair: 0x1F600 gives 0xD83D then 0xDE00.
void appendCodePoint(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

const NamedRef* findNamed(std::u16string_view name) {
    const auto it =
        std::lower_bound(std::begin(namedRefs), std::end(namedRefs), name,
                         [](const NamedRef& r, std::u16string_view n) { return r.name < n; });
    // The lower bound is only a hit when its name equals the one asked for exactly.
    return it != std::end(namedRefs) && it->name == name ? it : nullptr;
}

std::size_t readNumeric(std::u16string_view text, std::size_t at, std::u16string& out) {
    std::size_t i = at + 2; // after "&#"
    const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex)
        ++i;
    const std::size_t digitsStart = i;
    // Values past the last code point only need to stay past it.
    char32_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hex ? hexValue(text[i]) : (isAsciiDigit(text[i]) ? text[i] - u'0' : -1);
        if (digit < 0)
            break;
        // With the cap, value times 16 stays well inside char32_t; "&#99999999;" ends at 0x110000
        // and so becomes U+FFFD below.
        value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    // "&#" or "&#x" with no digit is no reference; returning 0 leaves the text as it is.
    if (i == digitsStart)
        return 0;
    // The ';' is optional and consumed only when present: "&#65;" uses 5 units, "&#65" uses 4.
    if (i < text.size() && text[i] == u';')
        ++i;
    // Zero, a value past the last code point and a surrogate code all become U+FFFD; a C1 code is
    // swapped for its table entry, and a code whose entry is 0 is kept.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = 0xFFFD;
    else if (value >= 0x80 && value <= 0x9F && windows1252C1[value - 0x80] != 0)
        value = windows1252C1[value - 0x80];
    appendCodePoint(out, value);
    return i - at;
}

std::size_t readNamed(std::u16string_view text, std::size_t at, THtmlRefContext context,
                      std::u16string& out) {
    const std::size_t start = at + 1;
    std::size_t end = start;
    // The scan stops at the longest table name's length, so no candidate is longer than any name
    // in the table.
    while (end < text.size() && end - start < longestName && isAsciiAlnum(text[end]))
        ++end;
    if (end < text.size() && text[end] == u';' && end - start < longestName)
        ++end;
    // The longest name in the table that the text begins with.
    for (std::size_t length = end - start; length > 0; --length) {
        const NamedRef* ref = findNamed(text.substr(start, length));
        if (!ref)
            continue;
        const std::size_t after = start + length;
        // In an attribute, a match without ';' that is followed by '=' or a letter or digit is no
        // reference, and the whole '&' stays as text.
        if (context == THtmlRefContext::Attribute && ref->name.back() != u';' &&
            after < text.size() && (text[after] == u'=' || isAsciiAlnum(text[after])))
            return 0;
        appendCodePoint(out, ref->first);
        if (ref->second)
            appendCodePoint(out, ref->second);
        // The count includes the '&': a matched name of 3 units uses 4.
        return length + 1;
    }
    return 0;
}

} // namespace

std::size_t readCharRef(std::u16string_view text, std::size_t at, THtmlRefContext context,
                        std::u16string& out) {
    // At least one unit must follow the '&'; an '&' at the very end is no reference.
    if (at + 1 >= text.size() || text[at] != u'&')
        return 0;
    if (text[at + 1] == u'#')
        return readNumeric(text, at, out);
    if (isAsciiAlnum(text[at + 1]))
        return readNamed(text, at, context, out);
    return 0;
}

std::u16string decodeCharRefs(std::u16string_view text, THtmlRefContext context) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find(u'&', i);
        if (amp == std::u16string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        if (const std::size_t used = readCharRef(text, amp, context, out)) {
            i = amp + used;
        } else {
            // An '&' that starts no reference is copied and the scan resumes right after it, so in
            // "&&#65;" the second reference is still decoded.
            out += u'&';
            i = amp + 1;
        }
    }
    return out;
}
