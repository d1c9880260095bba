/*
 * Checks knownItemsByLink, which goes through the items of an RSS channel and maps each item link
 * to a TKnownItem from the first item holding it. That entry keeps the item's pubDate text and,
 * when a guid element is present, the guid text and its isPermaLink attribute. Items with no link
 * or an empty link add no entry, and neither does the channel's own link.
 */
#include "capture/KnownLinks.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>

namespace {

// EXPECT rather than ASSERT lets the helper still return the model while reporting the XML that
// failed to parse.
std::unique_ptr<TXmlObjModel> load(const std::string& xml) {
    auto model = std::make_unique<TXmlObjModel>();
    EXPECT_TRUE(model->loadFromMemory(xml.data(), xml.size())) << xml;
    return model;
}

// The wrapper gives the channel a link of its own, which must not be counted among the items'
// links.
std::string feed(const std::string& items) {
    return "<rss version=\"2.0\"><channel><title>C</title><link>http://site.invalid/</link>" +
           items + "</channel></rss>";
}

TEST(KnownLinksTest, EachLinkKeepsTheDateAndGuidOfTheFirstItemThatHoldsIt) {
    const auto model = load(feed(
        "<item><title>A</title><link>http://a.invalid/1</link>"
        "<guid isPermaLink=\"false\">a-1</guid><pubDate>Mon, 02 Mar 2026 08:00:00 +0000</pubDate>"
        "</item>"
        "<item><title>B</title><link>http://a.invalid/2</link>"
        "<pubDate>Sun, 01 Mar 2026 07:00:00 +0000</pubDate></item>"
        // An older copy of the first story further down does not count.
        "<item><title>A again</title><link>http://a.invalid/1</link><guid>old</guid>"
        "<pubDate>Sat, 28 Feb 2026 06:00:00 +0000</pubDate></item>"
        "<item><title>C</title><link>http://a.invalid/3</link></item>"
        // The blank item a clearing leaves, and any other item without a link.
        "<item><title/><link/><description/><pubDate/></item>"
        "<item><title>No link</title><pubDate>Fri, 27 Feb 2026 05:00:00 +0000</pubDate></item>"));

    const TKnownItems known = knownItemsByLink(model->document());

    // Three links: the repeated one collapses into its first item, and the empty and missing links
    // add nothing.
    ASSERT_EQ(known.size(), 3);
    const TKnownItem first = known.value(QStringLiteral("http://a.invalid/1"));
    EXPECT_EQ(first.PubDate, QStringLiteral("Mon, 02 Mar 2026 08:00:00 +0000"));
    EXPECT_EQ(first.Guid, QStringLiteral("a-1"));
    // The attribute text is kept as written, not turned into a boolean.
    EXPECT_EQ(first.GuidPermaLink, QStringLiteral("false"));
    const TKnownItem second = known.value(QStringLiteral("http://a.invalid/2"));
    EXPECT_EQ(second.PubDate, QStringLiteral("Sun, 01 Mar 2026 07:00:00 +0000"));
    // With no guid element Guid holds no value, which is distinct from an empty guid.
    EXPECT_FALSE(second.Guid.has_value());
    const TKnownItem third = known.value(QStringLiteral("http://a.invalid/3"));
    // A missing pubDate reads as an empty string.
    EXPECT_TRUE(third.PubDate.isEmpty());
    EXPECT_FALSE(third.Guid.has_value());
}

TEST(KnownLinksTest, AFeedWithoutItemsOrChannelKnowsNoLink) {
    EXPECT_TRUE(knownItemsByLink(load(feed(""))->document()).isEmpty());
    // A root with no channel at all also gives an empty map rather than failing.
    EXPECT_TRUE(knownItemsByLink(load("<rss/>")->document()).isEmpty());
}

} // namespace
