// Local sources and the document type: external subsets relative to the
// document, parameter entities, and what a missing or external piece does.

#include "support/ScratchFolder.h"
#include "xml/XmlParserTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets a scratch folder; dir is its path with a trailing slash so names can be appended,
// and write() returns the full path of the file it stores.
class XmlParserDtdLocalSourcesTest : public testing::Test {
protected:
    testsupport::ScratchFolder scratch{"quillo-dtd"};
    std::string dir = scratch.path().string() + "/";

    std::string write(const std::string& name, const std::string& bytes) {
        return scratch.write(name, bytes);
    }
};

TEST_F(XmlParserDtdLocalSourcesTest, ReadsAFileByPathAndByFileName) {
    std::string path = write("feed.xml", "<?xml version=\"1.0\"?>\r\n<rss><channel/></rss>\r\n");
    for (const std::string& source : {path, "file://" + path, "FILE://" + path}) {
        ParseResult r = parseFile(source);
        EXPECT_TRUE(r.ok) << errorOf(r);
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(r.encoding, ceUTF8);
        EXPECT_EQ(r.events, "?xml[version=\"1.0\"]<rss><channel/></>");
    }
}

TEST_F(XmlParserDtdLocalSourcesTest, NamesTheFileInItsErrorLine) {
    std::string path = write("bad.xml", "<rss>\n<channel>\n");
    ParseResult r = parseFile(path);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(errorOf(r), "File: " + path + ". Line: 3 Col: 1 Error: Unexpected end of file ");
}

TEST_F(XmlParserDtdLocalSourcesTest, ReportsAMissingFileWithTheSourceTextUnchanged) {
    for (const std::string& source : {dir + "nosuch.xml", "file://" + dir + "nosuch.xml", dir}) {
        ParseResult r = parseFile(source);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.opened);
        EXPECT_EQ(errorOf(r), "File " + source + " could not be found");
        EXPECT_EQ(r.events, "");
    }
}

TEST_F(XmlParserDtdLocalSourcesTest,
       ReadsTheExternalSubsetRelativeToTheDocumentWithoutReportingIt) {
    // inner.ent is named relative to the subset in dtd/, so it must be found there. The subset's
    // comment, declarations and sections give no events, and only the internal own is reported.
    // Still, the version default is applied, the subset's byte for eacute comes out as UTF-8, inc
    // from INCLUDE expands, and ign from IGNORE gives nothing.
    write("dtd/rss.dtd", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                         "<!-- not reported -->\n"
                         "<!ENTITY % inner SYSTEM \"inner.ent\">\n%inner;\n"
                         "<!ENTITY eacute \"\xE9\">\n"
                         "<!ATTLIST rss version CDATA \"0.91\">\n"
                         "<![INCLUDE[<!ENTITY inc \"yes\">]]><![IGNORE[<!ENTITY ign \"no\">]]>\n");
    write("dtd/inner.ent", "<!ENTITY copy \"&#169;\">");
    std::string path =
        write("feed.xml", "<!DOCTYPE rss SYSTEM \"dtd/rss.dtd\" [<!ENTITY own \"mine\">]>"
                          "<rss>&eacute;&copy;&own;&inc;&ign;</rss>");
    ParseResult r = parseFile(path);
    EXPECT_EQ(errorOf(r), "");
    EXPECT_EQ(r.events, "DOCTYPE rss '' 'dtd/rss.dtd'{D-ENTITY[<!ENTITY own \"mine\">]}"
                        "<rss version='0.91'>T[\xC3\xA9\xC2\xA9mineyes]</>");
}

TEST_F(XmlParserDtdLocalSourcesTest, BuildsTheWholeDocumentWhenTheExternalSubsetIsMissing) {
    std::string feed = "<?xml version=\"1.0\"?>\n"
                       "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\"\n"
                       "  \"rss-0.91.dtd\">\n"
                       "<rss version=\"0.91\"><channel><title>Caf&eacute;</title>"
                       "<item><title>One</title></item><item><title>Two</title></item>"
                       "</channel></rss>\n";
    std::string path = write("old.xml", feed);
    // The missing rss-0.91.dtd raises no error; eacute is then undefined and gives nothing, so the
    // title reads "Caf" and the rest of the feed is built.
    ParseResult r = parseFile(path);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.errors, std::vector<std::string>());
    EXPECT_EQ(r.events, "?xml[version=\"1.0\"]DOCTYPE rss '-//Netscape Communications//DTD RSS "
                        "0.91//EN' 'rss-0.91.dtd'{}<rss version='0.91'><channel><title>T[Caf]</>"
                        "<item><title>T[One]</></><item><title>T[Two]</></></></>");
}

// A name that is no regular file is a missing piece, never waited on: a FIFO
// that nobody writes to would hold the open of it for ever.
TEST_F(XmlParserDtdLocalSourcesTest, ReadsOnlyRegularFilesAsExternalPieces) {
    ASSERT_EQ(::mkfifo((dir + "fifo.dtd").c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "folder.dtd");
    write("real.ent", "<!ENTITY who 'world'>");
    struct Case {
        std::string subset, text;
    };
    const Case cases[] = {
        {"SYSTEM 'fifo.dtd'", "hello "},
        {"[<!ENTITY % p SYSTEM 'fifo.dtd'> %p;]", "hello "},
        {"SYSTEM 'folder.dtd'", "hello "},
        {"SYSTEM '/dev/zero'", "hello "},
        {"SYSTEM 'fifo.dtd' [<!ENTITY % p SYSTEM 'real.ent'> %p;]", "hello world"},
    };
    // who is declared only in real.ent. Each case must load with "hello " alone, except the last,
    // where a parameter entity names the regular file and "world" appears although the external
    // subset is a FIFO.
    for (const Case& c : cases) {
        std::string path = write("feed.xml", "<!DOCTYPE r " + c.subset + "><r>hello &who;</r>");
        ParseResult r = parseFile(path);
        EXPECT_TRUE(r.ok) << c.subset << ": " << errorOf(r);
        EXPECT_TRUE(r.events.ends_with("<r>T[" + c.text + "]</>")) << c.subset << ": " << r.events;
    }
    // Opened directly as the document, the FIFO is reported as not found instead of blocking.
    ParseResult fifo = parseFile(dir + "fifo.dtd");
    EXPECT_FALSE(fifo.opened);
    EXPECT_EQ(errorOf(fifo), "File " + dir + "fifo.dtd could not be found");
}

// A document read from memory has no place of its own; the directory the
// program runs in is none.
TEST_F(XmlParserDtdLocalSourcesTest, ReadsNoRelativeDtdForADocumentInMemory) {
    write("rss.dtd", "<!ENTITY who 'world'>");
    // The working directory is switched to the scratch folder and restored right after the two
    // parses, before any check, so later tests run where they began.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ParseResult relative = parseText("<!DOCTYPE r SYSTEM 'rss.dtd'><r>hello &who;</r>");
    ParseResult absolute = parseText("<!DOCTYPE r SYSTEM '" + dir + "rss.dtd'><r>hello &who;</r>");
    std::filesystem::current_path(before);
    EXPECT_TRUE(relative.ok) << errorOf(relative);
    EXPECT_TRUE(relative.events.ends_with("<r>T[hello ]</>")) << relative.events;
    EXPECT_TRUE(absolute.events.ends_with("<r>T[hello world]</>")) << absolute.events;
}

TEST_F(XmlParserDtdLocalSourcesTest, LeavesEveryExternalPieceUnreadWhenAskedTo) {
    write("rss.dtd", "<!ENTITY eacute \"\xE9\">\n<!ATTLIST rss version CDATA \"0.91\">\n");
    std::string path = write("feed.xml", "<!DOCTYPE rss SYSTEM \"rss.dtd\" ["
                                         "<!ENTITY % more SYSTEM \"http://127.0.0.1:9/more.ent\">"
                                         "%more;<!ENTITY own \"mine\">]>"
                                         "<rss>Caf&eacute; &own;</rss>");
    TXmlReaderSettings settings;
    // With readExternalDtd off, neither rss.dtd nor the http piece is read, so eacute gives
    // nothing and rss gets no version default. Both internal declarations are still reported.
    settings.readExternalDtd = false;
    ParseResult r = parseFile(path, settings);
    EXPECT_TRUE(r.ok) << errorOf(r);
    EXPECT_EQ(r.events, "DOCTYPE rss '' 'rss.dtd'{D-ENTITY[<!ENTITY % more SYSTEM "
                        "\"http://127.0.0.1:9/more.ent\">]D-ENTITY[<!ENTITY own \"mine\">]}"
                        "<rss>T[Caf mine]</>");
}

TEST_F(XmlParserDtdLocalSourcesTest, DoesNotFetchExternalGeneralEntities) {
    write("secret.txt", "top secret");
    // s is an external parsed entity and u an unparsed one; each expands to nothing in both
    // attribute and content, so the text of secret.txt never appears.
    std::string path = write("feed.xml", "<!DOCTYPE a [<!ENTITY s SYSTEM \"secret.txt\">"
                                         "<!ENTITY u SYSTEM \"x.gif\" NDATA gif>]>"
                                         "<a t='[&s;]'>[&s;&u;]</a>");
    ParseResult r = parseFile(path);
    EXPECT_EQ(errorOf(r), "");
    EXPECT_EQ(r.events, "DOCTYPE a '' ''{D-ENTITY[<!ENTITY s SYSTEM \"secret.txt\">]"
                        "D-ENTITY[<!ENTITY u SYSTEM \"x.gif\" NDATA gif>]}<a t='[]'>T[[]]</>");
}

TEST_F(XmlParserDtdLocalSourcesTest, KeepsExternalParameterEntitiesOutOfEntityValues) {
    write("secret.txt", "top secret");
    // %s; inside an entity value is left empty, so leak expands to "[]".
    std::string path = write("feed.xml", "<!DOCTYPE a [<!ENTITY % s SYSTEM \"secret.txt\">"
                                         "<!ENTITY leak \"[%s;]\">]><a>&leak;</a>");
    ParseResult r = parseFile(path);
    EXPECT_EQ(errorOf(r), "");
    EXPECT_TRUE(r.events.ends_with("<a>T[[]]</>")) << r.events;
}

TEST_F(XmlParserDtdLocalSourcesTest, NamesTheExternalSubsetInAnErrorFoundThere) {
    write("bad.dtd", "<!ENTITY ok 'x'>\n<!ENTITY bad 'a&#X41;'>");
    std::string path = write("feed.xml", "<!DOCTYPE a SYSTEM 'bad.dtd'><a/>");
    EXPECT_EQ(errorOf(parseFile(path)),
              "File: " + dir +
                  "bad.dtd. Line: 2 Col: 18 Error: Illegal character in reference: X (88)");
}

TEST(XmlParserDtdInternalSubsetTest, ReportsEachDeclarationCommentAndInstructionAsWritten) {
    // Events keep source order: the comment and the instruction appear among the declarations, and
    // the declaration that %p; brings in is reported after the entity declaring it, then used by
    // the content.
    ParseResult r = parseText("<!DOCTYPE a [\n"
                              "  <!ELEMENT a (#PCDATA|b)*>\n"
                              "  <!ATTLIST a id ID #IMPLIED>\n"
                              "  <!-- note -->\n"
                              "  <?pi x?>\n"
                              "  <!NOTATION gif SYSTEM \"image/gif\">\n"
                              "  <!ENTITY % p \"<!ENTITY fromPe 'pe'>\">\n"
                              "  %p;\n"
                              "]>\n<a>&fromPe;</a>");
    EXPECT_EQ(errorOf(r), "");
    EXPECT_EQ(r.events, "DOCTYPE a '' ''{D-ELEMENT[<!ELEMENT a (#PCDATA|b)*>]"
                        "D-ATTLIST[<!ATTLIST a id ID #IMPLIED>]!--[ note ]?pi[x]"
                        "D-NOTATION[<!NOTATION gif SYSTEM \"image/gif\">]"
                        "D-ENTITY[<!ENTITY % p \"<!ENTITY fromPe 'pe'>\">]"
                        "D-ENTITY[<!ENTITY fromPe 'pe'>]}<a>T[pe]</>");
}

} // namespace
