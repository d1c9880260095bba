#include "capture/SelectorItems.h"

#include "feed/FeedLookups.h"
#include "xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TXmlObjModel> load(const std::string& xml) {
    auto model = std::make_unique<TXmlObjModel>();
    EXPECT_TRUE(model->loadFromMemory(xml.data(), xml.size())) << xml;
    return model;
}

std::string feed(const std::string& items) {
    return "<rss version=\"2.0\"><channel><title>C</title><link>http://site.invalid/</link>" +
           items + "</channel></rss>";
}

// The items of the document as written, from the first to the last, without
// the line breaks and indents the writer puts between elements.
std::string itemsText(const TXmlDocumentPtr& doc) {
    std::string bytes;
    bool lineStart = false;
    for (const char c : xmlBytes(*doc)) {
        if (c == '\r' || c == '\n')
            lineStart = true;
        else if (!(lineStart && c == ' ')) {
            lineStart = false;
            bytes += c;
        }
    }
    const std::size_t first = bytes.find("<item>");
    const std::size_t end = bytes.rfind("</item>");
    return first == std::string::npos ? std::string() : bytes.substr(first, end + 7 - first);
}

TSelectorStory story(std::string headline, std::string link, std::string summary = {}) {
    TSelectorStory s;
    s.Headline = std::move(headline);
    s.Link = std::move(link);
    s.Summary = std::move(summary);
    return s;
}

TPageDate utc(int y, unsigned m, unsigned d, int h, int min) {
    using namespace std::chrono;
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min);
}

const QString firstSeen = QStringLiteral("Sun, 13 Dec 2026 09:00:00 +0100");

} // namespace

TEST(SelectorItemsTest, AStoryBecomesAnItemOfTheCapturedShape) {
    TSelectorStory dated = story("Storm & rain", "http://news.invalid/storm", "<p>Wet</p>");
    dated.SummaryIsHtml = true;
    dated.Date = utc(2026, 12, 1, 7, 5);
    dated.Image = "http://news.invalid/storm.jpg";
    dated.ImageType = "image/jpeg";
    const auto model = load(feed(""));

    const int stored = insertSelectorItems(
        model->document(), {dated, story("Calm", "http://news.invalid/calm", "Fish & chips <3")},
        std::nullopt, {firstSeen, {}, {}});

    EXPECT_EQ(stored, 2);
    EXPECT_EQ(itemsText(model->document()),
              "<item><title><![CDATA[Storm & rain]]></title><link>http://news.invalid/storm</link>"
              "<description><![CDATA[<p>Wet</p>]]></description>"
              "<guid isPermaLink=\"true\">http://news.invalid/storm</guid>"
              "<enclosure length=\"0\" type=\"image/jpeg\" url=\"http://news.invalid/storm.jpg\"/>"
              "<pubDate>Tue, 01 Dec 2026 07:05:00 +0000</pubDate></item>"
              "<item><title><![CDATA[Calm]]></title><link>http://news.invalid/calm</link>"
              "<description><![CDATA[Fish &amp; chips &lt;3]]></description>"
              "<guid isPermaLink=\"true\">http://news.invalid/calm</guid>"
              "<pubDate>Sun, 13 Dec 2026 09:00:00 +0100</pubDate></item>");
}

TEST(SelectorItemsTest, LinksTheFeedOrThePageHadAlreadyAndStoriesWithoutLinkOrHeadlineAddNothing) {
    const auto model =
        load(feed("<item><title>Old</title><link>http://n.invalid/old</link></item>"
                  "<item><title>Last</title><link>http://n.invalid/last</link></item>"));
    int changes = 0;
    TSelectorStore store{firstSeen, {}, [&] { ++changes; }};

    const int stored = insertSelectorItems(
        model->document(),
        {story("Old again", "http://n.invalid/old"), story("New", "http://n.invalid/new"),
         story("New twice", "http://n.invalid/new"), story("", "http://n.invalid/untitled"),
         story("No link", ""), story("Newer", "http://n.invalid/newer")},
        0, store);

    EXPECT_EQ(stored, 2);
    EXPECT_EQ(changes, 1);
    // In page order, after the item asked for.
    const TXmlNodeList items = itemsOf(model->document());
    ASSERT_EQ(items.length(), 4);
    const char16_t* titles[] = {u"Old", u"New", u"Newer", u"Last"};
    for (long i = 0; i < 4; ++i)
        EXPECT_EQ(headlineOf(items.item(i)), titles[i]);

    // Nothing new: the document is not touched, and nobody is told.
    EXPECT_EQ(insertSelectorItems(model->document(), {story("New", "http://n.invalid/new")},
                                  std::nullopt, store),
              0);
    EXPECT_EQ(changes, 1);
}

TEST(SelectorItemsTest, AKnownStoryKeepsItsGuidAndItsDateUnlessThePageDatesIt) {
    TKnownItems known;
    known.insert(QStringLiteral("http://n.invalid/a"),
                 {QStringLiteral("Mon, 02 Mar 2026 08:00:00 +0000"), QStringLiteral("story-a"),
                  QStringLiteral("false")});
    known.insert(QStringLiteral("http://n.invalid/b"),
                 {QStringLiteral("Mon, 02 Mar 2026 08:00:00 +0000"), std::nullopt, QString()});
    TSelectorStory b = story("B", "http://n.invalid/b");
    b.Date = utc(2026, 3, 1, 6, 0);
    const auto model = load(feed(""));

    insertSelectorItems(model->document(), {story("A", "http://n.invalid/a"), b}, std::nullopt,
                        {firstSeen, known, {}});

    EXPECT_EQ(itemsText(model->document()),
              "<item><title><![CDATA[A]]></title><link>http://n.invalid/a</link>"
              "<guid isPermaLink=\"false\">story-a</guid>"
              "<pubDate>Mon, 02 Mar 2026 08:00:00 +0000</pubDate></item>"
              "<item><title><![CDATA[B]]></title><link>http://n.invalid/b</link>"
              "<guid isPermaLink=\"true\">http://n.invalid/b</guid>"
              "<pubDate>Sun, 01 Mar 2026 06:00:00 +0000</pubDate></item>");
}

TEST(SelectorItemsTest, AFeedWithoutChannelIsRefusedOnlyWhenThereIsSomethingToAdd) {
    const auto model = load("<rss version=\"2.0\"/>");
    EXPECT_EQ(insertSelectorItems(model->document(), {story("", "")}, std::nullopt, {}), 0);
    EXPECT_THROW(insertSelectorItems(model->document(), {story("A", "http://n.invalid/a")},
                                     std::nullopt, {}),
                 std::runtime_error);
}
