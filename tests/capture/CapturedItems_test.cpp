// Captured headlines as items of the feed document: what an item holds, where
// the items go, and which headlines make none.
#include "capture/CapturedItems.h"

#include "xml/XmlWriter.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace {

// A parse failure is recorded together with the XML, but the model is still returned, so the test
// goes on and fails on its later checks.
std::unique_ptr<TXmlObjModel> load(const std::string& xml) {
    auto model = std::make_unique<TXmlObjModel>();
    EXPECT_TRUE(model->loadFromMemory(xml.data(), xml.size())) << xml;
    return model;
}

// Items sit between the channel's link and ttl, so an outline shows whether new items land among
// the old ones or past ttl at the channel's end.
std::string feed(const std::string& items) {
    return "<rss version=\"2.0\"><channel><title>C</title><link>http://site.invalid/</link>" +
           items + "<ttl>60</ttl></channel></rss>";
}

std::string item(const std::string& title, const std::string& link) {
    return "<item><title>" + title + "</title><link>" + link + "</link></item>";
}

// The channel's children, by name and, for items, title.
QStringList channelOutline(const TXmlDocumentPtr& doc) {
    QStringList out;
    // Only the first channel's direct children are walked. Items appear as their title and
    // anything else as <name>, so one list captures both the order and which children are items.
    for (TXmlNodePtr n = firstChildOf(doc->getElementsByTagName(u"channel").item(0)); n;
         n = nextSiblingOf(n)) {
        if (n->nodeName() == u"item")
            out << QString::fromStdU16String(textOf(selectNodesOf(n, u"title").item(0)));
        else
            out << QStringLiteral("<") + QString::fromStdU16String(n->nodeName()) + u'>';
    }
    return out;
}

// Fixed date for stores that set PubDate, so new items can be told from kept ones by their
// pubDate.
const QString today = QStringLiteral("Sat, 14 Mar 2026 09:26:53 +0000");

// Each skip rule appears once: the second topic has no title, the fourth repeats the first's link,
// and the last links to an item the insert test's feed already holds. Inserting stores 2 (One,
// Two); a replacement, which drops the old items, stores 3.
TCapturedTopics page() {
    return {
        {QStringLiteral("One"), QStringLiteral("http://n.invalid/1"), QString()},
        {QString(), QStringLiteral("http://n.invalid/empty"), QString()}, // no headline
        {QStringLiteral("Two"), QStringLiteral("http://n.invalid/2"), QStringLiteral("In short")},
        {QStringLiteral("One again"), QStringLiteral("http://n.invalid/1"), QString()},
        {QStringLiteral("Old"), QStringLiteral("http://n.invalid/old"), QString()},
    };
}

TEST(CapturedItemsTest, AnItemHoldsWhatThePageGaveWithTheLinkAsItsPermanentGuid) {
    const auto model = load(feed(""));
    const TXmlDocumentPtr doc = model->document();
    TCaptureStore store;
    store.PubDate = today;
    const TXmlElementPtr made =
        capturedItem(doc,
                     {QStringLiteral("A & B"), QStringLiteral("http://n.invalid/a?b=1&c=2"),
                      QStringLiteral("Short   text")},
                     store);
    QStringList children;
    for (TXmlNodePtr n = firstChildOf(made); n; n = nextSiblingOf(n))
        children << QString::fromStdU16String(n->nodeName());
    EXPECT_EQ(children, (QStringList{"title", "link", "description", "guid", "pubDate"}));
    const auto text = [&](const char16_t* name) {
        return QString::fromStdU16String(textOf(selectNodesOf(made, name).item(0)));
    };
    // The title's first child is a CDATA section, which is why the ampersand reads back unchanged.
    EXPECT_EQ(firstChildOf(firstChildOf(made))->nodeType(), CDATA_SECTION_NODE);
    EXPECT_EQ(text(u"title"), QStringLiteral("A & B"));
    EXPECT_EQ(text(u"link"), QStringLiteral("http://n.invalid/a?b=1&c=2"));
    EXPECT_EQ(text(u"description"), QStringLiteral("Short   text"));
    EXPECT_EQ(text(u"guid"), QStringLiteral("http://n.invalid/a?b=1&c=2"));
    EXPECT_EQ(attributeOf(selectNodesOf(made, u"guid").item(0), u"isPermaLink"), u"true");
    EXPECT_EQ(text(u"pubDate"), today);
    // Without a link there is nothing to know the story by.
    const TXmlElementPtr bare = capturedItem(doc, {QStringLiteral("T"), {}, {}}, store);
    EXPECT_FALSE(selectNodesOf(bare, u"guid").item(0));
    // An empty description likewise gives no description element.
    EXPECT_FALSE(selectNodesOf(bare, u"description").item(0));
}

TEST(CapturedItemsTest, InsertedAfterTheCurrentItemEachNewLinkOnce) {
    const struct {
        const char* name;
        // after is the zero-based index of the item to insert behind; with no index the new items
        // go at the end of the channel, past ttl.
        std::optional<long> after;
        QStringList outline;
    } cases[] = {
        {"after the first item", 0L, {"<title>", "<link>", "Old", "One", "Two", "Last", "<ttl>"}},
        {"after the last item", 1L, {"<title>", "<link>", "Old", "Last", "One", "Two", "<ttl>"}},
        {"at the end of the channel",
         std::nullopt,
         {"<title>", "<link>", "Old", "Last", "<ttl>", "One", "Two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model =
            load(feed(item("Old", "http://n.invalid/old") + item("Last", "http://n.invalid/last")));
        int changes = 0;
        QList<std::pair<int, int>> progress;
        TCaptureStore store;
        store.PubDate = today;
        // Counted to show BeforeChange fires once for a capture that changes the feed, not once
        // per item.
        store.BeforeChange = [&] { ++changes; };
        store.Progress = [&](int done, int stored) { progress.append({done, stored}); };

        EXPECT_EQ(insertCapturedItems(model->document(), page(), c.after, store), 2);
        EXPECT_EQ(channelOutline(model->document()), c.outline);
        EXPECT_EQ(changes, 1);
        // Progress reports after every topic, skipped ones included, as (done, stored): the
        // title-less topic, the repeated link and the already-held Old advance done without
        // raising stored.
        EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}}));
    }
}

TEST(CapturedItemsTest, APageWithNothingNewLeavesTheFeedAlone) {
    const std::string xml =
        feed(item("One", "http://n.invalid/1") + item("Two", "http://n.invalid/2") +
             item("Old", "http://n.invalid/old"));
    // Inserting page() finds every link already in this feed, and replacing with one title-less
    // topic has nothing to store.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "insert");
        const auto model = load(xml);
        // Comparing serialised bytes means any rewrite of the untouched items would count as a
        // change.
        const std::string before = xmlBytes(*model->document());
        TCaptureStore store;
        int changes = 0;
        store.BeforeChange = [&] { ++changes; };
        const TCapturedTopics nothing = {{QString(), QStringLiteral("http://n.invalid/9"), {}}};
        const int made = replace ? replaceItemsWithCaptured(model->document(), nothing, store)
                                 : insertCapturedItems(model->document(), page(), 0L, store);
        EXPECT_EQ(made, 0);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(xmlBytes(*model->document()), before);
    }
}

TEST(CapturedItemsTest, AReplacementKeepsTheDatesAndGuidsOfStoriesTheFeedHeld) {
    const auto model = load(feed(
        "<item><title>Old</title><link>http://n.invalid/old</link>"
        "<guid isPermaLink=\"false\">old-1</guid>"
        "<pubDate>Mon, 02 Mar 2026 08:00:00 +0000</pubDate></item>"
        "<item><title>Earlier two</title><link>http://n.invalid/2</link>"
        "<author>desk@n.invalid</author><pubDate>Sun, 01 Mar 2026 07:00:00 +0000</pubDate></item>"
        "<item><title>Gone</title><link>http://n.invalid/gone</link></item>"));
    const TXmlDocumentPtr doc = model->document();
    TCaptureStore store;
    store.PubDate = today;
    // Known must be read before the replacement removes the old items, so their dates and guids
    // can still be found by link.
    store.Known = knownItemsByLink(doc);

    // The title-less topic and the repeated link give no item; Old is stored again because a
    // replacement removes what the feed held, and Gone, absent from the page, is not kept.
    EXPECT_EQ(replaceItemsWithCaptured(doc, page(), store), 3);

    // The new items stand where the old ones ended.
    EXPECT_EQ(channelOutline(doc),
              (QStringList{"<title>", "<link>", "One", "Two", "Old", "<ttl>"}));
    const TXmlNodeList items = doc->getElementsByTagName(u"item");
    const auto field = [&](long i, const char16_t* name) {
        return QString::fromStdU16String(textOf(selectNodesOf(items.item(i), name).item(0)));
    };
    const auto permaLink = [&](long i) {
        return QString::fromStdU16String(
            attributeOf(selectNodesOf(items.item(i), u"guid").item(0), u"isPermaLink"));
    };
    // One is new to the feed, so it gets today's date and its link as a permanent guid.
    EXPECT_EQ(field(0, u"pubDate"), today);
    EXPECT_EQ(field(0, u"guid"), QStringLiteral("http://n.invalid/1"));
    EXPECT_EQ(permaLink(0), QStringLiteral("true"));
    // Known without a guid: the date stays, the link becomes its guid, and
    // nothing else of the old item comes along.
    EXPECT_EQ(field(1, u"pubDate"), QStringLiteral("Sun, 01 Mar 2026 07:00:00 +0000"));
    EXPECT_EQ(field(1, u"guid"), QStringLiteral("http://n.invalid/2"));
    EXPECT_EQ(field(1, u"author"), QString());
    // The title comes from the page, not from the old item.
    EXPECT_EQ(field(1, u"title"), QStringLiteral("Two"));
    // Known with a guid: both stay as they were.
    EXPECT_EQ(field(2, u"pubDate"), QStringLiteral("Mon, 02 Mar 2026 08:00:00 +0000"));
    EXPECT_EQ(field(2, u"guid"), QStringLiteral("old-1"));
    EXPECT_EQ(permaLink(2), QStringLiteral("false"));
}

TEST(CapturedItemsTest, AFeedWithoutItemsGetsThemAtTheEndOfItsChannel) {
    const auto model = load(feed(""));
    TCaptureStore store;
    // With no old items to follow, the new ones go after the channel's last child, past ttl.
    EXPECT_EQ(replaceItemsWithCaptured(model->document(), page(), store), 3);
    EXPECT_EQ(channelOutline(model->document()),
              (QStringList{"<title>", "<link>", "<ttl>", "One", "Two", "Old"}));
    // Without a channel there is nowhere to put them, and nothing changes.
    const auto bare = load("<rss version=\"2.0\"/>");
    // The throw leaves the document unchanged, as the check below shows.
    EXPECT_THROW(replaceItemsWithCaptured(bare->document(), page(), store), std::runtime_error);
    EXPECT_EQ(bare->document()->getElementsByTagName(u"item").length(), 0);
}

} // namespace
