#pragma once
// Readers of the values a feed's elements and attributes hold: numbers,
// addresses, e-mail addresses, language codes, MIME types and dates. Each
// tells whether a value has the form feed readers and validators expect; the
// feed check words what to change.
//
// Plain C++, no Qt, no state. Values are UTF-16 as the document holds them.
// Blanks are XML's whitespace (space, tab, CR, LF); letter case is folded
// for ASCII letters only, as these forms are ASCII.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Text

// Space, tab, CR or LF.
bool isBlank(char16_t c);

// The value without blanks at either end.
std::u16string_view trimmedValue(std::u16string_view value);

// Equal but for the case of ASCII letters.
bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b);

// The position of value in names, compared ignoring case; -1 when absent.
int indexIgnoringCase(std::span<const std::u16string_view> names, std::u16string_view value);

// ---------------------------------------------------------------------------
// Numbers

// Digits only, blanks around allowed; nothing for anything else ("-1", "1.5",
// ""). Exact to 13 digits; a longer number reads as its first 13, which is
// still above every limit a feed is checked against.
std::optional<unsigned long long> wholeNumber(std::u16string_view value);

// Digits with at most one inner "." ("3", "3.5"; not ".5" or "3.").
bool isDecimalNumber(std::u16string_view value);

// A podcast duration: seconds alone, mm:ss or hh:mm:ss, the parts after the
// first two digits each and at most 59; no blanks inside.
bool isDuration(std::u16string_view value);

// ---------------------------------------------------------------------------
// Addresses

enum class UrlForm {
    Absolute, // has a scheme; http, https and ftp also "//" and a host
    NoHost,   // an http, https or ftp address without its host ("http://")
    Bad,      // no scheme, a blank or a character URLs never hold, a bad port
};

// The form of an address meant to be absolute, blanks around ignored. One
// letter before ":" is a drive, not a scheme.
UrlForm urlForm(std::u16string_view value);

// The first href or src value in an HTML fragment that has no scheme and does
// not start with "//", or nothing. Comments are skipped; an unclosed one ends
// the search.
std::optional<std::u16string> firstRelativeAddress(std::u16string_view html);

// Holds a tag such as "<b>", "</i>" or "<br/>" that a reader may show as
// text; "1 < 2 and 3 > 2" holds none.
bool containsMarkup(std::u16string_view value);

// ---------------------------------------------------------------------------
// E-mail addresses

// local@domain with a domain of at least two labels, nothing around it.
bool isEmailAddress(std::u16string_view value);

// A person as RSS writes one: an e-mail address among other words
// ("joe@example.com (Joe)", "Joe <joe@example.com>").
bool containsEmailAddress(std::u16string_view value);

// ---------------------------------------------------------------------------
// Languages

// A language tag as RSS takes it: an ISO 639-1 code (the withdrawn ones old
// feeds carry too) or a three-letter code, or "i-"/"x-" and a subtag, then
// subtags of up to 8 letters and digits ("en-us", "zh-Hant-TW").
bool isLanguageCode(std::u16string_view value);

// ---------------------------------------------------------------------------
// MIME types

// "type/subtype", parameters after ";" allowed.
bool isMimeType(std::u16string_view value);

// "audio/..." or "video/...", what podcast apps play.
bool isMediaType(std::u16string_view value);

// ---------------------------------------------------------------------------
// Dates

enum class DateForm {
    Good,
    TwoDigitYear, // otherwise good; years below 50 are read as 20xx
    WrongDayName, // otherwise good, but the date falls on another day
    Bad,
};

// An RFC 822 date-time: [day ","] day month year hh:mm[:ss] zone, English
// abbreviations in any letter case, blanks between the parts; the zone as
// +hhmm/-hhmm, an RFC 822 name (UT, GMT, EST...) or a military letter.
DateForm dateForm(std::u16string_view value);

// The day names skipDays takes, Monday first.
inline constexpr std::array<std::u16string_view, 7> EnglishDayNames = {
    u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"};
