/*
 * Finds the first date in a text and turns it into UTC seconds. readPageDate tries each start of a
 * word in turn: the user's strptime-like format first when it is known, then the ISO, day-first,
 * month-first and dotted forms. Each form fills a Fields record through a Reader cursor, and
 * toTime checks the fields and applies am/pm and the zone. Optional parts are read on a copy of
 * the Reader, which is assigned back only on success, so a missing time, zone or comma leaves the
 * cursor where it was. Zone names and offsets go through Reader::zone, which zoneOffset and
 * checkDateRules also use to vet the rules' zone.
 */
#include "capture/PageDates.h"

#include "capture/SelectorMessages.h"

#include <array>
#include <cstdint>

namespace {

// What one reading attempt gathers. Year, month and day start at -1, so toTime rejects a read that
// never set them. The time fields start at 0, so a date alone means midnight. A missing offset
// falls back to the rules' zone.
struct Fields {
    int year = -1, month = -1, day = -1;
    int hour = 0, minute = 0, second = 0;
    int pm = -1;               // -1: no am/pm, 0: am, 1: pm
    std::optional<int> offset; // minutes east of UTC
};

bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool alnum(char c) {
    return digit(c) || alpha(c);
}
bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive prefix match of the lower-case `word` at `at`. It does not require the word to
// end there; name() checks that itself by measuring the run of letters.
bool startsWithWord(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != word[i])
            return false;
    return true;
}

// Index k stands for month k+1 in Reader::month.
constexpr std::array<std::string_view, 12> months = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<std::string_view, 7> days = {"monday", "tuesday",  "wednesday", "thursday",
                                                  "friday", "saturday", "sunday"};

// A cursor over the text; every reader moves it only when it succeeds.
class Reader {
public:
    // A Reader is only a string_view and an index, so it is cheap to copy. Callers try optional
    // parts on a copy and assign it back, which is the backtracking used throughout this file.
    Reader(std::string_view text, std::size_t at) : s_(text), i_(at) {}

    std::size_t at() const { return i_; }
    bool end() const { return i_ >= s_.size(); }
    char peek() const { return end() ? '\0' : s_[i_]; }

    bool skipSpace() {
        const std::size_t start = i_;
        while (!end() && space(s_[i_]))
            ++i_;
        return i_ != start;
    }
    bool literal(char c) {
        if (peek() != c)
            return false;
        ++i_;
        return true;
    }
    // A number of `min` to `max` digits, not followed by another digit.
    bool number(int min, int max, int& value) {
        // At most `max` digits are taken, so "20260" with max 4 stops after four digits and then
        // fails on the fifth. `value` and the cursor are written only after the checks pass.
        std::size_t j = i_;
        int v = 0;
        while (j < s_.size() && digit(s_[j]) && static_cast<int>(j - i_) < max)
            v = v * 10 + (s_[j++] - '0');
        const int n = static_cast<int>(j - i_);
        if (n < min || (j < s_.size() && digit(s_[j])))
            return false;
        value = v;
        i_ = j;
        return true;
    }
    // A whole word that is `word` or, with `abbreviate`, its first three or
    // more letters (with an optional "."); "sept" is taken for September.
    bool name(std::string_view word, bool abbreviate) {
        // The whole run of letters is measured first, so "Decembers" fails for "december". The run
        // must not be longer than the word; when shorter, it needs `abbreviate` and at least three
        // letters. Example: "Sept." gives n 4, matches "sept" of "september", and the dot is
        // consumed.
        std::size_t j = i_;
        while (j < s_.size() && alpha(s_[j]))
            ++j;
        const std::size_t n = j - i_;
        if (n == 0 || n > word.size() || (n < word.size() && (!abbreviate || n < 3)))
            return false;
        if (!startsWithWord(s_, i_, word.substr(0, n)))
            return false;
        i_ = j;
        if (n < word.size())
            literal('.');
        return true;
    }
    // Months are tried in calendar order and the number is stored from 1; the first match wins.
    bool month(int& m) {
        for (int k = 0; k < 12; ++k)
            if (name(months[static_cast<std::size_t>(k)], true)) {
                m = k + 1;
                return true;
            }
        return false;
    }
    bool weekday() {
        for (std::string_view d : days)
            if (name(d, true))
                return true;
        return false;
    }
    // Only whole words count. In "13th" the day reader has already taken "13", so the run of
    // letters here is exactly "th"; "13thx" fails because the run is "thx".
    bool ordinal() {
        for (std::string_view o : {"st", "nd", "rd", "th"})
            if (name(o, false))
                return true;
        return false;
    }
    // H:MM[:SS[.fraction]] [am|pm|a.m.|p.m.]
    bool time(Fields& f) {
        // Hour and minute are required. When either is missing, the cursor goes back to `start`,
        // because number() may already have moved it past the hour.
        const std::size_t start = i_;
        if (!number(1, 2, f.hour) || !literal(':') || !number(2, 2, f.minute)) {
            i_ = start;
            return false;
        }
        const std::size_t beforeSeconds = i_;
        // A colon without two digits after it is left unread, so "10:30:" yields 10:30 and stops
        // before that colon.
        if (literal(':')) {
            if (!number(2, 2, f.second)) {
                i_ = beforeSeconds;
            } else if ((peek() == '.' || peek() == ',') && i_ + 1 < s_.size() &&
                       digit(s_[i_ + 1])) {
                // A fraction needs a digit right after the '.' or ','. Its digits are skipped and
                // not kept, so seconds stay whole.
                ++i_;
                while (digit(peek()))
                    ++i_;
            }
        }
        // The am/pm is tried on a copy, so the space before it is consumed only when an am/pm
        // follows.
        Reader m = *this;
        m.skipSpace();
        if (m.meridiem(f.pm))
            *this = m;
        return true;
    }
    // am, pm, a.m., p.m.
    bool meridiem(int& pm) {
        for (int k = 0; k < 2; ++k) {
            const std::string_view word = k == 0 ? "am" : "pm";
            const std::string_view dotted = k == 0 ? "a.m." : "p.m.";
            // The dotted forms are matched as four fixed characters. `i_ += 4` is a nonzero
            // expression, so the condition holds, and the cursor moves only after the match.
            if (name(word, false) || (startsWithWord(s_, i_, dotted) && (i_ += 4))) {
                pm = k;
                return true;
            }
        }
        return false;
    }
    // Z, UTC, GMT, EST..., +02:00, +0200, +02, UTC+2, GMT-05:00
    bool zone(Fields& f) {
        // A zone name is tried first. A known name alone sets the offset. "UTC" or "GMT" followed
        // by a sign goes on to read the offset after it, from base 0. A name with a nonzero base,
        // such as "est", never takes a sign offset.
        const std::size_t start = i_;
        int base = 0;
        bool named = false;
        if (alpha(peek())) {
            std::size_t j = i_;
            while (j < s_.size() && alpha(s_[j]))
                ++j;
            const std::optional<int> n = namedZone(s_.substr(i_, j - i_));
            if (!n)
                return false;
            base = *n;
            named = true;
            i_ = j;
            if (base != 0 || (peek() != '+' && peek() != '-')) {
                f.offset = base;
                return true;
            }
        }
        if (peek() != '+' && peek() != '-') {
            i_ = start;
            return false;
        }
        const int sign = peek() == '-' ? -1 : 1;
        const std::size_t signAt = i_++;
        int h = 0, m = 0, both = 0;
        bool ok = true;
        // Four digits are read as HHMM: "+0200" gives both 200, so h 2 and m 0. Otherwise one or
        // two hour digits with an optional ":MM": "+02:00" gives 2 and 0, and "UTC+2" gives 2.
        // "+123" fails both reads, since the two-digit read is followed by a third digit.
        if (number(4, 4, both)) {
            h = both / 100;
            m = both % 100;
        } else if (number(1, 2, h)) {
            const std::size_t colon = i_;
            if (literal(':') && !number(2, 2, m))
                i_ = colon;
        } else {
            ok = false;
        }
        // An out-of-range offset, or no digits after the sign, leaves the sign unread. A named
        // zone still counts with its base, so "GMT-25" gives 0 and stops at the '-'. A bare sign
        // fails and restores the cursor.
        if (ok && h <= 23 && m <= 59) {
            // Example: "+05:30" gives 330 and "-0800" gives -480.
            f.offset = base + sign * (h * 60 + m);
            return true;
        }
        i_ = signAt;
        if (named) {
            f.offset = base;
            return true;
        }
        i_ = start;
        return false;
    }

    // The name is lower-cased and compared against a fixed table of offsets in minutes. A name not
    // in the table gives nullopt, which makes zone() fail.
    static std::optional<int> namedZone(std::string_view name) {
        static const struct {
            std::string_view name;
            int offset;
        } zones[] = {{"z", 0},         {"ut", 0},        {"utc", 0},       {"gmt", 0},
                     {"est", -5 * 60}, {"edt", -4 * 60}, {"cst", -6 * 60}, {"cdt", -5 * 60},
                     {"mst", -7 * 60}, {"mdt", -6 * 60}, {"pst", -8 * 60}, {"pdt", -7 * 60},
                     {"cet", 60},      {"cest", 2 * 60}, {"bst", 60},      {"jst", 9 * 60}};
        std::string lowerName;
        for (char c : name)
            lowerName += lower(c);
        for (const auto& z : zones)
            if (lowerName == z.name)
                return z.offset;
        return std::nullopt;
    }

private:
    std::string_view s_;
    std::size_t i_;
};

// The time and zone that may follow a date: [,] [at] time [zone].
void readTimeAndZone(Reader& r, Fields& f) {
    // Works on a copy, so a comma, "at" or spaces are consumed only when a time follows them. The
    // zone is likewise tried only after a time.
    Reader t = r;
    t.literal(',');
    t.skipSpace();
    if (t.name("at", false))
        t.skipSpace();
    if (!t.time(f))
        return;
    r = t;
    Reader z = r;
    z.skipSpace();
    if (z.zone(f))
        r = z;
}

// A day name with an optional comma and spaces is skipped. It is not checked against the date.
void skipWeekday(Reader& r) {
    Reader w = r;
    if (w.weekday()) {
        w.literal(',');
        w.skipSpace();
        r = w;
    }
}

// Two-digit years fall in a hundred-year window: 0-49 become 2000-2049 and 50-99 become 1950-1999,
// so "26" is 2026 and "99" is 1999. Longer years stand as read.
int fullYear(int year, int digits) {
    if (digits > 2)
        return year;
    return year < 50 ? 2000 + year : 1900 + year;
}

// 2026-12-13[(T| )10:30[:15[.5]]][Z|+01:00]
bool readIso(Reader& r, Fields& f) {
    // The date needs exactly four, two and two digits, so "2026-1-5" is not read as ISO here.
    if (!r.number(4, 4, f.year) || !r.literal('-') || !r.number(2, 2, f.month) || !r.literal('-') ||
        !r.number(2, 2, f.day))
        return false;
    Reader t = r;
    // The separator is taken only when a time follows it. A date followed by a space and other
    // words keeps the cursor at the date's end.
    if (t.literal('T') || t.literal('t') || t.literal(' ')) {
        if (t.time(f)) {
            r = t;
            Reader z = r;
            z.skipSpace();
            if (z.zone(f))
                r = z;
        }
    }
    return true;
}

// [Sunday[,]] 13[th] [of] December[,] 2026, RFC 822 included.
bool readDayFirst(Reader& r, Fields& f) {
    // The ordinal, "of" and the comma are optional and their results are ignored; day, month and
    // year are required. Example: "Sun, 13 Dec 2026 10:30:00 GMT" skips "Sun, ", reads 13, "Dec"
    // and 2026, then the time and zone.
    skipWeekday(r);
    if (!r.number(1, 2, f.day))
        return false;
    r.ordinal();
    r.skipSpace();
    if (r.name("of", false))
        r.skipSpace();
    if (!r.month(f.month))
        return false;
    r.literal(',');
    r.skipSpace();
    const std::size_t yearAt = r.at();
    // Two or four year digits are allowed. Three digits are rejected outright rather than read as
    // a year.
    if (!r.number(2, 4, f.year) || r.at() - yearAt == 3)
        return false;
    f.year = fullYear(f.year, static_cast<int>(r.at() - yearAt));
    readTimeAndZone(r, f);
    return true;
}

// [Sunday[,]] December 13[th][,] 2026
bool readMonthFirst(Reader& r, Fields& f) {
    // Unlike the day-first form, the year here must have four digits, so "December 13, 26" is not
    // read.
    skipWeekday(r);
    if (!r.month(f.month))
        return false;
    r.skipSpace();
    if (!r.number(1, 2, f.day))
        return false;
    r.ordinal();
    r.literal(',');
    r.skipSpace();
    if (!r.number(4, 4, f.year))
        return false;
    readTimeAndZone(r, f);
    return true;
}

// 13.12.2026
bool readDotted(Reader& r, Fields& f) {
    // Day and month take one or two digits, so "3.7.2026" is 3 July; the year must have four.
    if (!r.number(1, 2, f.day) || !r.literal('.') || !r.number(1, 2, f.month) || !r.literal('.') ||
        !r.number(4, 4, f.year))
        return false;
    Reader t = r;
    // A time may follow after white space; no 'T', comma or "at" is taken here.
    t.skipSpace();
    if (t.time(f)) {
        r = t;
        Reader z = r;
        z.skipSpace();
        if (z.zone(f))
            r = z;
    }
    return true;
}

// The user's format at the reader; false when a field of it is unknown or
// the text does not follow it.
bool readFormat(Reader& r, std::string_view format, Fields& f) {
    // Walks the format once, matching the text as it goes. Each conversion writes into `f`, and
    // the first mismatch ends the read. Example: "%d/%m/%Y %H:%M" on "13/12/2026 10:30" sets day
    // 13, month 12, year 2026, hour 10 and minute 30.
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (space(c)) {
            r.skipSpace();
            continue;
        }
        if (c != '%') {
            if (!r.literal(c))
                return false;
            continue;
        }
        // A lone '%' at the end of the format fails.
        if (++i >= format.size())
            return false;
        int value = 0;
        bool ok = true;
        switch (format[i]) {
        case 'Y':
            ok = r.number(4, 4, f.year);
            break;
        case 'y':
            // %y takes exactly two digits and widens them with fullYear, so "26" becomes 2026.
            ok = r.number(2, 2, value);
            f.year = fullYear(value, 2);
            break;
        case 'm':
            ok = r.number(1, 2, f.month);
            break;
        case 'd':
        case 'e':
            // %d and %e both allow leading spaces, so a space-padded day such as " 5" matches.
            r.skipSpace();
            ok = r.number(1, 2, f.day);
            break;
        case 'H':
        case 'I':
            ok = r.number(1, 2, f.hour);
            break;
        case 'M':
            ok = r.number(2, 2, f.minute);
            break;
        case 'S':
            ok = r.number(2, 2, f.second);
            break;
        case 'p':
            ok = r.meridiem(f.pm);
            break;
        case 'b':
        case 'B':
        case 'h':
            ok = r.month(f.month);
            break;
        case 'a':
        case 'A':
            ok = r.weekday();
            break;
        case 'z':
        case 'Z':
            ok = r.zone(f);
            break;
        case '%':
            ok = r.literal('%');
            break;
        default:
            return false;
        }
        if (!ok)
            return false;
    }
    return true;
}

// Checks only that each '%' is followed by a known conversion letter; it does not try the format
// on any text. A trailing '%' makes it false.
bool formatIsKnown(std::string_view format) {
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (++i >= format.size() ||
            std::string_view("YymdeHIMSpbBhaAzZ%").find(format[i]) == std::string_view::npos)
            return false;
    }
    return true;
}

// With am/pm the hour must be 1 to 12: 12 am becomes 0, 12 pm stays 12, and 1 pm becomes 13.
// Without am/pm the hour is taken as 24-hour time.
std::optional<TPageDate> toTime(const Fields& f, int defaultOffset) {
    using namespace std::chrono;
    int hour = f.hour;
    if (f.pm >= 0) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        hour = hour % 12 + (f.pm == 1 ? 12 : 0);
    }
    // Fields still at -1 fail here. The day's upper bound is left to date.ok(), which rejects 31
    // April and 29 February of a common year.
    if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 || hour > 23 ||
        f.minute > 59 || f.second > 60)
        return std::nullopt;
    const year_month_day date{year{f.year}, month{static_cast<unsigned>(f.month)},
                              day{static_cast<unsigned>(f.day)}};
    if (!date.ok())
        return std::nullopt;
    // A leap second is shown as the second before it.
    const int second = f.second == 60 ? 59 : f.second;
    // The offset is minutes east of UTC and is subtracted, so 10:30 at +01:00 is 09:30 UTC. A text
    // with no zone uses `defaultOffset`.
    return sys_days(date) + hours(hour) + minutes(f.minute) + seconds(second) -
           minutes(f.offset.value_or(defaultOffset));
}

// Where the text has an end of a word, the date must end too: "13.12.20260"
// is no date.
bool endsWord(std::string_view text, std::size_t at) {
    // True at the end of the text, before a character that is not a letter or digit, or when the
    // last character read is itself not a letter or digit, as after "a.m.".
    return at >= text.size() || !alnum(text[at]) || !alnum(text[at - 1]);
}

} // namespace

// Trims ASCII white space, then needs Reader::zone to consume the whole text: "UTC+2" gives 120,
// "+05:30" gives 330, "est" gives -300, and a zone with trailing text gives nullopt.
std::optional<int> zoneOffset(std::string_view zone) {
    while (!zone.empty() && space(zone.front()))
        zone.remove_prefix(1);
    while (!zone.empty() && space(zone.back()))
        zone.remove_suffix(1);
    if (zone.empty())
        return 0;
    Fields f;
    Reader r(zone, 0);
    if (r.zone(f) && r.end())
        return f.offset;
    return std::nullopt;
}

// The zone is checked before the format, so when both are bad only the zone message is returned.
std::string checkDateRules(const TDateRules& rules) {
    if (!zoneOffset(rules.Zone))
        return selmsg::fill(selmsg::kBadZone, rules.Zone);
    if (!formatIsKnown(rules.Format))
        return selmsg::fill(selmsg::kBadDateFormat, rules.Format);
    return {};
}

std::optional<TPageDate> readPageDate(std::string_view text, const TDateRules& rules) {
    // Only the first maxDateText bytes are searched.
    text = text.substr(0, std::min(text.size(), maxDateText));
    // A zone in the rules that cannot be read falls back to UTC here instead of failing.
    const int defaultOffset = zoneOffset(rules.Zone).value_or(0);
    using ReadFn = bool (*)(Reader&, Fields&);
    static constexpr ReadFn forms[] = {readIso, readDayFirst, readMonthFirst, readDotted};
    // Every index that starts a word is a candidate, from left to right, so the earliest date
    // wins. At each candidate the user's format is tried before the built-in forms, and the
    // built-in forms run in the order listed.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!alnum(text[i]) || (i > 0 && alnum(text[i - 1])))
            continue;
        if (!rules.Format.empty() && formatIsKnown(rules.Format)) {
            Reader r(text, i);
            Fields f;
            // A read counts only if it ends at a word boundary and its fields form a valid time;
            // otherwise the next form or the next word is tried.
            if (readFormat(r, rules.Format, f) && endsWord(text, r.at()))
                if (auto t = toTime(f, defaultOffset))
                    return t;
        }
        for (ReadFn form : forms) {
            Reader r(text, i);
            Fields f;
            if (form(r, f) && endsWord(text, r.at()))
                if (auto t = toTime(f, defaultOffset))
                    return t;
        }
    }
    return std::nullopt;
}

std::optional<TPageDate> readElementDate(const THtmlTree& tree, THtmlNodeId element,
                                         const TDateRules& rules) {
    // A datetime attribute that does not parse falls back to the element's text rather than
    // failing.
    if (const auto datetime = tree.attribute(element, "datetime"))
        if (auto t = readPageDate(*datetime, rules))
            return t;
    return readPageDate(tree.textOf(element), rules);
}
