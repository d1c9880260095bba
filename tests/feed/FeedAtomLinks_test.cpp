// The channel's own address and hub as Atom links, and the feed check's
// warning about the address.

#include "feed/FeedAtomLinks.h"
#include "support/SmallPublishedFeed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts the occurrences of what in text. Each search restarts one character past the last hit, so
// overlapping matches count too.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Setting two links must declare the Atom namespace once, as an attribute of rss itself, and write
// both links before the first item. The self link also gets the type application/rss+xml and its
// attributes in the order href, rel, type.
TEST(FeedAtomLinksTest, TheSelfLinkGoesBeforeTheFirstItemWithTheNamespaceDeclaredOnceOnRss) {
    LoadedFeed feed;
    EXPECT_TRUE(setChannelAtomLink(feed.doc(), u"self", u"https://example.org/news.xml"));
    EXPECT_TRUE(setChannelAtomLink(feed.doc(), u"hub", u"https://hub.example.net/"));
    const std::string text = feed.text();
    EXPECT_EQ(count(text, "xmlns:atom=\"http://www.w3.org/2005/Atom\""), 1u) << text;
    EXPECT_NE(text.find("<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\">"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<atom:link href=\"https://example.org/news.xml\" rel=\"self\" "
                        "type=\"application/rss+xml\"/>"),
              std::string::npos)
        << text;
    // find returns npos for a missing link, and npos exceeds any position, so a link left out also
    // fails these comparisons.
    EXPECT_LT(text.find("rel=\"self\""), text.find("<item>"));
    EXPECT_LT(text.find("rel=\"hub\""), text.find("<item>"));
    EXPECT_EQ(channelAtomLink(feed.doc(), u"self"), u"https://example.org/news.xml");
    EXPECT_EQ(channelAtomLink(feed.doc(), u"hub"), u"https://hub.example.net/");
}

// This feed binds Atom to the prefix a and holds two self links and one alternate link before its
// first item.
TEST(FeedAtomLinksTest, AChangedAddressUpdatesTheOneLinkAndAnEmptyOneRemovesIt) {
    // A feed that binds its own prefix and carries a doubled self link.
    LoadedFeed feed(
        replaced(replaced(Feed, "<rss version=\"2.0\">",
                          "<rss version=\"2.0\" xmlns:a=\"http://www.w3.org/2005/Atom\">"),
                 "<item>",
                 "<a:link rel=\"self\" href=\"http://old/a.xml\" type=\"text/xml\"/>"
                 "<a:link rel=\"self\" href=\"http://old/b.xml\"/>"
                 "<a:link rel=\"alternate\" href=\"https://example.org/\"/><item>"));
    // Of the two self links, reading returns the href of the first.
    EXPECT_EQ(channelAtomLink(feed.doc(), u"self"), u"http://old/a.xml");
    // Setting leaves a single self link. It keeps the prefix a and its type text/xml, and its href
    // now follows type. No atom prefix is declared, because the namespace is already bound.
    EXPECT_TRUE(setChannelAtomLink(feed.doc(), u"self", u"https://example.org/news.xml"));
    std::string text = feed.text();
    EXPECT_EQ(count(text, "rel=\"self\""), 1u) << text;
    EXPECT_NE(text.find("<a:link rel=\"self\" type=\"text/xml\" "
                        "href=\"https://example.org/news.xml\"/>"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("xmlns:atom"), std::string::npos) << text;
    // Writing the address the feed already holds returns false, since nothing changes.
    EXPECT_FALSE(setChannelAtomLink(feed.doc(), u"self", u"https://example.org/news.xml"));

    // An empty address removes the self link but keeps the alternate one. Removing it a second
    // time returns false.
    EXPECT_TRUE(setChannelAtomLink(feed.doc(), u"self", u""));
    text = feed.text();
    EXPECT_EQ(text.find("rel=\"self\""), std::string::npos) << text;
    EXPECT_NE(text.find("rel=\"alternate\""), std::string::npos) << text;
    EXPECT_FALSE(setChannelAtomLink(feed.doc(), u"self", u""));
}

// Here the prefix atom is taken by urn:other, so the link goes under atom2, which is declared with
// the Atom namespace.
TEST(FeedAtomLinksTest, AFeedBindingAtomToAnotherNamespaceGetsAFreshPrefix) {
    LoadedFeed feed(
        replaced(Feed, "<rss version=\"2.0\">", "<rss version=\"2.0\" xmlns:atom=\"urn:other\">"));
    EXPECT_TRUE(setChannelAtomLink(feed.doc(), u"self", u"https://example.org/news.xml"));
    const std::string text = feed.text();
    EXPECT_NE(text.find("xmlns:atom2=\"http://www.w3.org/2005/Atom\""), std::string::npos) << text;
    EXPECT_NE(text.find("<atom2:link href="), std::string::npos) << text;
}

// Without a channel, setting returns false and reading gives an empty string.
TEST(FeedAtomLinksTest, ADocumentWithoutChannelIsLeftAlone) {
    LoadedFeed feed("<rss version=\"2.0\"/>");
    EXPECT_FALSE(setChannelAtomLink(feed.doc(), u"self", u"https://example.org/news.xml"));
    EXPECT_EQ(channelAtomLink(feed.doc(), u"self"), u"");
}

// The file name must match the last path segment whole. oldnews.xml ends with news.xml yet fails,
// an address ending in a slash fails, and an empty file name gives false.
TEST(FeedAtomLinksTest, AnAddressNamesTheFileWhenItsPathEndsWithIt) {
    EXPECT_TRUE(feedAddressNamesFile("https://example.org/news.xml", "news.xml"));
    EXPECT_TRUE(feedAddressNamesFile("https://example.org/feeds/news.xml", "news.xml"));
    EXPECT_FALSE(feedAddressNamesFile("https://example.org/feeds/", "news.xml"));
    EXPECT_FALSE(feedAddressNamesFile("https://example.org/oldnews.xml", "news.xml"));
    EXPECT_FALSE(feedAddressNamesFile("https://example.org/news.xml", ""));
}

// With no self link at all, the check gives a channel-scope warning that mentions the feed
// address.
TEST(FeedAtomLinksTest, TheCheckWarnsOfAMissingAddressOrOneNamingAnotherFile) {
    LoadedFeed feed;
    std::optional<FeedFinding> finding = selfLinkFinding(feed.doc(), "news.xml");
    ASSERT_TRUE(finding);
    EXPECT_EQ(finding->severity, FeedSeverity::Warning);
    EXPECT_EQ(finding->scope, FeedScope::Channel);
    EXPECT_NE(finding->message.find(u"Feed address"), std::u16string::npos);

    // Return values go unchecked here; the findings that follow show whether each address was
    // written.
    setChannelAtomLink(feed.doc(), u"self", u"https://example.org/feeds/old.xml");
    finding = selfLinkFinding(feed.doc(), "news.xml");
    ASSERT_TRUE(finding);
    EXPECT_NE(finding->message.find(u"https://example.org/feeds/old.xml"), std::u16string::npos);

    setChannelAtomLink(feed.doc(), u"self", u"https://example.org/feeds/news.xml");
    EXPECT_FALSE(selfLinkFinding(feed.doc(), "news.xml"));
    // The address about to be written counts over the one the feed holds.
    EXPECT_TRUE(selfLinkFinding(feed.doc(), "news.xml", "https://example.org/other.xml"));
    EXPECT_FALSE(selfLinkFinding(feed.doc(), "news.xml", "https://example.org/news.xml"));
}

} // namespace
