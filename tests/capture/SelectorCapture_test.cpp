#include "capture/HtmlTree.h"
#include "capture/SelectorCapture.h"
#include "capture/StorySuggest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>

using namespace std::chrono;

void PrintTo(const TSelectorStory& s, std::ostream* os) {
    *os << "{\"" << s.Headline << "\", \"" << s.Link << "\", \"" << s.Summary << "\", "
        << (s.SummaryIsHtml ? "html" : "text") << ", "
        << (s.Date ? std::to_string(s.Date->time_since_epoch().count()) : "no date") << ", \""
        << s.Image << "\", \"" << s.ImageType << "\"}";
}

namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(QUILLO_TEST_DATA) + "/selectors/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

TPageDate at(year_month_day day, minutes time = {}) {
    return sys_days(day) + time;
}

TSelectorSettings newsSettings() {
    TSelectorSettings s;
    s.Item = ".story";
    s.Headline = "h2";
    s.Summary = "p.summary";
    s.Date = ".date";
    s.Image = "img";
    return s;
}

const char* const newsAddress = "http://daily.test/index.html";

TEST(SelectorCaptureNewsTest, EveryFieldOfEveryStory) {
    const TSelectorPage page =
        captureBySelectors(fixture("news.html"), newsAddress, newsSettings());
    const std::vector<TSelectorStory> expected = {
        {"Budget passes & markets rise", "http://daily.test/news/2026/12/13/budget.html",
         "The budget passed late on Saturday; markets rose.", false, at(2026y / 12 / 13),
         "http://daily.test/img/budget.JPG?w=300", "image/jpeg"},
        {"Storm reaches the coast", "http://daily.test/news/2026/12/12/storm.html",
         "Winds of 120 km/h closed the harbour.", false, at(2026y / 12 / 12, 18h + 40min),
         "https://cdn.test/storm.webp", "image/webp"},
        {"School choir wins the cup", "http://daily.test/news/2026/12/12/choir.html",
         "A first for the town.", false, std::nullopt, "", ""}};
    EXPECT_EQ(page.Stories, expected);
    const std::array<std::size_t, selectorFieldCount> found = {3, 3, 3, 3, 2, 2, 0};
    EXPECT_EQ(page.Found, found);
    EXPECT_EQ(page.NextPage, "");
}

TEST(SelectorCaptureNewsTest, WithoutHeadlineAndLinkSelectorsTheFirstLinksCount) {
    TSelectorSettings s;
    s.Item = "div.story";
    const TSelectorPage page = captureBySelectors(fixture("news.html"), newsAddress, s);
    ASSERT_EQ(page.Stories.size(), 3u);
    // The picture's link comes first but has no text.
    EXPECT_EQ(page.Stories[0].Headline, "Budget passes & markets rise");
    EXPECT_EQ(page.Stories[0].Link, "http://daily.test/news/2026/12/13/budget.html");
    EXPECT_EQ(page.Stories[0].Summary, "");
    EXPECT_EQ(page.found(TSelectorField::Headline), 3u);
    EXPECT_EQ(page.found(TSelectorField::Summary), 0u);
}

TEST(SelectorCaptureNewsTest, KeptMarkupHasAbsoluteLinksAndThePictureMayLeadIt) {
    TSelectorSettings s = newsSettings();
    s.KeepMarkup = true;
    s.ImageAsEnclosure = false;
    const TSelectorPage page = captureBySelectors(fixture("news.html"), newsAddress, s);
    ASSERT_EQ(page.Stories.size(), 3u);
    EXPECT_EQ(page.Stories[0].Summary,
              "<img src=\"http://daily.test/img/budget.JPG?w=300\" alt=\"\">The budget passed "
              "<b>late</b> on Saturday; <a href=\"http://daily.test/markets/\">markets</a> rose.");
    EXPECT_TRUE(page.Stories[0].SummaryIsHtml);
    EXPECT_EQ(page.Stories[0].Image, "");
    EXPECT_EQ(page.Stories[2].Summary, "A first for the town.");

    s.KeepMarkup = false;
    const TSelectorPage text = captureBySelectors(fixture("news.html"), newsAddress, s);
    EXPECT_EQ(text.Stories[1].Summary,
              "<img src=\"https://cdn.test/storm.webp\" alt=\"\">Winds of 120 km/h closed the "
              "harbour.");
    EXPECT_TRUE(text.Stories[1].SummaryIsHtml);
    EXPECT_FALSE(text.Stories[2].SummaryIsHtml);
}

TEST(SelectorCaptureBlogTest, ArticlesWithTimeAndAnOlderPostsLink) {
    TSelectorSettings s;
    s.Item = "article";
    s.Headline = ".entry-title";
    s.Summary = ".entry-summary";
    s.Date = "time";
    s.NextPage = ".pagination a.next";
    const TSelectorPage page = captureBySelectors(fixture("blog.html"), "https://blog.test/", s);
    const std::vector<TSelectorStory> expected = {
        {"Over the Alps", "https://blog.test/2026/12/alps/", "We crossed at dawn, before the snow.",
         false, at(2026y / 12 / 13, 8h + 15min), "", ""},
        {"Fondue, at last", "https://blog.test/2026/12/fondue/",
         "Three cheeses and a long evening.", false, at(2026y / 12 / 10), "", ""},
        {"The night train", "https://blog.test/2026/12/train/", "Sleeping through three countries.",
         false, at(2026y / 12 / 2), "", ""}};
    EXPECT_EQ(page.Stories, expected);
    EXPECT_EQ(page.NextPage, "https://blog.test/page/2/");
    EXPECT_EQ(page.found(TSelectorField::NextPage), 1u);

    s.KeepMarkup = true;
    s.NextPage.clear(); // the page has no rel="next"
    const TSelectorPage kept = captureBySelectors(fixture("blog.html"), "https://blog.test/", s);
    EXPECT_EQ(kept.Stories[0].Summary, "<p>We crossed at dawn, <em>before</em> the snow.</p>");
    EXPECT_EQ(kept.NextPage, "");
    EXPECT_EQ(kept.found(TSelectorField::NextPage), 0u);
}

TEST(SelectorCaptureForumTest, TableRowsWithDatesInAGivenZone) {
    TSelectorSettings s;
    s.Item = "tr";
    s.Date = "td:nth-child(3)";
    s.DateRules.Zone = "+01:00";
    const TSelectorPage page =
        captureBySelectors(fixture("forum.html"), "http://forum.test/board/index.php", s);
    const std::vector<TSelectorStory> expected = {
        {"Printer jams on page two", "http://forum.test/board/viewtopic.php?t=101", "", false,
         at(2026y / 12 / 13, 9h + 30min), "", ""},
        {"Which toner?", "http://forum.test/board/viewtopic.php?t=100", "", false,
         at(2026y / 12 / 12, 20h + 5min), "", ""},
        {"Scanner \"not found\"", "http://forum.test/board/viewtopic.php?t=99", "", false,
         at(2026y / 12 / 11, 7h), "", ""}};
    EXPECT_EQ(page.Stories, expected);
    // The header row is found by the item selector, but is no story.
    EXPECT_EQ(page.found(TSelectorField::Item), 4u);
    EXPECT_EQ(page.found(TSelectorField::Headline), 3u);
    EXPECT_EQ(page.found(TSelectorField::Date), 3u);
}

TEST(SelectorCapturePagesTest, RelNextIsFollowedUpToTheNumberOfPagesAndNeverTwice) {
    TSelectorSettings s;
    s.Item = "li.release";
    s.Date = "small";
    const std::string here = "http://x.test/releases?page=2";
    const TSelectorPage page = captureBySelectors(fixture("paged.html"), here, s);
    ASSERT_EQ(page.Stories.size(), 2u);
    EXPECT_EQ(page.Stories[1].Date, at(2026y / 11 / 2));
    EXPECT_EQ(page.NextPage, "http://x.test/releases?page=3#top");

    EXPECT_EQ(nextPageToRead(page.NextPage, {here}, defaultPages), "");
    EXPECT_EQ(nextPageToRead(page.NextPage, {here}, 3), page.NextPage);
    EXPECT_EQ(nextPageToRead(page.NextPage, {"http://x.test/releases?page=3", here}, 3), "");
    EXPECT_EQ(nextPageToRead("", {here}, 3), "");
    const std::vector<std::string> ten(maxPages, "http://x.test/other");
    EXPECT_EQ(nextPageToRead(page.NextPage, ten, 50), "");
    EXPECT_EQ(nextPageToRead(page.NextPage, {here}, 0), "");

    s.NextPage = "p.pages a:last-child";
    EXPECT_EQ(captureBySelectors(fixture("paged.html"), here, s).NextPage,
              "http://x.test/releases?page=3");
    s.NextPage = "p.none";
    EXPECT_EQ(captureBySelectors(fixture("paged.html"), here, s).NextPage, "");
}

TEST(SelectorCaptureSettingsTest, TheFieldInErrorIsNamed) {
    struct Case {
        TSelectorSettings settings;
        TSelectorField field;
        const char* message;
    };
    TSelectorSettings noItem, badHeadline, badNext, badZone, badFormat;
    badHeadline.Item = badNext.Item = badZone.Item = badFormat.Item = "li";
    badHeadline.Headline = "h2 >";
    badNext.NextPage = "a[rel=next";
    badZone.DateRules.Zone = "Mars";
    badFormat.DateRules.Format = "%d/%q";
    const Case cases[] = {
        {noItem, TSelectorField::Item, "Item selector: The selector is empty at character 1"},
        {badHeadline, TSelectorField::Headline,
         "Headline selector: A selector was expected at character 5"},
        {badNext, TSelectorField::NextPage,
         "Next page selector: An attribute selector is not closed with \"]\" at character 2"},
        {badZone, TSelectorField::Date, nullptr},
        {badFormat, TSelectorField::Date, nullptr}};
    for (const Case& c : cases) {
        try {
            captureBySelectors("<p>", "http://a.test/", c.settings);
            ADD_FAILURE() << "accepted";
        } catch (const TSelectorSettingsError& e) {
            EXPECT_EQ(e.field(), c.field);
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
    EXPECT_NO_THROW(checkSelectorSettings(newsSettings()));
}

TEST(SelectorCaptureLimitsTest, NestedItemsCopyThePageAtMostUpToTheLimits) {
    // Every div is an item and the summary of the one around it: without
    // the limits, each story would copy all the text beneath it.
    std::string page = "<!DOCTYPE html>";
    const std::string text(1000, 'x');
    for (int i = 0; i < 200; ++i)
        page += "<div><h2>" + text + "</h2>";
    TSelectorSettings s;
    s.Item = "div";
    s.Headline = "h2";
    s.Summary = "div";
    const TSelectorPage captured = captureBySelectors(page, "http://a.test/", s);
    ASSERT_EQ(captured.Stories.size(), 200u);
    EXPECT_EQ(captured.Stories[0].Summary.size(), maxSummaryBytes);
    EXPECT_EQ(captured.Stories[0].Headline.size(), 1000u);
    s.KeepMarkup = true;
    const TSelectorPage kept = captureBySelectors(page, "http://a.test/", s);
    EXPECT_LE(kept.Stories[0].Summary.size(), maxSummaryBytes + 6 * 200);
    EXPECT_TRUE(kept.Stories[0].Summary.ends_with("</div></div>"));
}

TEST(SelectorCaptureLimitsTest, StoriesPastTheLimitAreLeftOut) {
    std::string page;
    for (int i = 0; i < 600; ++i)
        page += "<p><a href=/" + std::to_string(i) + ">story</a>";
    TSelectorSettings s;
    s.Item = "p";
    const TSelectorPage captured = captureBySelectors(page, "http://a.test/", s);
    EXPECT_EQ(captured.Stories.size(), maxStories);
    EXPECT_EQ(captured.Stories.back().Link, "http://a.test/" + std::to_string(maxStories - 1));
    EXPECT_EQ(captured.found(TSelectorField::Item), 600u);
}

TEST(SelectorCaptureImagesTest, TypeComesFromTheExtensionOfThePath) {
    EXPECT_EQ(imageTypeOf("http://a.test/b/c.JPG?x=1.png"), "image/jpeg");
    EXPECT_EQ(imageTypeOf("http://a.test/b/c.png#x.gif"), "image/png");
    EXPECT_EQ(imageTypeOf("http://a.test/i.svg"), "image/svg+xml");
    EXPECT_EQ(imageTypeOf("http://a.test/b.d/c"), "");
    EXPECT_EQ(imageTypeOf("http://a.test/c.php"), "");
}

struct SuggestCase {
    const char* page;
    const char *item, *headline, *link, *summary, *date, *image;
    std::size_t stories;
};

void PrintTo(const SuggestCase& c, std::ostream* os) {
    *os << c.page;
}

class SelectorCaptureStorySuggestPageTest : public ::testing::TestWithParam<SuggestCase> {};

TEST_P(SelectorCaptureStorySuggestPageTest, ProposesTheStoriesFirst) {
    const SuggestCase& c = GetParam();
    const std::vector<TStorySuggestion> all = suggestStories(fixture(c.page));
    ASSERT_FALSE(all.empty());
    const TSelectorSettings& s = all.front().Settings;
    EXPECT_EQ(s.Item, c.item);
    EXPECT_EQ(s.Headline, c.headline);
    EXPECT_EQ(s.Link, c.link);
    EXPECT_EQ(s.Summary, c.summary);
    EXPECT_EQ(s.Date, c.date);
    EXPECT_EQ(s.Image, c.image);
    EXPECT_LE(all.size(), maxSuggestions);
    // The proposal works as it stands.
    EXPECT_EQ(captureBySelectors(fixture(c.page), "http://a.test/", s).Stories.size(), c.stories);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SelectorCaptureStorySuggestPageTest,
    ::testing::Values(SuggestCase{"news.html", "div.story", "h2", "h2 a[href]", "[class*=summary]",
                                  "[class*=date]", "img", 3},
                      SuggestCase{"blog.html", "article.post", "h2", "h2 a[href]",
                                  "[class*=summary]", "time", "", 3},
                      SuggestCase{"forum.html", "tr", "", "", "", "", "", 3},
                      SuggestCase{"paged.html", "li.release", "", "", "", "", "", 2}));

TEST(SelectorCaptureStorySuggestTest, StoriesLaidOutInColumnsAreOneList) {
    std::string page = "<!DOCTYPE html><div id=main>";
    for (int col = 0; col < 3; ++col) {
        page += "<div class=col>";
        for (int i = 0; i < 3; ++i)
            page += "<div class=\"story s" + std::to_string(col * 3 + i) + "\"><h3><a href=/" +
                    std::to_string(i) + ">A headline long enough to count</a></h3><p>Text.</div>";
        page += "</div>";
    }
    const std::vector<TStorySuggestion> all = suggestStories(page + "</div>");
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].Settings.Item, "div.story");
    EXPECT_EQ(all[0].Items, 9u);
    EXPECT_EQ(all[0].Settings.Headline, "h3");
}

TEST(SelectorCaptureStorySuggestTest, PagesWithoutRepeatedLinksGetNoProposal) {
    EXPECT_TRUE(suggestStories("").empty());
    EXPECT_TRUE(suggestStories("<p><a href=/a>one link</a></p><p>text</p>").empty());
}

TEST(SelectorCaptureStorySuggestTest, ItemsAmongLookAlikesAreNamedThroughTheirParent) {
    const std::string page = "<ul id=nav><li><a href=/a>About</a><li><a href=/b>Blog</a></ul>"
                             "<ul class=news><li><a href=/1>A long first headline</a>"
                             "<li><a href=/2>A long second headline</a>"
                             "<li><a href=/3>A long third headline</a></ul>";
    const std::vector<TStorySuggestion> all = suggestStories(page);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Settings.Item, "ul.news > li");
    EXPECT_EQ(all[0].Items, 3u);
    EXPECT_EQ(all[1].Settings.Item, "ul#nav > li");
}

} // namespace
