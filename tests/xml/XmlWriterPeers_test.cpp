// Files the engine writes, read by other programs: xmllint must accept them
// and feedparser must see the feed's text exactly.

#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"
#include "xml/XmlDom.h"
#include "xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test rebuilds the same document in the fixture's model, writes it to feed.xml in a scratch
// folder, and hands that file to an outside program through a shell.
class XmlWriterPeersTest : public ::testing::Test {
protected:
    TXmlObjModel model;
    TXmlDocumentPtr doc = model.document();
    testsupport::ScratchFolder scratch{"quillo-peers"};
    const fs::path dir = scratch.path();

    // A feed whose text holds everything the writer must take care of.
    void buildHardFeed(const std::u16string& encoding) {
        // An empty encoding writes no declaration, which leaves the model's output charset alone
        // to choose the bytes.
        if (!encoding.empty())
            doc->appendChild(doc->createProcessingInstruction(
                u"xml", u"version=\"1.0\" encoding=\"" + encoding + u"\""));
        // The comment holds "--", which XML forbids inside comments, and a euro sign, which
        // ISO-8859-1 lacks.
        doc->appendChild(doc->createComment(u"made -- by hand \u20ac"));
        auto rss = doc->appendElement(doc, u"rss");
        rss->setAttribute(u"version", u"2.0");
        auto channel = doc->appendElement(rss, u"channel");
        doc->appendText(doc->appendElement(channel, u"title"), u"Caf\u00e9 & <friends>");
        doc->appendText(doc->appendElement(channel, u"link"), u"http://127.0.0.1/");
        doc->appendText(doc->appendElement(channel, u"description"), u"d\u0001\u0008e");
        auto item = doc->appendElement(channel, u"item");
        doc->appendCDATASection(doc->appendElement(item, u"title"), title);
        // The CDATA text mixes "]]>", a control, a surrogate pair, a lone low surrogate and a line
        // feed.
        doc->appendCDATASection(doc->appendElement(item, u"description"),
                                u"a]]>b \u0002 \xD83D\xDE00 \xDC00 line\nbreak");
        auto cat = doc->appendElement(item, u"category");
        cat->setAttribute(u"domain", u"q\"\n<&\u20ac\u000b");
        doc->appendText(cat, u"x");
        doc->appendText(doc->appendElement(item, u"pubDate"), u"Thu, 10 Dec 2026 01:00:00 +0000");
    }
    // The title has "]]>" inside CDATA and characters ISO-8859-1 lacks, so that encoding must
    // split the section.
    std::u16string title = u"5 \u20ac a month \xD83D\xDE00 \u00e9 ]]> end";
    // The same title as UTF-8 bytes, which is how the feedparser script prints it.
    std::string titleUtf8 = "5 \xE2\x82\xAC a month \xF0\x9F\x98\x80 \xC3\xA9 ]]> end";
};

TEST_F(XmlWriterPeersTest, XmllintAcceptsEveryEncodingWeWrite) {
    struct Case {
        const char16_t* declared;
        TXmlCharEncoding outCharSet;
    };
    // Cases with an empty declared string write no declaration, so the UTF-8, UTF-16LE and
    // UTF-16BE settings decide the bytes alone.
    for (Case c : {Case{u"ISO-8859-1", ceISO88591}, Case{u"UTF-8", ceUTF8}, Case{u"", ceUTF8},
                   Case{u"", ceUTF16LE}, Case{u"", ceUTF16BE}}) {
        doc->clear();
        buildHardFeed(c.declared);
        model.setOutCharSet(c.outCharSet);
        std::string path = (dir / "feed.xml").string();
        ASSERT_TRUE(model.saveToSource(path));
        const testsupport::ShellRun r = testsupport::runShell("xmllint --noout " + path);
        EXPECT_EQ(r.status, 0) << c.outCharSet << ": " << r.out;

        TXmlObjModel back;
        ASSERT_TRUE(back.loadFromSource(path)) << c.outCharSet;
        auto cat = back.document()->getElementsByTagName(u"category").item(0);
        // Read back, the attribute must keep the quote, the line feed and the markup characters
        // exactly; only the vertical tab is gone.
        EXPECT_EQ(attributeOf(cat, u"domain"), u"q\"\n<&\u20ac") << c.outCharSet;
        // The first description in document order is the channel's, whose two control characters
        // must have been left out.
        EXPECT_EQ(textOf(back.document()->getElementsByTagName(u"description").item(0)), u"de");
    }
}

TEST_F(XmlWriterPeersTest, FeedparserReadsTheSameText) {
    for (TXmlCharEncoding enc : {ceISO88591, ceUTF8}) {
        doc->clear();
        // Each pass declares the same encoding the model is set to write.
        buildHardFeed(enc == ceISO88591 ? u"ISO-8859-1" : u"UTF-8");
        model.setOutCharSet(enc);
        std::string path = (dir / "feed.xml").string();
        model.saveToSource(path);
        // The script joins feedparser's bozo flag, the channel title, the first entry's title and
        // the first tag's scheme with '|', and writes them as UTF-8 so they compare with
        // titleUtf8.
        const testsupport::ShellRun r = testsupport::runShell(
            "/usr/bin/python3 -c \"import feedparser, sys; d = feedparser.parse(sys.argv[1]); "
            "e = d.entries[0]; sys.stdout.buffer.write((str(d.bozo) + '|' + d.feed.title + "
            "'|' + e.title + '|' + e.tags[0].scheme).encode('utf-8'))\" " +
            path);
        EXPECT_EQ(r.status, 0) << r.out;
        // "False" means feedparser found the file well formed; the escaped ampersand and angle
        // brackets must come back as plain text.
        EXPECT_EQ(r.out, "False|Caf\xC3\xA9 & <friends>|" + titleUtf8 + "|q\"\n<&\xE2\x82\xAC")
            << enc;
    }
}

} // namespace
