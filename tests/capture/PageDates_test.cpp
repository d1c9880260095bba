/*
 * Checks readPageDate, which finds a date in page text and returns the moment in UTC. It is guided
 * by TDateRules, which hold an optional strftime-style format and a zone for text that names none.
 * checkDateRules returns an empty string for usable rules and a message otherwise. zoneOffset
 * gives a zone's offset in minutes east of UTC, and readElementDate reads an element picked from a
 * THtmlTree with TSelector.
 */
#include "capture/PageDates.h"
#include "capture/Selectors.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace std::chrono;

// "2026-12-13 10:30:00" style, UTC, or "none".
std::string shown(const std::optional<TPageDate>& t) {
    if (!t)
        return "none";
    // Flooring to whole days splits the moment into a calendar day and the time elapsed since that
    // day's midnight.
    const auto day = floor<days>(*t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{*t - day};
    // The result needs 19 characters plus the terminator; the rest is spare room for wider year or
    // hour values.
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u %02ld:%02ld:%02ld", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), long(hms.hours().count()),
                  long(hms.minutes().count()), long(hms.seconds().count()));
    return out;
}

struct DateCase {
    const char* text;
    const char* format;
    const char* zone;
    const char* utc;
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.text << " [" << c.format << "|" << c.zone << "]";
}

class PageDatesReadTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(PageDatesReadTest, GivesTheMomentAsUtc) {
    const TDateRules rules{GetParam().format, GetParam().zone};
    // Rules must pass the check before reading, so every row also stands as a valid rule set.
    ASSERT_EQ(checkDateRules(rules), "");
    EXPECT_EQ(shown(readPageDate(GetParam().text, rules)), GetParam().utc);
}

// Offsets in the text are applied, so 10:30 at +01:00 becomes 09:30, and fractions of seconds are
// dropped. The rule's zone applies only when the text names none, so 23:30 at -02:00 becomes 01:30
// the next day. Surrounding words are skipped, and a format is tried alongside the built-in forms
// rather than instead of them. Impossible days, month 13, digits running on past the year, "13:30
// pm" and a missing year all give no date.
INSTANTIATE_TEST_SUITE_P(
    Table, PageDatesReadTest,
    ::testing::Values(
        // ISO 8601.
        DateCase{"2026-12-13", "", "", "2026-12-13 00:00:00"},
        DateCase{"2026-12-13T10:30:15Z", "", "", "2026-12-13 10:30:15"},
        DateCase{"2026-12-13T10:30:15.250+01:00", "", "", "2026-12-13 09:30:15"},
        DateCase{"2026-12-13 10:30-0500", "", "", "2026-12-13 15:30:00"},
        DateCase{"2026-12-13T23:30", "", "-02:00", "2026-12-14 01:30:00"},
        // RFC 822 and 1123.
        DateCase{"Sun, 13 Dec 2026 10:30:00 GMT", "", "", "2026-12-13 10:30:00"},
        DateCase{"Sun, 13 Dec 2026 10:30:00 +0200", "", "", "2026-12-13 08:30:00"},
        DateCase{"13 Dec 26 10:30 EST", "", "", "2026-12-13 15:30:00"},
        // Written forms.
        DateCase{"13 December 2026", "", "", "2026-12-13 00:00:00"},
        DateCase{"December 13, 2026", "", "", "2026-12-13 00:00:00"},
        DateCase{"Dec 13, 2026 10:30", "", "", "2026-12-13 10:30:00"},
        DateCase{"Dec. 13th, 2026, 10:30 pm", "", "", "2026-12-13 22:30:00"},
        DateCase{"Sunday, 13th of December 2026 at 12:05 a.m.", "", "", "2026-12-13 00:05:00"},
        DateCase{"Sept 3, 2026", "", "", "2026-09-03 00:00:00"},
        DateCase{"13.12.2026", "", "", "2026-12-13 00:00:00"},
        DateCase{"13.12.2026 18:45", "", "UTC+1", "2026-12-13 17:45:00"},
        DateCase{"Posted on 13 December 2026 by Ann", "", "", "2026-12-13 00:00:00"},
        DateCase{"Updated: Dec 13, 2026 10:30 UTC+05:30 (3 comments)", "", "",
                 "2026-12-13 05:00:00"},
        DateCase{"2026-12-13", "", "CEST", "2026-12-12 22:00:00"},
        // What the forms do not cover, with a format.
        DateCase{"12/13/2026 4:05 PM", "%m/%d/%Y %I:%M %p", "", "2026-12-13 16:05:00"},
        DateCase{"Published 13/12/26 at 16h05", "%d/%m/%y at %Hh%M", "+01:00",
                 "2026-12-13 15:05:00"},
        DateCase{"2026-12-13", "%m/%d/%Y", "", "2026-12-13 00:00:00"},
        // Not dates.
        DateCase{"", "", "", "none"}, DateCase{"no date here", "", "", "none"},
        DateCase{"31 February 2026", "", "", "none"}, DateCase{"2026-13-01", "", "", "none"},
        DateCase{"version 13.12.20261", "", "", "none"},
        DateCase{"Dec 13, 2026 13:30 pm", "", "", "none"}, DateCase{"May 5", "", "", "none"}));

TEST(PageDatesRulesTest, UnknownZonesAndFieldsAreReported) {
    // An unknown zone name, an unknown field and a lone '%' each produce a non-empty message.
    EXPECT_NE(checkDateRules({"", "Mars/Olympus"}), "");
    EXPECT_NE(checkDateRules({"%Q", ""}), "");
    EXPECT_NE(checkDateRules({"%", ""}), "");
    EXPECT_EQ(checkDateRules({"%d %B %Y", "+05:45"}), "");
    // Offsets are in minutes: +05:45 is 345, GMT-3 is -180 and PDT is -420.
    EXPECT_EQ(zoneOffset("+05:45"), 5 * 60 + 45);
    EXPECT_EQ(zoneOffset("GMT-3"), -3 * 60);
    EXPECT_EQ(zoneOffset("PDT"), -7 * 60);
}

TEST(PageDatesElementTest, DatetimeAttributeComesBeforeTheText) {
    const THtmlTree tree(
        "<time datetime='2026-12-13T08:00Z'>yesterday</time>"
        "<span class=d>Dec 1, 2026</span><time datetime='soon'>Dec 2, 2026</time>");
    // A datetime attribute that parses wins over the element's text "yesterday".
    EXPECT_EQ(shown(readElementDate(tree, TSelector("time").first(tree, 0))),
              "2026-12-13 08:00:00");
    // Without a datetime attribute the element's text is read.
    EXPECT_EQ(shown(readElementDate(tree, TSelector(".d").first(tree, 0))), "2026-12-01 00:00:00");
    // "time ~ time" picks the second time element, whose datetime "soon" does not parse, so its
    // text is read instead.
    EXPECT_EQ(shown(readElementDate(tree, TSelector("time ~ time").first(tree, 0))),
              "2026-12-02 00:00:00");
}

} // namespace
