/*
 * Checks how feed date texts become moments, and how the topic editor's date and time pickers are
 * filled and read back. parseFeedDate turns a day-month-year feed date text into a UTC moment, or
 * nullopt when it cannot. pickerTimeForEdit builds on that parse, adding a local offset in
 * seconds, and falls back to a given start time. pubDateForSave gets the item's old text, with the
 * date and time Edit put in the pickers, and returns that text unchanged while the pickers still
 * agree. Otherwise it formats a new text with the offset of the clocks installed through
 * setClocks.
 */
#include "editing/TopicDate.h"
#include "feed/Clock.h"

#include <gtest/gtest.h>

namespace {

// Expected moments are built in UTC so that they compare the same on a machine in any time zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The numeric offset is subtracted to reach UTC: 09:26:53 at +0100 is 08:26:53, and 23:30 on 31
// Dec 2027 at -0130 is 01:00 on 1 Jan 2028, across a year. Named zones work the same way (EST adds
// five hours, PDT seven), "05" is read as 2005, a missing zone is read as UTC, and second 60 comes
// back as 59. The ISO form, 31 February, hour 24, offset minutes of 60 and an unknown zone name
// all give nullopt.
TEST(TopicDateTest, FeedDatesAreReadAsTheMomentTheyName) {
    const struct {
        const char* text;
        std::optional<QDateTime> moment;
    } cases[] = {
        {"Sat, 14 Mar 2026 09:26:53 +0000", utc(2026, 3, 14, 9, 26, 53)},
        {"Sat, 14 Mar 2026 09:26:53 +0100", utc(2026, 3, 14, 8, 26, 53)},
        {"Tue, 05 Apr 2005 14:30:00 -0800", utc(2005, 4, 5, 22, 30, 0)},
        {"Fri, 31 Dec 2027 23:30:00 -0130", utc(2028, 1, 1, 1, 0, 0)},
        {"5 Apr 2005 14:30 GMT", utc(2005, 4, 5, 14, 30, 0)},
        {"Tue,5 apr 05 14:30:00 EST", utc(2005, 4, 5, 19, 30, 0)},
        {"Tuesday, 05 April 1999 14:30:00 PDT", utc(1999, 4, 5, 21, 30, 0)},
        {"  Mon, 01 Jan 2024 00:00:00 Z  ", utc(2024, 1, 1, 0, 0, 0)},
        {"01 Jan 2024 10:00:00", utc(2024, 1, 1, 10, 0, 0)},
        {"Mon, 01 Jan 2024 23:59:60 +0000", utc(2024, 1, 1, 23, 59, 59)},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"2024-01-01T10:00:00Z", std::nullopt},
        {"Mon, 31 Feb 2024 10:00:00 +0000", std::nullopt},
        {"Mon, 01 Foo 2024 10:00:00 +0000", std::nullopt},
        {"Mon, 01 Jan 2024 24:00:00 +0000", std::nullopt},
        {"Mon, 01 Jan 2024 10:00:00 +2460", std::nullopt},
        {"Mon, 01 Jan 2024 10:00:00 XYZ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseFeedDate(c.text), c.moment) << c.text;
}

// The picker value is the parsed UTC moment plus the offset. Here 14:30 at -0800 is 22:30 UTC,
// plus 3600 gives 23:30. Likewise 14:30 at +0200 is 12:30 UTC, minus five hours gives 07:30. Text
// that does not parse, including empty text, gives back the start time unchanged.
TEST(TopicDateTest, EditShowsTheItemsDateOnTheLocalClockOrTheStartTime) {
    const QDateTime start = utc(2026, 3, 14, 9, 26, 53);
    EXPECT_EQ(pickerTimeForEdit("Tue, 05 Apr 2005 14:30:00 -0800", start, 3600),
              utc(2005, 4, 5, 23, 30, 0));
    EXPECT_EQ(pickerTimeForEdit("Tue, 05 Apr 2005 14:30:00 +0200", start, -5 * 3600),
              utc(2005, 4, 5, 7, 30, 0));
    EXPECT_EQ(pickerTimeForEdit("not a date", start, 3600), start);
    EXPECT_EQ(pickerTimeForEdit("", start, 3600), start);
}

TEST(TopicDateTest, SaveKeepsTheOldDateTextWhileThePickersHoldWhatEditSet) {
    // The two clocks are fixed an hour apart. The test reads that back as an offset of 3600
    // seconds, which new date texts show as +0100.
    setClocks([] { return utc(2026, 3, 14, 9, 0, 0); }, [] { return utc(2026, 3, 14, 10, 0, 0); });
    // 14:30 PST is 22:30 UTC, so with the one-hour offset Edit would have put 23:30 in the time
    // picker.
    const TKeptPubDate kept{"Tue, 5 Apr 2005 14:30 PST", QDate(2005, 4, 5), QTime(23, 30, 0)};
    const struct {
        const char* what;
        std::optional<TKeptPubDate> kept;
        QDate date;
        QTime time;
        QString expected;
    } cases[] = {
        {"untouched", kept, QDate(2005, 4, 5), QTime(23, 30, 0), "Tue, 5 Apr 2005 14:30 PST"},
        {"time moved", kept, QDate(2005, 4, 5), QTime(23, 31, 0),
         "Tue, 05 Apr 2005 23:31:00 +0100"},
        {"date moved", kept, QDate(2005, 4, 6), QTime(23, 30, 0),
         "Wed, 06 Apr 2005 23:30:00 +0100"},
        {"nothing kept", std::nullopt, QDate(2005, 4, 5), QTime(23, 30, 0),
         "Tue, 05 Apr 2005 23:30:00 +0100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pubDateForSave(c.kept, c.date, c.time), c.expected) << c.what;
    EXPECT_EQ(localClockOffsetSeconds(), 3600);
    // An EXPECT failure above does not end the test, so this line always runs and the fixed clocks
    // set at the start are replaced.
    setClocks({}, {});
}

} // namespace
