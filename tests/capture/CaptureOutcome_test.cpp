/*
 * Checks the exact sentences a page capture reports and the rule for when a progress line is
 * repainted. Message functions take the page address plus counts or a response, so each test
 * compares whole strings. Table cases run as parameterised tests named after each case.
 */
#include "capture/CaptureOutcome.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One row of the outcome table: the braced response gives a leading number, an HTTP status and its
// reason text, and an empty expected string means no message at all.
struct OutcomeCase {
    const char* name;
    TCaptureResponse response;
    int stored;
    const char* expected;
};

// gtest calls this to print a failing parameter, so failures show the case name instead of the
// struct's bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST(CaptureOutcomeTextTest, APageWithNothingNewSaysHowManyHeadlinesItGave) {
    EXPECT_EQ(
        captureNothingNewMessage(QStringLiteral("http://site.test/news/"), 12),
        QStringLiteral("All 12 headlines on http://site.test/news/ are in the feed already."));
}

TEST_P(CaptureOutcomeTest, SaysWhyNothingWasCaptured) {
    const OutcomeCase& c = GetParam();
    EXPECT_EQ(captureOutcomeMessage(QStringLiteral("http://site.test/news/"), c.response, c.stored),
              QString::fromUtf8(c.expected));
}

// Status wins over the stored count: a 500 with two headlines still fails, while a 302 with none
// reads as an empty page. A non-zero leading number makes the reason stand alone, dropping the
// 404, and a reason ending in a full stop gets no second one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureOutcomeTest,
    ::testing::Values(
        OutcomeCase{"TopicsStored", {0, 200, "OK"}, 3, ""},
        OutcomeCase{
            "NoHeadline", {0, 200, "OK"}, 0, "No headlines were found on http://site.test/news/."},
        OutcomeCase{"RedirectEndingOnAPage",
                    {0, 302, "Found"},
                    0,
                    "No headlines were found on http://site.test/news/."},
        OutcomeCase{"NotFound",
                    {0, 404, "Not Found"},
                    0,
                    "Capture of http://site.test/news/ failed: 404 Not Found."},
        OutcomeCase{"ErrorPageWithHeadlines",
                    {0, 500, "Internal Server Error"},
                    2,
                    "Capture of http://site.test/news/ failed: 500 Internal Server Error."},
        OutcomeCase{"StatusWithoutReason",
                    {0, 503, ""},
                    0,
                    "Capture of http://site.test/news/ failed: 503."},
        OutcomeCase{"ConnectionRefused",
                    {111, 404, "can't connect: Connection refused (Error #111)"},
                    0,
                    "Capture of http://site.test/news/ failed: can't connect: Connection refused "
                    "(Error #111)."},
        OutcomeCase{"ReasonWithItsOwnFullStop",
                    {5, 404, "timed out."},
                    0,
                    "Capture of http://site.test/news/ failed: timed out."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureOutcomeProgressTest, NamesTheAddressAndTheCount) {
    EXPECT_EQ(captureProgressText(QStringLiteral("http://site.test/"), 3, 10),
              QStringLiteral("Capturing http://site.test/: 3 of 10 headlines stored"));
}

// shownDone is the count last painted, with -1 meaning nothing painted yet; msSinceShown is the
// time since that paint.
struct ProgressDueCase {
    const char* name;
    int shownDone;
    int done;
    int total;
    qint64 msSinceShown;
    bool due;
};

class CaptureOutcomeProgressDueTest : public ::testing::TestWithParam<ProgressDueCase> {};

TEST_P(CaptureOutcomeProgressDueTest, PaintsTheEndsEachPercentAndAfterAWhile) {
    const ProgressDueCase& c = GetParam();
    EXPECT_EQ(captureProgressDue(c.shownDone, c.done, c.total, c.msSinceShown), c.due);
}

// 19 to 20 of 1000 crosses from 1% to 2% and paints; 10 to 11 stays at 1% and paints only once 100
// ms have passed, as 99 ms does not. The last counts are near INT_MAX, where done times 100 in int
// would overflow; 2,000,000,001 of 2,100,000,000 is still 95% and not the end, so nothing is due.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureOutcomeProgressDueTest,
    ::testing::Values(ProgressDueCase{"FirstLine", -1, 0, 1000, 0, true},
                      ProgressDueCase{"FirstLineOfAnEmptyPage", -1, 0, 0, 0, true},
                      ProgressDueCase{"LastLineRightAfterAnother", 999, 1000, 1000, 0, true},
                      ProgressDueCase{"WithinTheSamePercent", 10, 19, 1000, 99, false},
                      ProgressDueCase{"NextPercent", 19, 20, 1000, 0, true},
                      ProgressDueCase{"IntervalOver", 10, 11, 1000, 100, true},
                      ProgressDueCase{"ShortCaptureShowsEveryHeadline", 1, 2, 3, 0, true},
                      ProgressDueCase{"HugeCaptureDoesNotOverflow", 2'000'000'000, 2'000'000'001,
                                      2'100'000'000, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
