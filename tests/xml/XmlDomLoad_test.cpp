// Loads: what a load leaves in the document and the error list, OutCharSet,
// and round trips through the writer.

#include "support/ScratchFolder.h"
#include "xml/XmlDom.h"
#include "xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh model with default settings and its own scratch folder. The helpers write
// input files, load from memory, and save the document and read back the bytes it wrote.
class XmlDomLoadTest : public ::testing::Test {
protected:
    TXmlObjModel model;
    testsupport::ScratchFolder scratch{"quillo-load"};
    // Members are initialized in declaration order, so dir must stay below scratch; moved above
    // it, it would call path() on a folder not yet made.
    const fs::path dir = scratch.path();

    // Writes in binary mode so CR LF and NUL bytes reach the file unchanged. The temporary stream
    // closes at the end of the statement, so the file is complete before its path is returned.
    std::string file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    // Passes pointer and size, not a C string, so the embedded NULs of the UTF-16 inputs are
    // loaded too.
    bool memory(const std::string& bytes) {
        return model.loadFromMemory(bytes.data(), bytes.size());
    }
    TXmlDocumentPtr doc() { return model.document(); }
    // Reads back in binary mode so the test sees the exact line ends and signature bytes the
    // writer produced.
    std::string saved(const std::string& name) {
        model.saveToSource((dir / name).string());
        std::ifstream in(dir / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Checks the settings a new model starts with, and that its document is empty before any load.
TEST_F(XmlDomLoadTest, ProgramSettingsAreTheDefaults) {
    EXPECT_EQ(model.BufferSize(), 8192u);
    EXPECT_TRUE(model.NormalizeData());
    EXPECT_TRUE(model.IgnoreCase());
    EXPECT_EQ(model.IdAttribute(), u"id");
    EXPECT_FALSE(model.RaiseErrors());
    EXPECT_TRUE(model.FormattedOutput());
    EXPECT_EQ(model.LineBreakMode(), lbmLF);
    EXPECT_FALSE(model.LineBreakCharReplace());
    EXPECT_EQ(model.OutCharSet(), ceISO88591);
    EXPECT_FALSE(model.WriteUTF8Signature());
    EXPECT_FALSE(doc()->hasChildNodes());
}

// Nine good items come first, then a tenth with the attribute a given twice. The load fails with
// one error, but the nine items and their text stay in the tree.
TEST_F(XmlDomLoadTest, AParseErrorKeepsWhatWasBuiltBeforeIt) {
    std::string feed = "<rss><channel>";
    for (int i = 0; i < 9; ++i)
        feed += "<item>" + std::to_string(i) + "</item>";
    feed += "<item a='1' a='2'></item></channel></rss>";
    EXPECT_FALSE(memory(feed));
    ASSERT_EQ(model.errorList().size(), 1u);
    // The tenth item is not among them, so the count is exactly 9, and the last of them reads "8".
    TXmlNodeList items = doc()->getElementsByTagName(u"item");
    EXPECT_EQ(items.length(), 9);
    EXPECT_EQ(textOf(items.item(8)), u"8");
    EXPECT_EQ(doc()->documentElement()->firstChild()->nodeName(), u"channel");

    // The next load starts afresh.
    EXPECT_TRUE(memory("<a/>"));
    // A successful load clears both the error list and the old tree: one child remains.
    EXPECT_TRUE(model.errorList().empty());
    EXPECT_EQ(doc()->childNodes().length(), 1);
}

// Sets OutCharSet to UTF-16LE after the first load so the test can show a failed file load leaves
// it alone while clearing the tree.
TEST_F(XmlDomLoadTest, AMissingSourceEmptiesTheDocumentAndKeepsOutCharSet) {
    ASSERT_TRUE(memory("<a><b/></a>"));
    model.setOutCharSet(ceUTF16LE);
    std::string missing = (dir / "nope.xml").string();
    EXPECT_FALSE(model.loadFromSource(missing));
    EXPECT_FALSE(doc()->hasChildNodes());
    ASSERT_EQ(model.errorList().size(), 1u);
    // The expected message widens each byte of the path to one char16_t, which matches only for
    // ASCII paths.
    EXPECT_EQ(model.errorList()[0],
              u"File " + std::u16string(missing.begin(), missing.end()) + u" could not be found");
    EXPECT_EQ(model.OutCharSet(), ceUTF16LE);
}

// Each case pairs input bytes with the encoding a file load should report: UTF-8 with no
// declaration, the declared ISO-8859-1, the UTF-8 signature, and the two UTF-16 byte-order marks.
TEST_F(XmlDomLoadTest, OutCharSetFollowsLoadFromSourceOnly) {
    struct Case {
        std::string bytes;
        TXmlCharEncoding expected;
    };
    std::vector<Case> cases = {
        {"<a>x</a>", ceUTF8},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", ceISO88591},
        {"\xEF\xBB\xBF<a/>", ceUTF8},
        {std::string("\xFF\xFE<\0a\0/\0>\0", 10), ceUTF16LE},
        {std::string("\xFE\xFF\0<\0a\0/\0>", 10), ceUTF16BE},
    };
    for (const auto& c : cases) {
        // Reset before each load so a correct value cannot be left over from the case before.
        model.setOutCharSet(ceUnknown);
        EXPECT_TRUE(model.loadFromSource(file("f.xml", c.bytes)));
        EXPECT_EQ(model.OutCharSet(), c.expected);
        EXPECT_TRUE(model.loadFromSource("file://" + (dir / "f.xml").string()));
        EXPECT_EQ(model.OutCharSet(), c.expected);
        // A memory load must not touch OutCharSet, so ceUnknown has to survive it.
        model.setOutCharSet(ceUnknown);
        EXPECT_TRUE(memory(c.bytes));
        EXPECT_EQ(model.OutCharSet(), ceUnknown);
    }
}

// A UTF-8 file without a declaration is saved with the same bytes plus one closing "\n", and with
// no signature, since WriteUTF8Signature is off by default.
TEST_F(XmlDomLoadTest, AUtf8FileWithoutDeclarationIsWrittenBackInUtf8WithoutSignature) {
    model.loadFromSource(file("in.xml", "<r><e><![CDATA[caf\xC3\xA9]]></e></r>"));
    EXPECT_EQ(saved("out.xml"), "<r><e><![CDATA[caf\xC3\xA9]]></e></r>\n");
}

// With RaiseErrors on, the unterminated "<a>" must throw; ADD_FAILURE catches a load that returns
// instead. A later valid load must not throw.
TEST_F(XmlDomLoadTest, RaiseErrorsThrowsTheFirstLine) {
    model.setRaiseErrors(true);
    try {
        memory("<a>");
        ADD_FAILURE();
    } catch (const EXmlLoadError& e) {
        EXPECT_NE(std::string(e.what()).find("Unexpected end of file"), std::string::npos);
    }
    EXPECT_NO_THROW(memory("<a/>"));
}

// The space between rss and channel does not become a child, so channel is rss's first child.
TEST_F(XmlDomLoadTest, TheReaderFeedsTheLookupsThePartsRelyOn) {
    ASSERT_TRUE(memory("<rss version=\"2.0\"> <channel><Item><title>  Hello\n     world  </title>"
                       "<link/><author>me</author></Item></channel>"
                       "<channel><item><title>second</title></item></channel></rss>"));
    auto rss = doc()->documentElement();
    EXPECT_EQ(rss->firstChild()->nodeName(), u"channel");
    auto channel = doc()->getElementsByTagName(u"channel").item(0);
    // IgnoreCase is on by default, so selectNodesOf finds "Item". getElementsByTagName on the
    // document is exact, so it finds only the lowercase item in the second channel.
    EXPECT_EQ(selectNodesOf(channel, u"item").length(), 1);
    TXmlNodeList items = doc()->getElementsByTagName(u"item");
    ASSERT_EQ(items.length(), 1);
    EXPECT_EQ(textOf(firstChildOf(items.item(0))), u"second");
    auto first = selectNodesOf(channel, u"item").item(0);
    // NormalizeData is on, yet the title's leading, trailing and inner spaces and its newline come
    // back exactly as read.
    EXPECT_EQ(textOf(firstChildOf(first)), u"  Hello\n     world  ");
    EXPECT_EQ(textOf(childAt(first, 2)), u"me");
    // The second item has only a title, so childAt index 2 gives no node and textOf gives "".
    EXPECT_EQ(textOf(childAt(items.item(0), 2)), u"");
}

// Text the writer had to split or reference reads back the same, through
// other readers and through this one.
TEST_F(XmlDomLoadTest, NonBmpTextRoundTrips) {
    // Puts a surrogate pair and a euro sign in element text, an attribute value and a CDATA
    // section. ISO-8859-1 can hold neither of them.
    auto r = doc()->appendElement(doc(), u"r");
    doc()->appendText(doc()->appendElement(r, u"t"), u"smile \xD83D\xDE00 \u20ac");
    r->setAttribute(u"a", u"\xD83D\xDE00");
    doc()->appendCDATASection(doc()->appendElement(r, u"c"), u"\xD83D\xDE00");
    for (TXmlCharEncoding enc : {ceISO88591, ceUTF8, ceUTF16LE, ceUTF16BE}) {
        model.setOutCharSet(enc);
        std::string bytes = xmlBytes(*doc());
        // Each encoding is read back by a separate model, so nothing but the bytes carries over.
        TXmlObjModel back;
        ASSERT_TRUE(back.loadFromMemory(bytes.data(), bytes.size())) << enc;
        auto br = back.document()->documentElement();
        EXPECT_EQ(textOf(childAt(br, 0)), u"smile \xD83D\xDE00 \u20ac") << enc;
        EXPECT_EQ(attributeOf(br, u"a"), u"\xD83D\xDE00") << enc;
        EXPECT_EQ(textOf(childAt(br, 1)), u"\xD83D\xDE00") << enc;
    }
}

// A section holding what ISO-8859-1 cannot hold, or "]]>", is written in
// pieces; reading them back gives the one section again, so that every
// edit-and-save of a feed leaves its text as it was.
TEST_F(XmlDomLoadTest, ASplitCDataSectionReadsBackAsOneSection) {
    const std::u16string values[] = {
        u"5 \u20ac a month",
        u"\xD83D\xDE00",
        u"  \u20ac ",
        u"a]]>b",
        u"]]]>x\u20ac]]>",
        u"\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439   \u043c\u0438\u0440  "
        u"\u2014 caf\u00e9   \u20ac\u20ac 5   \xD83D\xDE00",
    };
    // ISO-8859-1 output makes the writer split any section holding the euro, a pair or Cyrillic,
    // as well as any holding "]]>".
    model.setOutCharSet(ceISO88591);
    for (const std::u16string& value : values) {
        doc()->clear();
        // The declaration tells the reader to decode the bytes as ISO-8859-1, so they read back
        // the same way they were written.
        doc()->appendChild(
            doc()->createProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"ISO-8859-1\""));
        auto r = doc()->appendElement(doc(), u"r");
        doc()->appendCDATASection(doc()->appendElement(r, u"c"), value);
        doc()->appendText(doc()->appendElement(r, u"t"), u"after");
        std::string bytes = xmlBytes(*doc());
        // A "<![CDATA[" that comes after the first "]]>" shows the value was written as at least
        // two sections. For "a]]>b", one section could not hold it.
        ASSERT_NE(bytes.find("<![CDATA[", bytes.find("]]>")), std::string::npos) << bytes;

        TXmlObjModel back;
        ASSERT_TRUE(back.loadFromMemory(bytes.data(), bytes.size())) << bytes;
        auto c = firstChildOf(back.document()->documentElement());
        // Reading back must give one CDATA child with the whole value, leave the following t
        // element alone, and write the same bytes a second time.
        ASSERT_EQ(c->childNodes().length(), 1) << bytes;
        EXPECT_EQ(c->firstChild()->nodeType(), CDATA_SECTION_NODE) << bytes;
        EXPECT_EQ(textOf(c), value) << bytes;
        EXPECT_EQ(textOf(nextSiblingOf(c)), u"after");
        EXPECT_EQ(xmlBytes(*back.document()), bytes);
    }
}

// Only references between two CDATA delimiters join the sections (how the
// writer splits one); other text stays apart, each piece exactly as read.
TEST_F(XmlDomLoadTest, CharacterDataJoinsOnlyTheSectionItTouches) {
    // children and first give the node count and the kind of the first child of d after the load;
    // text is the whole text of d.
    struct Case {
        const char* input;
        long children;
        TXmlNodeType first;
        std::u16string text;
    };
    // "5 ]]>&#8364;<![CDATA[ a" joins into a single section, because the reference sits between
    // two delimiters. "a]]> &#8364;" keeps two children, because no section follows the reference.
    // An empty comment between sections also keeps them apart.
    const Case cases[] = {
        {"<d>Some text <![CDATA[<b>x</b>]]> more</d>", 3, TEXT_NODE, u"Some text <b>x</b> more"},
        {"<d>a\n<![CDATA[b]]>\t<![CDATA[c]]></d>", 3, TEXT_NODE, u"a\nbc"},
        {"<d>a  b<![CDATA[  c]]>&amp;d</d>", 3, TEXT_NODE, u"a  b  c&d"},
        {"<d>Some text<![CDATA[<b>x</b>]]>more</d>", 3, TEXT_NODE, u"Some text<b>x</b>more"},
        {"<d><![CDATA[5 ]]>&#8364;<![CDATA[ a]]></d>", 1, CDATA_SECTION_NODE, u"5 \u20AC a"},
        {"<d><![CDATA[5 ]]>&#8364;<![CDATA[]]></d>", 1, CDATA_SECTION_NODE, u"5 \u20AC"},
        {"<d><![CDATA[a]]> &#8364;</d>", 2, CDATA_SECTION_NODE, u"a \u20AC"},
        {"<d><![CDATA[a]]>&#8364;</d>", 2, CDATA_SECTION_NODE, u"a\u20AC"},
        {"<d><![CDATA[a]]>&quot;&quot;</d>", 2, CDATA_SECTION_NODE, u"a\"\""},
        {"<d><![CDATA[a]]><!----><![CDATA[b]]></d>", 3, CDATA_SECTION_NODE, u"ab"},
        {"<d><e>a</e><![CDATA[b]]></d>", 2, ELEMENT_NODE, u"a b"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(memory(c.input)) << c.input;
        auto d = doc()->documentElement();
        EXPECT_EQ(d->childNodes().length(), c.children) << c.input;
        EXPECT_EQ(d->firstChild()->nodeType(), c.first) << c.input;
        EXPECT_EQ(textOf(d), c.text) << c.input;
        // Written and read again, the text stays the same.
        ASSERT_TRUE(memory(xmlBytes(*doc()))) << c.input;
        EXPECT_EQ(textOf(doc()->documentElement()), c.text) << c.input;
    }
}

// The ISO-8859-1 feed mixes CR LF line ends, a character reference in text and one in an
// attribute, escaped markup and a CDATA section.
TEST_F(XmlDomLoadTest, ALoadedDocumentIsWrittenAsItWasRead) {
    std::string feed = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                       "<!--top-->\r\n"
                       "<rss version=\"2.0\">\r\n"
                       "  <channel>\r\n"
                       "    <title>caf&#233; &amp; &lt;b&gt;</title>\r\n"
                       "    <item>\r\n"
                       "      <title><![CDATA[D\xE9j\xE0 vu]]>\r\n"
                       "      </title>\r\n"
                       "      <category domain=\"a&#34;b\">x</category>\r\n"
                       "    </item>\r\n"
                       "  </channel>\r\n"
                       "</rss>";
    // The file's CR LF line ends stay; the headline's end tag follows its
    // section, as its reader sees the text.
    std::string expected = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                           "<!--top-->\r\n"
                           "<rss version=\"2.0\">\r\n"
                           "  <channel>\r\n"
                           "    <title>caf\xE9 &amp; &lt;b&gt;</title>\r\n"
                           "    <item>\r\n"
                           "      <title><![CDATA[D\xE9j\xE0 vu]]></title>\r\n"
                           "      <category domain=\"a&#34;b\">x</category>\r\n"
                           "    </item>\r\n"
                           "  </channel>\r\n"
                           "</rss>\r\n";
    ASSERT_TRUE(model.loadFromSource(file("feed.xml", feed)));
    EXPECT_EQ(saved("out.xml"), expected);
    // Loading the saved file and saving it again must give the same bytes, so repeated saves do
    // not drift.
    ASSERT_TRUE(model.loadFromSource((dir / "out.xml").string()));
    EXPECT_EQ(saved("again.xml"), expected);
}

} // namespace
