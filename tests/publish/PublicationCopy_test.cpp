// What a publication stores beside the edited feed: the proposed address, the
// newest topics kept, the fingerprint of an unchanged feed, the WebSub ping.

#include "publish/PublicationCopy.h"

#include "feed/FeedLookups.h"
#include "support/SmallPublishedFeed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the http and https links in these cases give an address. The scheme, host and any port are
// kept, the link's path is dropped and surrounding spaces are trimmed. The file name is
// percent-encoded, so "my news.xml" becomes "my%20news.xml". An ftp link, a link with no scheme,
// an empty name or an empty link each give an empty string.
TEST(PublicationCopyTest, TheProposedAddressIsTheLinksHostAndTheFileName) {
    const struct {
        const char* link;
        const char* name;
        const char* expected;
    } cases[] = {
        {"https://example.org/blog/", "news.xml", "https://example.org/news.xml"},
        {"http://example.org:8080/a/b.html", "news.xml", "http://example.org:8080/news.xml"},
        {" https://example.org ", "my news.xml", "https://example.org/my%20news.xml"},
        {"ftp://example.org/", "news.xml", ""},
        {"example.org", "news.xml", ""},
        {"https://example.org/", "", ""},
        {"", "news.xml", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proposedFeedAddress(c.link, c.name), c.expected) << c.link;
}

// The default feed holds four items in the order Old, Undated, Newest, Middle. Limits of 0, 4 and
// 9 remove nothing. A limit of 3 first drops the undated item, 2 then drops Old, and 1 then drops
// Middle. The return value is the number removed, and the items kept stay in document order.
TEST(PublicationCopyTest, KeepingTheNewestDropsTheUndatedAndThenTheOldest) {
    const struct {
        int limit;
        long removed;
        std::u16string kept; // headlines in document order
    } cases[] = {
        {0, 0, u"Old Undated Newest Middle "},
        {4, 0, u"Old Undated Newest Middle "},
        {9, 0, u"Old Undated Newest Middle "},
        {3, 1, u"Old Newest Middle "},
        {2, 2, u"Newest Middle "},
        {1, 3, u"Newest "},
    };
    for (const auto& c : cases) {
        // Each case loads a fresh feed, because keepNewestTopics removes items from the document
        // it is given.
        LoadedFeed feed;
        EXPECT_EQ(keepNewestTopics(feed.doc(), c.limit), c.removed) << c.limit;
        std::u16string kept;
        // Each headline is followed by one space, which is why every expected string ends in a
        // space.
        for (const TXmlNodePtr& item : itemsOf(feed.doc()).nodes())
            kept += headlineOf(item) + u" ";
        EXPECT_EQ(kept, c.kept) << c.limit;
    }
}

// None of the three items has a date, so they tie. Keeping two removes C, the last one, and leaves
// A and B, with B read back at index 1.
TEST(PublicationCopyTest, AmongEqualDatesTheEarlierItemCountsAsNewer) {
    LoadedFeed feed("<rss><channel><item><title>A</title></item><item><title>B</title></item>"
                    "<item><title>C</title></item></channel></rss>");
    EXPECT_EQ(keepNewestTopics(feed.doc(), 2), 1);
    EXPECT_EQ(itemsOf(feed.doc()).length(), 2);
    EXPECT_EQ(headlineOf(itemsOf(feed.doc()).item(1)), u"B");
}

// The fingerprint is a 64-character string taken from the parsed model.
TEST(PublicationCopyTest, TheFingerprintIgnoresOnlyTheChannelsStampedDates) {
    const auto fingerprint = [](const std::string& text) {
        LoadedFeed feed(text);
        return publicationFingerprint(feed.model);
    };
    const QString base = fingerprint(Feed);
    EXPECT_EQ(base.size(), 64);
    // The channel's pubDate is moved to another year and its lastBuildDate to another weekday, and
    // the fingerprint still equals the base.
    EXPECT_EQ(fingerprint(replaced(replaced(Feed, "<pubDate>Tue, 05 Apr 2005 14:30:00",
                                            "<pubDate>Sun, 13 Dec 2026 11:00:00"),
                                   "<lastBuildDate>Tue", "<lastBuildDate>Wed")),
              base);
    // An item's date, a title, or a new element all count.
    EXPECT_NE(fingerprint(replaced(Feed, "Mon, 04 Apr", "Sun, 03 Apr")), base);
    EXPECT_NE(fingerprint(replaced(Feed, "<title>Old</title>", "<title>Older</title>")), base);
    EXPECT_NE(fingerprint(replaced(Feed, "<item>", "<ttl>60</ttl><item>")), base);
}

// Every reserved character of the feed address (':', '/', '?', '=', '&', '+') is percent-encoded
// inside hub.url. This keeps the query's '&' from splitting the body into extra form fields.
TEST(PublicationCopyTest, ThePingBodyIsFormEncoded) {
    EXPECT_EQ(webSubPingBody("https://example.org/news.xml?a=1&b=2+3"),
              "hub.mode=publish&hub.url=https%3A%2F%2Fexample.org%2Fnews.xml%3Fa%3D1%26b%3D2%2B3");
}

} // namespace
