// Feeds other programs wrote, opened and saved with no edit: python3-feedparser
// reads every field of the saved file as it read the original, xmllint accepts
// it, and the bytes are the original's but for the spelling of references and
// the XML declaration (see the table).

#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"
#include "xml/XmlDom.h"
#include "xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

std::string replaced(std::string s, const std::vector<std::pair<std::string, std::string>>& edits) {
    for (const auto& [from, to] : edits)
        for (std::size_t at = s.find(from); at != std::string::npos;
             at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    return s;
}

struct Fixture {
    const char* name;
    // What the writer spells another way than the file did: the bytes
    // written are the file's with these replaced.
    std::vector<std::pair<std::string, std::string>> respelled;
};

const Fixture kFixtures[] = {
    {"utf8-two-spaces.xml", {}},
    {"latin1-tabs.xml", {}},
    {"cp1252-four-spaces-crlf.xml", {}},
    {"utf8-one-line.xml", {}},
    // Character references become the characters, attribute values take
    // double quotes, and an empty-element tag loses the space before "/>".
    {"utf8-respelled.xml",
     {{"<?xml version='1.0' encoding='utf-8'?>", "<?xml version=\"1.0\" encoding=\"utf-8\"?>"},
      {"version='2.0'", "version=\"2.0\""},
      {"R&#233;sum&#xE9;s &apos;n&apos;", "R\xC3\xA9sum\xC3\xA9s 'n'"},
      {"Tom&#8217;s &#x1F600;", "Tom\xE2\x80\x99s \xF0\x9F\x98\x80"},
      {"domain='x'>a&#34;b", "domain=\"x\">a\"b"},
      {"type=\"audio/mpeg\" />", "type=\"audio/mpeg\"/>"}}},
};

class XmlFeedFixturesTest : public ::testing::TestWithParam<Fixture> {
protected:
    testsupport::ScratchFolder scratch{"quillo-fixtures"};
    const fs::path dir = scratch.path();
    fs::path source = fs::path(QUILLO_TEST_DATA) / "xml" / "feeds" / GetParam().name;

    std::string fields(const fs::path& feed) {
        const testsupport::ShellRun r =
            testsupport::runShell("/usr/bin/python3 " + std::string(QUILLO_FEEDPARSER_FIELDS) +
                                  " '" + feed.string() + "'");
        EXPECT_EQ(r.status, 0) << r.out;
        return r.out;
    }
};

TEST_P(XmlFeedFixturesTest, OpenAndSaveChangeNothingAReaderSees) {
    TXmlObjModel model;
    ASSERT_TRUE(model.loadFromSource(source.string()));
    const fs::path saved = dir / GetParam().name;
    ASSERT_TRUE(model.saveToSource(saved.string()));

    const testsupport::ShellRun lint =
        testsupport::runShell("xmllint --noout '" + saved.string() + "'");
    EXPECT_EQ(lint.status, 0) << lint.out;
    const std::string before = fields(source);
    EXPECT_NE(before.find("bozo=False"), std::string::npos) << before;
    EXPECT_EQ(fields(saved), before);

    const std::string original = readFile(source);
    const std::string written = readFile(saved);
    EXPECT_EQ(written, replaced(original, GetParam().respelled));

    // Saved again, the file stays as it is.
    TXmlObjModel again;
    ASSERT_TRUE(again.loadFromSource(saved.string()));
    ASSERT_TRUE(again.saveToSource((dir / "again.xml").string()));
    EXPECT_EQ(readFile(dir / "again.xml"), written);
}

// An edit changes its own lines only; a new item is laid out as its
// neighbours are (here by tabs).
TEST(XmlFeedFixturesEditsTest, ANewItemTakesTheLayoutOfTheFile) {
    const fs::path source = fs::path(QUILLO_TEST_DATA) / "xml" / "feeds" / "latin1-tabs.xml";
    TXmlObjModel model;
    ASSERT_TRUE(model.loadFromSource(source.string()));
    const TXmlDocumentPtr& doc = model.document();
    TXmlNodePtr channel = doc->getElementsByTagName(u"channel").item(0);
    TXmlElementPtr item = doc->appendElement(channel, u"item");
    doc->appendCDATASection(doc->appendElement(item, u"title"), u"5 \u20ac \u00e0 la une");
    doc->appendText(doc->appendElement(item, u"link"), u"http://example.org/c");
    doc->appendText(childAt(doc->getElementsByTagName(u"item").item(0), 1), u"!");

    const std::string original = readFile(source);
    std::string expected =
        replaced(original, {{"&lt;/p&gt;</description>", "&lt;/p&gt;!</description>"}});
    expected.insert(expected.find("\t</channel>"),
                    "\t\t<item>\n"
                    "\t\t\t<title><![CDATA[5 ]]>&#8364;<![CDATA[ \xE0 la une]]></title>\n"
                    "\t\t\t<link>http://example.org/c</link>\n"
                    "\t\t</item>\n");
    EXPECT_EQ(xmlBytes(*doc), expected);
}

INSTANTIATE_TEST_SUITE_P(Feeds, XmlFeedFixturesTest, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
