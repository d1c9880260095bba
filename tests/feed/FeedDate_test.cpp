/*
 * Tests for zoneSuffix and feedDateText. zoneSuffix turns the difference between a UTC clock and a
 * local clock into a sign and four digits of whole hours. feedDateText writes a date and time with
 * English day and month names, followed by that suffix. The fixture installs both clocks through
 * setClocks: a fixed UTC reading, and a local reading shifted by a chosen number of seconds.
 * TearDown restores the defaults after every test. The parameterized suites pin how offsets round
 * and how each part of the date text is padded.
 */
#include "feed/Clock.h"
#include "feed/FeedDate.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <ostream>

namespace {

// Sets the local clock `offsetSeconds` ahead of a fixed UTC reading.
class FeedDateZoneTest : public ::testing::Test {
protected:
    // Empty functions put the machine clocks back; without this, an offset set by one test would
    // still apply in every later test in the same binary.
    void TearDown() override { setClocks({}, {}); }

    // Both lambdas capture utc by value, so every reading returns the same instant. The local
    // clock is exactly offsetSeconds later: -28800 turns 12:00 UTC into 04:00 local, which the
    // suffix tests expect as "-0800".
    static void setOffset(qint64 offsetSeconds, QDateTime utc = utcNoon()) {
        setClocks([utc] { return utc; },
                  [utc, offsetSeconds] { return utc.addSecs(offsetSeconds); });
    }
    // A fixed instant keeps results independent of when the test is run.
    static QDateTime utcNoon() { return QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC); }
};

// offsetMinutes is local minus UTC; expected is the suffix that offset must produce.
struct ZoneCase {
    qint64 offsetMinutes;
    const char* expected;
};

// Lets gtest name a failing parameter by its offset instead of dumping the struct's bytes.
void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << c.offsetMinutes << " minutes";
}

class FeedDateZoneSuffixTest : public FeedDateZoneTest,
                               public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(FeedDateZoneSuffixTest, RoundsOffsetToWholeHours) {
    // setOffset takes seconds, so the minutes are scaled by 60.
    setOffset(GetParam().offsetMinutes * 60);
    EXPECT_EQ(zoneSuffix().toStdString(), GetParam().expected);
}

// The half-hour cases round to the even hour: 5:30 gives +0600 but 4:30 gives +0400; -3:30 and
// -4:30 both give -0400. Quarter-hour zones go to the nearest hour. Twenty minutes rounds to zero
// hours, yet the sign still comes from the unrounded offset ("-0000").
INSTANTIATE_TEST_SUITE_P(
    Offsets, FeedDateZoneSuffixTest,
    ::testing::Values(ZoneCase{0, "+0000"}, ZoneCase{-8 * 60, "-0800"}, ZoneCase{10 * 60, "+1000"},
                      ZoneCase{60, "+0100"}, ZoneCase{5 * 60 + 30, "+0600"},
                      ZoneCase{4 * 60 + 30, "+0400"}, ZoneCase{-(3 * 60 + 30), "-0400"},
                      ZoneCase{-(4 * 60 + 30), "-0400"}, ZoneCase{5 * 60 + 45, "+0600"},
                      ZoneCase{12 * 60 + 45, "+1300"}, ZoneCase{14 * 60, "+1400"},
                      ZoneCase{-12 * 60, "-1200"}, ZoneCase{20, "+0000"}, ZoneCase{-20, "-0000"}));

// Subtracting 5 hours from 02:00 UTC on 1 January puts local time in the previous year. The
// expected -0500 means the difference must be taken between full timestamps, not times of day.
TEST_F(FeedDateZoneTest, OffsetAcrossMidnightAndYearEnd) {
    setOffset(-(5 * 3600), QDateTime(QDate(2027, 1, 1), QTime(2, 0), Qt::UTC));
    EXPECT_EQ(zoneSuffix().toStdString(), "-0500");
    setOffset(9 * 3600, QDateTime(QDate(2026, 12, 31), QTime(20, 0), Qt::UTC));
    EXPECT_EQ(zoneSuffix().toStdString(), "+0900");
}

// The two clocks are read one after the other; a second that ticks between
// the readings must not move a half-hour zone to the other hour.
TEST_F(FeedDateZoneTest, ReadingsStraddlingASecondKeepTheZone) {
    // 4:30 plus one second must still give +0400, as plain 4:30 does; the stray second must not
    // break the half-hour tie upward.
    setOffset(4 * 3600 + 30 * 60 + 1);
    EXPECT_EQ(zoneSuffix().toStdString(), "+0400");
    // -3:30 plus one second is -3:29:59, which must still round like -3:30 to -0400 rather than
    // -0300.
    setOffset(-(3 * 3600 + 30 * 60) + 1);
    EXPECT_EQ(zoneSuffix().toStdString(), "-0400");
    setOffset(1);
    EXPECT_EQ(zoneSuffix().toStdString(), "+0000");
}

// With the real clocks the zone depends on the machine, so only the shape is checked: five
// characters, a sign, and "00" minutes.
TEST_F(FeedDateZoneTest, MachineClocksGiveAWellFormedSuffix) {
    setClocks({}, {});
    const QString suffix = zoneSuffix();
    ASSERT_EQ(suffix.size(), 5);
    EXPECT_TRUE(suffix[0] == QLatin1Char('+') || suffix[0] == QLatin1Char('-'));
    EXPECT_TRUE(suffix.endsWith(QLatin1String("00")));
}

struct DateCase {
    QDate date;
    QTime time;
    const char* expected;
};

// Names a failing case by the text it should have produced.
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.expected;
}

class FeedDateTextTest : public FeedDateZoneTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(FeedDateTextTest, EnglishNamesWithZoneSuffix) {
    // Every case runs at -8 hours, so each expected text ends in -0800 and only the date part
    // varies.
    setOffset(-8 * 3600);
    EXPECT_EQ(feedDateText(GetParam().date, GetParam().time).toStdString(), GetParam().expected);
}

// Together the cases cover all seven day names and all twelve month names, a leap day, zero-padded
// fields, and year 999 padded to "0999".
INSTANTIATE_TEST_SUITE_P(
    Dates, FeedDateTextTest,
    ::testing::Values(
        DateCase{QDate(2005, 4, 5), QTime(14, 30), "Tue, 05 Apr 2005 14:30:00 -0800"},
        DateCase{QDate(2024, 1, 1), QTime(0, 0), "Mon, 01 Jan 2024 00:00:00 -0800"},
        DateCase{QDate(2024, 2, 29), QTime(23, 59, 59), "Thu, 29 Feb 2024 23:59:59 -0800"},
        DateCase{QDate(2024, 3, 6), QTime(9, 5, 7), "Wed, 06 Mar 2024 09:05:07 -0800"},
        DateCase{QDate(2024, 5, 10), QTime(1, 2, 3), "Fri, 10 May 2024 01:02:03 -0800"},
        DateCase{QDate(2024, 6, 15), QTime(12, 0), "Sat, 15 Jun 2024 12:00:00 -0800"},
        DateCase{QDate(2024, 7, 21), QTime(12, 0), "Sun, 21 Jul 2024 12:00:00 -0800"},
        DateCase{QDate(2024, 8, 1), QTime(12, 0), "Thu, 01 Aug 2024 12:00:00 -0800"},
        DateCase{QDate(2024, 9, 2), QTime(12, 0), "Mon, 02 Sep 2024 12:00:00 -0800"},
        DateCase{QDate(2024, 10, 31), QTime(12, 0), "Thu, 31 Oct 2024 12:00:00 -0800"},
        DateCase{QDate(2024, 11, 5), QTime(12, 0), "Tue, 05 Nov 2024 12:00:00 -0800"},
        DateCase{QDate(2026, 12, 10), QTime(12, 0), "Thu, 10 Dec 2026 12:00:00 -0800"},
        DateCase{QDate(999, 12, 31), QTime(12, 0), "Tue, 31 Dec 0999 12:00:00 -0800"}));

TEST_F(FeedDateZoneTest, NamesStayEnglishWhateverTheLocale) {
    setOffset(3600);
    // A default-constructed QLocale is the current default, which is saved here so it can be
    // restored.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = feedDateText(QDate(2005, 3, 5), QTime(14, 30));
    // The default is restored before the check, so a failing expectation cannot leave the German
    // locale in place for later tests.
    QLocale::setDefault(previous);
    EXPECT_EQ(text.toStdString(), "Sat, 05 Mar 2005 14:30:00 +0100");
}

// The suffix comes from the clocks at the time of the call (a January reading at +1 hour), not
// from the date being formatted, so a July date still carries +0100.
TEST_F(FeedDateZoneTest, SummerDateCarriesTheOffsetInForceNow) {
    setOffset(3600, QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(feedDateText(QDate(2026, 7, 1), QTime(12, 0)).toStdString(),
              "Wed, 01 Jul 2026 12:00:00 +0100");
}

TEST_F(FeedDateZoneTest, InvalidValuesStillGiveAText) {
    setOffset(0);
    // An invalid date and time still produce text, expected as midnight on 1 January of year 1.
    EXPECT_EQ(feedDateText(QDate(), QTime()).toStdString(), "Mon, 01 Jan 0001 00:00:00 +0000");
}

} // namespace
