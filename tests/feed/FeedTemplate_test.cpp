// The new-feed template: what it loads into and how it is written.

#include "feed/FeedTemplate.h"
#include "xml/XmlDom.h"
#include "xml/XmlWriter.h"

#include <gtest/gtest.h>

namespace {

TEST(FeedTemplateTest, IsTheFixedText) {
    // 329 bytes is also the size the writer must produce, so loading and then writing reproduce
    // the template exactly.
    EXPECT_EQ(NewFeedTemplate.size(), 329u);
    EXPECT_TRUE(NewFeedTemplate.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss"));
    EXPECT_TRUE(NewFeedTemplate.ends_with("  </channel>\n</rss>\n"));
}

TEST(FeedTemplateTest, LoadsIntoAChannelWithOneBlankItem) {
    TXmlObjModel model;
    ASSERT_TRUE(model.loadFromMemory(NewFeedTemplate.data(), NewFeedTemplate.size()));
    auto doc = model.document();
    auto decl = doc->firstChild();
    ASSERT_EQ(decl->nodeType(), PROCESSING_INSTRUCTION_NODE);
    EXPECT_EQ(decl->nodeName(), u"xml");
    // The declaration is kept as a processing instruction, with its attribute text as the node's
    // value.
    EXPECT_EQ(decl->nodeValue(), u"version=\"1.0\" encoding=\"UTF-8\"");
    auto rss = doc->documentElement();
    EXPECT_EQ(rss->getAttribute(u"version"), u"2.0");
    // The template is indented, yet rss has exactly one child, so whitespace between elements is
    // not kept as text nodes.
    ASSERT_EQ(rss->childNodes().length(), 1);
    auto channel = rss->firstChild();
    TXmlNodeList children = channel->childNodes();
    ASSERT_EQ(children.length(), 5);
    EXPECT_EQ(textOf(children.item(0)), u"Channel Title");
    EXPECT_EQ(textOf(children.item(1)), u"http://");
    EXPECT_EQ(textOf(children.item(2)), u"RSS Feed");
    EXPECT_EQ(children.item(3)->childNodes().length(), 3);
    auto item = children.item(4);
    EXPECT_EQ(item->nodeName(), u"item");
    ASSERT_EQ(item->childNodes().length(), 3);
    for (const auto& c : item->childNodes().nodes())
        EXPECT_FALSE(c->hasChildNodes()) << std::string(c->nodeName().begin(), c->nodeName().end());
    EXPECT_EQ(model.OutCharSet(), ceISO88591);
}

// A new feed is UTF-8, each line ending in LF: whatever it is given later
// is written as its characters.
TEST(FeedTemplateTest, IsWrittenAsTheEighteenLineFile) {
    TXmlObjModel model;
    model.loadFromMemory(NewFeedTemplate.data(), NewFeedTemplate.size());
    const char* lines[] = {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                           "<rss version=\"2.0\">",
                           "  <channel>",
                           "    <title>Channel Title</title>",
                           "    <link>http://</link>",
                           "    <description>RSS Feed</description>",
                           "    <image>",
                           "      <title/>",
                           "      <link/>",
                           "      <url/>",
                           "    </image>",
                           "    <item>",
                           "      <title/>",
                           "      <link/>",
                           "      <description/>",
                           "    </item>",
                           "  </channel>",
                           "</rss>"};
    std::string expected;
    for (const char* l : lines)
        expected += std::string(l) + "\n";
    std::string bytes = xmlBytes(*model.document());
    EXPECT_EQ(bytes.size(), 329u);
    EXPECT_EQ(bytes, expected);
    const TXmlDocumentPtr& doc = model.document();
    // In document order the titles belong to the channel, the image and the item, so item(1) is
    // the image's title. The expected bytes are the UTF-8 encodings of é and €.
    doc->appendCDATASection(doc->getElementsByTagName(u"title").item(1), u"Caf\u00e9 \u20ac");
    EXPECT_NE(xmlBytes(*model.document()).find("<title><![CDATA[Caf\xC3\xA9 \xE2\x82\xAC]]></title>"),
              std::string::npos);
}

} // namespace
