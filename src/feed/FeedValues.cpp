/*
 * Implements the stateless value checks of FeedValues.h on UTF-16 views, using ASCII rules only.
 * Character-class helpers and lookup tables in an anonymous namespace serve the public checks.
 * Most checks trim blanks and then walk the view with an index, rejecting at the first character
 * out of place. trimmedValue, wholeNumber, schemeLength and equalsIgnoringCase are the shared
 * pieces the number, address, language and date checks build on. dateForm parses with lambdas that
 * share one cursor, and it checks the calendar only after the whole text has matched.
 */
#include "feed/FeedValues.h"

namespace {

using U16 = std::u16string;
using U16View = std::u16string_view;

// ISO 639-1 language codes, with the withdrawn ones old feeds still carry
// (iw, in, ji, jw, mo, sh).
constexpr U16View LanguageCodes =
    u"aa ab ae af ak am an ar as av ay az ba be bg bh bi bm bn bo br bs ca ce ch co cr cs cu cv "
    u"cy da de dv dz ee el en eo es et eu fa ff fi fj fo fr fy ga gd gl gn gu gv ha he hi ho hr "
    u"ht hu hy hz ia id ie ig ii ik in io is it iu iw ja ji jv jw ka kg ki kj kk kl km kn ko kr "
    u"ks ku kv kw ky la lb lg li ln lo lt lu lv mg mh mi mk ml mn mo mr ms mt my na nb nd ne ng "
    u"nl nn no nr nv ny oc oj om or os pa pi pl ps pt qu rm rn ro ru rw sa sc sd se sg sh si sk "
    u"sl sm sn so sq sr ss st su sv sw ta te tg th ti tk tl tn to tr ts tt tw ty ug uk ur uz ve "
    u"vi vo wa wo xh yi yo za zh zu";

// The order is load-bearing: dateForm compares a day name's index here with weekday(), which
// counts 0 for Monday, so Monday must stay first.
constexpr std::array<U16View, 7> DayAbbreviations = {u"Mon", u"Tue", u"Wed", u"Thu",
                                                     u"Fri", u"Sat", u"Sun"};
// The index plus one is the month number, 1 to 12, which daysInMonth and weekday take as given.
constexpr std::array<U16View, 12> MonthAbbreviations = {
    u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
// The zone names RFC 822 defines besides the numeric form and military letters.
constexpr std::array<U16View, 10> ZoneNames = {u"UT",  u"GMT", u"EST", u"EDT", u"CST",
                                               u"CDT", u"MST", u"MDT", u"PST", u"PDT"};

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isAlpha(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAlnum(char16_t c) {
    return isAlpha(c) || isDigit(c);
}
// Only ASCII capitals change. Every other code unit, accented letters included, compares as it
// stands.
char16_t folded(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// "scheme:" with a scheme of two or more characters (one letter is a drive).
std::size_t schemeLength(U16View v) {
    if (v.empty() || !isAlpha(v[0]))
        return 0;
    std::size_t i = 1;
    while (i < v.size() && (isAlnum(v[i]) || v[i] == u'+' || v[i] == u'-' || v[i] == u'.'))
        ++i;
    return i >= 2 && i < v.size() && v[i] == u':' ? i : 0;
}

bool isAddressLocalChar(char16_t c) {
    // These are the characters allowed before the "@" in isEmailAddress. A quote mark is not among
    // them, so quoted local parts fail.
    return isAlnum(c) || U16View(u"!#$%&'*+/=?^_`{|}~.-").find(c) != U16View::npos;
}

bool isMimeToken(U16View v) {
    if (v.empty())
        return false;
    for (char16_t c : v)
        if (!isAlnum(c) && U16View(u"!#$&^_.+-").find(c) == U16View::npos)
            return false;
    return true;
}

int daysInMonth(int month, int year) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, because the table is indexed by month - 1. By this rule 1900 is not a
    // leap year and 2000 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// 0 for Monday.
int weekday(int day, int month, int year) {
    static constexpr int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as the end of the previous year. Example: weekday(1, 1, 2024)
    // uses 2023, giving (2023 + 505 - 20 + 5 + 0 + 1) % 7 = 1.
    if (month < 3)
        --year;
    const int sunday0 = (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
    // Turns the Sunday-based result into a Monday-based one, so (1 + 6) % 7 = 0 above is Monday,
    // in line with DayAbbreviations.
    return (sunday0 + 6) % 7;
}

} // namespace

// ---------------------------------------------------------------------------
// Text

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

U16View trimmedValue(U16View v) {
    while (!v.empty() && isBlank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && isBlank(v.back()))
        v.remove_suffix(1);
    return v;
}

bool equalsIgnoringCase(U16View a, U16View b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i]))
            return false;
    return true;
}

// The first match wins. The returned position is what dateForm turns into day and month numbers.
int indexIgnoringCase(std::span<const U16View> names, U16View value) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equalsIgnoringCase(names[i], value))
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------
// Numbers

std::optional<unsigned long long> wholeNumber(U16View v) {
    v = trimmedValue(v);
    if (v.empty())
        return std::nullopt;
    unsigned long long n = 0;
    for (char16_t c : v) {
        if (!isDigit(c))
            return std::nullopt;
        // Once n exceeds 10^12 it stops growing, so no length of digit string overflows. The loop
        // still checks every character, so "99999999999999x" yields nothing.
        n = n > 1'000'000'000'000ULL ? n : n * 10 + (c - u'0');
    }
    return n;
}

bool isDecimalNumber(U16View v) {
    // Only the first "." splits the value. A second one lands in the fraction, where wholeNumber
    // rejects it.
    const std::size_t dot = v.find(u'.');
    if (dot == U16View::npos)
        return wholeNumber(v).has_value();
    return dot > 0 && dot + 1 < v.size() && wholeNumber(v.substr(0, dot)) &&
           wholeNumber(v.substr(dot + 1));
}

bool isDuration(U16View v) {
    std::size_t parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = v.find(u':', start);
        // Each part is split off at ":". The test part != trimmedValue(part) rejects blanks that
        // wholeNumber alone would accept. The first part may have any number of digits ("3600" is
        // an hour). Later parts need exactly two digits and at most 59: "1:05:30" passes, "1:5"
        // and "10:60" fail, and "1:05:30:00" fails once parts reaches 4.
        const U16View part = v.substr(start, colon == U16View::npos ? colon : colon - start);
        const auto n = wholeNumber(part);
        if (!n || part != trimmedValue(part) || (parts > 0 && (part.size() != 2 || *n > 59)))
            return false;
        ++parts;
        if (colon == U16View::npos)
            return parts <= 3;
        start = colon + 1;
    }
}

// ---------------------------------------------------------------------------
// Addresses

UrlForm urlForm(U16View v) {
    v = trimmedValue(v);
    const std::size_t scheme = schemeLength(v);
    // Bad when there is no scheme or nothing follows the colon ("mailto:"). A scheme other than
    // http, https or ftp is Absolute once the character check passes, as with "mailto:a@b".
    if (scheme == 0 || scheme + 1 == v.size())
        return UrlForm::Bad;
    for (char16_t c : v)
        if (c <= u' ' || c == 0x7F || c == u'"' || c == u'<' || c == u'>' || c == u'\\')
            return UrlForm::Bad;
    const U16View name = v.substr(0, scheme);
    if (!equalsIgnoringCase(name, u"http") && !equalsIgnoringCase(name, u"https") &&
        !equalsIgnoringCase(name, u"ftp"))
        return UrlForm::Absolute;
    U16View rest = v.substr(scheme + 1);
    if (rest.substr(0, 2) != u"//")
        return UrlForm::Bad;
    rest.remove_prefix(2);
    U16View authority = rest.substr(0, rest.find_first_of(u"/?#"));
    if (const std::size_t at = authority.rfind(u'@'); at != U16View::npos)
        authority.remove_prefix(at + 1);
    if (authority.empty())
        return UrlForm::NoHost;
    if (authority.front() != u'[') {
        if (const std::size_t colon = authority.find(u':'); colon != U16View::npos) {
            const U16View port = authority.substr(colon + 1);
            for (char16_t c : port)
                if (!isDigit(c))
                    return UrlForm::Bad;
            if (colon == 0)
                return UrlForm::NoHost;
        }
    }
    return UrlForm::Absolute;
}

std::optional<U16> firstRelativeAddress(U16View html) {
    std::size_t i = 0;
    const std::size_t n = html.size();
    // Scans from each "<". Comments are jumped over. Anything not starting with a letter after "<"
    // (closing tags, "<!DOCTYPE", a lone "<") is passed by, so only attributes of opening tags are
    // read.
    while ((i = html.find(u'<', i)) != U16View::npos) {
        ++i;
        if (html.substr(i, 3) == u"!--") {
            const std::size_t end = html.find(u"-->", i + 3);
            if (end == U16View::npos)
                return std::nullopt;
            i = end + 3;
            continue;
        }
        if (i >= n || !isAlpha(html[i]))
            continue;
        // Skips the tag name; the loop below then reads name=value pairs up to ">".
        while (i < n && !isBlank(html[i]) && html[i] != u'>' && html[i] != u'/')
            ++i;
        // Attributes up to the end of the tag.
        while (i < n && html[i] != u'>') {
            if (isBlank(html[i]) || html[i] == u'/') {
                ++i;
                continue;
            }
            const std::size_t nameStart = i;
            while (i < n && !isBlank(html[i]) && html[i] != u'=' && html[i] != u'>' &&
                   html[i] != u'/')
                ++i;
            const U16View name = html.substr(nameStart, i - nameStart);
            while (i < n && isBlank(html[i]))
                ++i;
            // An attribute without "=" (as in "<input disabled>") has no value and is passed over.
            if (i >= n || html[i] != u'=') {
                if (name.empty())
                    ++i;
                continue;
            }
            ++i;
            while (i < n && isBlank(html[i]))
                ++i;
            U16View value;
            // A quoted value runs to its matching quote, or to the end of the text when that quote
            // is missing. An unquoted value ends at a blank or ">".
            if (i < n && (html[i] == u'"' || html[i] == u'\'')) {
                const char16_t quote = html[i++];
                const std::size_t end = html.find(quote, i);
                const std::size_t stop = end == U16View::npos ? n : end;
                value = html.substr(i, stop - i);
                i = stop == n ? n : stop + 1;
            } else {
                const std::size_t start = i;
                while (i < n && !isBlank(html[i]) && html[i] != u'>')
                    ++i;
                value = html.substr(start, i - start);
            }
            if (!equalsIgnoringCase(name, u"href") && !equalsIgnoringCase(name, u"src"))
                continue;
            value = trimmedValue(value);
            if (!value.empty() && schemeLength(value) == 0 && value.substr(0, 2) != u"//")
                return U16(value);
        }
    }
    return std::nullopt;
}

bool containsMarkup(U16View v) {
    // A tag needs "<", an optional "/", and then a letter that stands before the last ">" of the
    // text. "a <b> c" holds one. "1 < 2 and 3 > 2" holds none, because a blank follows "<". Text
    // without any ">" never counts.
    const std::size_t lastClose = v.rfind(u'>');
    for (std::size_t i = 0; i + 1 < v.size() && lastClose != U16View::npos; ++i) {
        if (v[i] != u'<')
            continue;
        const std::size_t name = v[i + 1] == u'/' ? i + 2 : i + 1;
        if (name < lastClose && isAlpha(v[name]))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// E-mail addresses

bool isEmailAddress(U16View v) {
    const std::size_t at = v.find(u'@');
    // The first "@" splits the address. A second "@" fails later, since it is allowed neither
    // before the split nor in a domain label.
    if (at == 0 || at == U16View::npos || at + 1 == v.size())
        return false;
    for (char16_t c : v.substr(0, at))
        if (!isAddressLocalChar(c))
            return false;
    const U16View domain = v.substr(at + 1);
    std::size_t labels = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = domain.find(u'.', start);
        const U16View label = domain.substr(start, dot == U16View::npos ? dot : dot - start);
        // An empty label rejects a leading, trailing or doubled dot ("a@.b", "a@b.", "a@b..c").
        // Labels hold letters, digits and "-", and "a@localhost" fails for having one label.
        if (label.empty())
            return false;
        for (char16_t c : label)
            if (!isAlnum(c) && c != u'-')
                return false;
        ++labels;
        if (dot == U16View::npos)
            break;
        start = dot + 1;
    }
    return labels >= 2;
}

bool containsEmailAddress(U16View v) {
    std::size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && (isBlank(v[i]) || U16View(u"()<>,;\"").find(v[i]) != U16View::npos))
            ++i;
        std::size_t end = i;
        while (end < v.size() && !isBlank(v[end]) &&
               U16View(u"()<>,;\"").find(v[end]) == U16View::npos)
            ++end;
        if (end > i && isEmailAddress(v.substr(i, end - i)))
            return true;
        i = end;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Languages

bool isLanguageCode(U16View v) {
    v = trimmedValue(v);
    std::size_t subtags = 0;
    bool open = false; // "i-" and "x-" need a subtag after them
    std::size_t start = 0;
    for (;;) {
        const std::size_t dash = v.find(u'-', start);
        const U16View tag = v.substr(start, dash == U16View::npos ? dash : dash - start);
        if (tag.empty() || tag.size() > 8)
            return false;
        for (char16_t c : tag)
            if (subtags == 0 ? !isAlpha(c) : !isAlnum(c))
                return false;
        // The first subtag decides the form. One letter must be i or x, two letters must appear in
        // LanguageCodes, three letters are taken as they are, and more are rejected. Later subtags
        // may mix letters and digits.
        if (subtags == 0) {
            if (tag.size() == 1) {
                if (!equalsIgnoringCase(tag, u"i") && !equalsIgnoringCase(tag, u"x"))
                    return false;
                open = true;
            } else if (tag.size() == 2) {
                const U16 code = {folded(tag[0]), folded(tag[1])};
                bool known = false;
                // Each code sits at a multiple of 3 in LanguageCodes (two letters and a space), so
                // the scan compares only those slots. For example, "EN" folds to "en" and matches.
                for (std::size_t p = 0; p + 1 < LanguageCodes.size() && !known; p += 3)
                    known = LanguageCodes.substr(p, 2) == code;
                if (!known)
                    return false;
            } else if (tag.size() > 3) {
                return false;
            }
        } else {
            open = false;
        }
        ++subtags;
        // At the end, an "i" or "x" still waiting for its subtag fails. "x" fails here, "x-" fails
        // on its empty tag, and "x-klingon" passes.
        if (dash == U16View::npos)
            return !open;
        start = dash + 1;
    }
}

// ---------------------------------------------------------------------------
// MIME types

bool isMimeType(U16View v) {
    // Parameters are cut at the first ";" before the check, so "text/html; charset=utf-8" passes,
    // while "text/" and "/html" fail on an empty token.
    v = trimmedValue(v.substr(0, v.find(u';')));
    const std::size_t slash = v.find(u'/');
    return slash != U16View::npos && isMimeToken(v.substr(0, slash)) &&
           isMimeToken(v.substr(slash + 1));
}

bool isMediaType(U16View v) {
    const U16View t = trimmedValue(v);
    // The value must be longer than six characters so that a subtype follows: "audio/" alone
    // fails, and "Audio/mpeg" passes.
    return t.size() > 6 && (equalsIgnoringCase(t.substr(0, 6), u"audio/") ||
                            equalsIgnoringCase(t.substr(0, 6), u"video/"));
}

// ---------------------------------------------------------------------------
// Dates

DateForm dateForm(U16View v) {
    std::size_t i = 0;
    const std::size_t n = v.size();
    // The lambdas share the cursor i, and each moves it past what it read. blanks reports whether
    // it read any blank, which makes a blank required wherever the format needs a separator.
    auto blanks = [&] {
        const std::size_t from = i;
        while (i < n && isBlank(v[i]))
            ++i;
        return i > from;
    };
    auto letters = [&] {
        const std::size_t from = i;
        while (i < n && isAlpha(v[i]))
            ++i;
        return v.substr(from, i - from);
    };
    // digits reads at most max digits. It returns -1 when fewer than min were read or another
    // digit follows, so digits(2, 4) rejects "1" and "20245". -1 works as the failure mark because
    // the values read are never negative.
    auto digits = [&](std::size_t min, std::size_t max) -> int {
        const std::size_t from = i;
        int value = 0;
        while (i < n && isDigit(v[i]) && i - from < max)
            value = value * 10 + (v[i++] - u'0');
        if (i - from < min || (i < n && isDigit(v[i])))
            return -1;
        return value;
    };
    auto twoDigits = [&] { return digits(2, 2); };

    blanks();
    int dayName = -1;
    // The day name is optional, but if the text starts with letters they must be a known
    // abbreviation followed by ",".
    if (i < n && isAlpha(v[i])) {
        dayName = indexIgnoringCase(DayAbbreviations, letters());
        if (dayName < 0)
            return DateForm::Bad;
        blanks();
        if (i >= n || v[i] != u',')
            return DateForm::Bad;
        ++i;
        blanks();
    }
    const int day = digits(1, 2);
    if (day < 0 || !blanks())
        return DateForm::Bad;
    // indexIgnoringCase gives -1 for an unknown name, so month is 0 exactly when the name is not
    // found.
    const int month = indexIgnoringCase(MonthAbbreviations, letters()) + 1;
    if (month == 0 || !blanks())
        return DateForm::Bad;
    const std::size_t yearStart = i;
    int year = digits(2, 4);
    const std::size_t yearDigits = i - yearStart;
    // Three-digit years are rejected; two and four digits are allowed.
    if (year < 0 || yearDigits == 3 || !blanks())
        return DateForm::Bad;
    const int hour = twoDigits();
    if (hour < 0 || i >= n || v[i++] != u':')
        return DateForm::Bad;
    const int minute = twoDigits();
    if (minute < 0)
        return DateForm::Bad;
    int second = 0;
    if (i < n && v[i] == u':') {
        ++i;
        second = twoDigits();
        if (second < 0)
            return DateForm::Bad;
    }
    if (!blanks())
        return DateForm::Bad;
    if (i < n && (v[i] == u'+' || v[i] == u'-')) {
        ++i;
        const int offset = digits(4, 4);
        // The offset's last two digits are minutes and must be at most 59: "+0530" passes, "+0560"
        // fails.
        if (offset < 0 || offset % 100 > 59)
            return DateForm::Bad;
    } else {
        const U16View zone = letters();
        // Any single letter except J is a military zone. An empty zone falls through to the name
        // lookup and fails.
        const bool military = zone.size() == 1 && !equalsIgnoringCase(zone, u"j");
        if (!military && indexIgnoringCase(ZoneNames, zone) < 0)
            return DateForm::Bad;
    }
    blanks();
    if (i != n)
        return DateForm::Bad;
    // The calendar checks come only after the whole text has matched the form. A two-digit year
    // below 50 maps to 20xx, so "29 Feb 24" is 2024 and valid, while "29 Feb 23" fails on the days
    // in the month.
    if (yearDigits == 2)
        year += year < 50 ? 2000 : 1900;
    // Seconds may reach 60, for a leap second.
    if (day < 1 || day > daysInMonth(month, year) || hour > 23 || minute > 59 || second > 60)
        return DateForm::Bad;
    // Two-digit years return before the weekday check, so their day name is never compared.
    if (yearDigits == 2)
        return DateForm::TwoDigitYear;
    // Example: "Tue, 01 Jan 2024 10:00 GMT" is WrongDayName, because weekday gives 0 (Monday) and
    // "Tue" is index 1.
    if (dayName >= 0 && dayName != weekday(day, month, year))
        return DateForm::WrongDayName;
    return DateForm::Good;
}
