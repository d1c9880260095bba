// Odd and hostile documents: every file the engine writes reads back, in the
// encodings feeds are written in, and no document can make a load run away
// (nesting, external fetches, long declarations).

#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"
#include "xml/XmlDom.h"
#include "xml/XmlParserTestSupport.h"
#include "xml/XmlRoundTrip.h"
#include "xml/XmlWriter.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each test its own scratch folder; write() stores the bytes under a name there and returns
// the path the test then loads from.
class XmlHostileInputFilesTest : public ::testing::Test {
protected:
    testsupport::ScratchFolder scratch{"quillo-hostile"};
    const fs::path dir = scratch.path();
    std::string write(const std::string& name, const std::string& bytes) {
        return scratch.write(name, bytes);
    }
};

// Returns the bytes the writer produces for the model's current document; the expectations below
// show they end with one newline.
std::string saved(TXmlObjModel& model) {
    return xmlBytes(*model.document());
}

TEST(XmlHostileInputRoundTripTest, TextAndAttributesHoldingTheCdataEndReadBack) {
    // Each case must load, and roundtrip::fault must return empty text for it, the sign that the
    // written copy reads back without fault.
    const std::string cases[] = {
        "<rss><channel><title>News ]]&gt; more</title></channel></rss>",
        "<rss><channel><link a=\"x]]>y\">]]]]]&gt;]&gt;</link></channel></rss>",
        "<r><![CDATA[a]]]]><![CDATA[>b]]>]]&gt;</r>",
        // A carriage return in a section leaves it for its reference.
        "<!DOCTYPE r [<!ENTITY e \"<![CDATA[a&#13;b]]>\">]><r xml:space=\"preserve\">&e;</r>",
    };
    for (const std::string& doc : cases) {
        TXmlObjModel model;
        ASSERT_TRUE(model.loadFromMemory(doc.data(), doc.size())) << doc;
        EXPECT_EQ(roundtrip::fault(doc.data(), doc.size()), "") << doc;
    }
    // The attribute value "]]>" is written with its ">" as "&gt;", and text that already holds
    // "]]&gt;" keeps that spelling.
    TXmlObjModel model;
    std::string doc = "<r a=\"]]>\">News ]]&gt; more</r>";
    ASSERT_TRUE(model.loadFromMemory(doc.data(), doc.size()));
    EXPECT_EQ(saved(model), "<r a=\"]]&gt;\">News ]]&gt; more</r>\n");
}

TEST(XmlHostileInputRoundTripTest, TheEncoderStaysInsideItsChunkWhateverWhereAPairStarts) {
    // ASCII, then three-byte characters, then a surrogate pair: among these
    // the pair starts on the last code unit of an encoder chunk whose room
    // is a multiple of three (4 ASCII and 1363 others do it).
    for (std::size_t ascii = 0; ascii < 9; ++ascii)
        for (std::size_t wide = 1300; wide < 1420; ++wide) {
            // The loops run ascii over 0 to 8 and wide over 1300 to 1419, so the case the comment
            // names (4 and 1363) is tested along with its neighbours on every side. Each ideograph
            // is expected as three UTF-8 bytes and the pair as four.
            std::u16string text(ascii, u'a');
            text.append(wide, u'\u4e00');
            text += u"\xD83D\xDE00";
            std::string expected(ascii, 'a');
            for (std::size_t i = 0; i < wide; ++i)
                expected += "\xE4\xB8\x80";
            expected += "\xF0\x9F\x98\x80";
            // ASSERT stops at the first mismatch and names both counts.
            ASSERT_EQ(encodeXmlText(text, ceUTF8, false), expected) << ascii << " " << wide;
        }
}

TEST(XmlHostileInputRoundTripTest, FuzzInputsThatLoadWriteBackToTheSameTree) {
    fs::path dir = fs::path(QUILLO_TEST_DATA) / "xml" / "fuzz";
    // Each file in the folder is passed to roundtrip::fault, which must return empty text; a
    // failing file is named by its path.
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(roundtrip::fault(bytes.data(), bytes.size()), "") << entry.path();
    }
}

TEST(XmlHostileInputRoundTripTest, PreservedContentGetsNoLayoutAndSavesToTheSameBytes) {
    // p and q keep their whitespace, and d inside q switches back to default, yet nothing gets
    // layout, since the source has none.
    std::string doc = "<r><p xml:space=\"preserve\"> a <b>x</b>\n <c/> </p>"
                      "<q xml:space=\"preserve\"><d xml:space=\"default\"><e/></d></q></r>";
    TXmlObjModel first;
    ASSERT_TRUE(first.loadFromMemory(doc.data(), doc.size()));
    std::string once = saved(first);
    // Read without layout, it is written without any.
    EXPECT_EQ(once, doc + "\n");
    // Loading the written bytes and writing them again gives the same bytes, so a second save
    // changes nothing.
    TXmlObjModel second;
    ASSERT_TRUE(second.loadFromMemory(once.data(), once.size()));
    EXPECT_EQ(saved(second), once);
}

TEST(XmlHostileInputRoundTripTest, AttributeDefaultsNeverRepeatAGivenNameInAnotherCase) {
    // ATTLIST declares ID, id and Kind. The first item gives id, so it takes neither ID nor id and
    // only gains Kind. The second item gives none of them, so it gains ID='0' but not id='9',
    // whose name differs from ID only in case.
    std::string doc = "<!DOCTYPE rss [<!ATTLIST item ID CDATA \"0\" id CDATA \"9\" Kind CDATA "
                      "\"k\">]><rss><item id=\"1\"/><item/></rss>";
    ParseResult r = parseText(doc);
    EXPECT_EQ(errorOf(r), "");
    EXPECT_NE(r.events.find("<item id='1' Kind='k'/><item ID='0' Kind='k'/>"), std::string::npos)
        << r.events;
    EXPECT_EQ(roundtrip::fault(doc.data(), doc.size()), "");
}

TEST(XmlHostileInputRoundTripTest, DeclarationsAParameterEntityOpensOrClosesAreRefused) {
    struct Case {
        std::string doc, error;
    };
    const std::string refused = "Markup declaration not contained in one entity";
    // The first refused case has an entity that opens a declaration which ends outside it; the
    // second has one that closes a declaration opened outside it.
    const Case cases[] = {
        {"<!DOCTYPE r [<!ENTITY % open \"<!ENTITY e 'x'\"> %open; >]><r>&e;</r>", refused},
        {"<!DOCTYPE r [<!ENTITY % close \"'x'>\"> <!ENTITY e %close; ]><r>&e;</r>", refused},
        // Inside one declaration, or holding whole ones, it reads back.
        {"<!DOCTYPE r [<!ENTITY % t \"CDATA\"> <!ATTLIST r a %t; 'v'>]><r/>", ""},
        {"<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]><r>&e;</r>", ""},
    };
    for (const Case& c : cases) {
        ParseResult r = parseText(c.doc);
        std::string e = errorOf(r);
        // Drops everything up to and including " Error: " (8 characters), so only the message is
        // compared; an empty error stays empty.
        EXPECT_EQ(e.substr(e.empty() ? 0 : e.find(" Error: ") + 8), c.error) << c.doc;
        EXPECT_EQ(roundtrip::fault(c.doc.data(), c.doc.size()), "") << c.doc;
    }
}

TEST(XmlHostileInputNestingTest, ElementsDeeperThanTheLimitFailTheLoad) {
    // nested(n) gives n opening tags of 3 characters each, then n closing tags.
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<e>";
        for (int i = 0; i < depth; ++i)
            s += "</e>";
        return s;
    };
    TXmlObjModel model;
    std::string ok = nested(1024);
    EXPECT_TRUE(model.loadFromMemory(ok.data(), ok.size()));
    EXPECT_EQ(roundtrip::fault(ok.data(), ok.size()), "");
    // Both depths fail with one error at column 3074. The first 1024 "<e>" tags fill columns 1 to
    // 3072, so the 1025th starts at 3073 and its name at 3074. The 200000-deep document stops at
    // the same place instead of being read to its end.
    for (int depth : {1025, 200000}) {
        std::string deep = nested(depth);
        EXPECT_FALSE(model.loadFromMemory(deep.data(), deep.size()));
        ASSERT_EQ(model.errorList().size(), 1u);
        EXPECT_EQ(encodeXmlText(model.errorList()[0], ceUTF8, false),
                  "File: . Line: 1 Col: 3074 Error: Elements nested too deeply");
    }
    // Offset 1024*3 is just after the 1024th opening tag, so the inserted empty-element tag sits
    // at level 1025 and fails like an open one.
    std::string empty = nested(1024);
    empty.insert(1024 * 3, "<e/>");
    EXPECT_FALSE(model.loadFromMemory(empty.data(), empty.size()));
}

TEST(XmlHostileInputQuadraticTest, HugeDeclarationsAndTagsLoadWithTheirDefaults) {
    // An ATTLIST with 150,000 definitions.
    std::string many = "<!DOCTYPE r [<!ATTLIST r";
    for (int i = 0; i < 150000; ++i)
        many += " a" + std::to_string(i) + " CDATA #IMPLIED";
    // Only the last definition has a default, so the root gains last='x' only if all 150,000
    // definitions before it are parsed.
    many += " last CDATA 'x'>]><r/>";
    TXmlObjModel model;
    ASSERT_TRUE(model.loadFromMemory(many.data(), many.size()));
    EXPECT_EQ(attributeOf(model.document()->documentElement(), u"last"), u"x");

    // 20,000 defaults applied to elements with 10,000 attributes.
    std::string wide = "<!DOCTYPE r [<!ATTLIST e";
    for (int i = 0; i < 20000; ++i)
        wide += " d" + std::to_string(i) + " CDATA 'v'";
    wide += ">]><r>";
    // The tag gives D0, D2, ... D19998, the even names in upper case. Added to the 10,000 odd
    // defaults, that makes 20,000 attributes. d2 keeps the given 'g' and d3 takes the default 'v'.
    std::string tag = "<e";
    for (int i = 0; i < 10000; ++i)
        tag += " D" + std::to_string(2 * i) + "='g'";
    tag += "/>";
    for (int i = 0; i < 3; ++i)
        wide += tag;
    wide += "</r>";
    ASSERT_TRUE(model.loadFromMemory(wide.data(), wide.size()));
    // All three elements get the same defaults; only the first is checked.
    auto e = asElement(firstChildOf(model.document()->documentElement()));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->attributes()->length(), 20000);
    EXPECT_EQ(e->getAttribute(u"d2"), u"g");
    EXPECT_EQ(e->getAttribute(u"d3"), u"v");

    // A 3 MB first comment full of quotes.
    std::string quotes = "<!--" + std::string(3000000, '"') + "--><r/>";
    EXPECT_TRUE(model.loadFromMemory(quotes.data(), quotes.size()));
}

// Feeds in the sets people write them in: load, edit a text, save, and
// xmllint reads back the same text.
TEST_F(XmlHostileInputFilesTest, FeedsInDeclaredSetsAreReadAndWrittenFaithfully) {
    // Each case writes the title both as text and in a CDATA section. Both are then set to edited,
    // saved over the same file, and read back by xmllint and by the engine.
    struct Case {
        const char* encoding;
        std::string title;    // bytes in the set
        std::string expected; // the same as UTF-8
        // In the windows-1252 case this holds U+4E00, which that set has no byte for, yet xmllint
        // must still read the file back as editedUtf8.
        std::u16string edited;
        std::string editedUtf8;
    };
    const Case cases[] = {
        {"windows-1252", "caf\xE9 \x80 \x93ok\x94",
         "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cok\xE2\x80\x9D", u"caf\u00e9 \u20ac \u4e00",
         "caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\x80"},
        {"ISO-8859-15", "\xA4 \xBD", "\xE2\x82\xAC \xC5\x93", u"\u20ac \u0153 \u00a4",
         "\xE2\x82\xAC \xC5\x93 \xC2\xA4"},
        {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
         u"\u041c\u0438\u0440 \u00e9", "\xD0\x9C\xD0\xB8\xD1\x80 \xC3\xA9"},
        {"Shift_JIS", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65e5\u672c \\ \u00e9",
         "\xE6\x97\xA5\xE6\x9C\xAC \\ \xC3\xA9"},
    };
    for (const Case& c : cases) {
        std::string path = write("feed.xml", std::string("<?xml version=\"1.0\" encoding=\"") +
                                                 c.encoding + "\"?>\n<rss><channel><title>" +
                                                 c.title + "</title><description><![CDATA[" +
                                                 c.title + "]]></description></channel></rss>");
        TXmlObjModel model;
        ASSERT_TRUE(model.loadFromSource(path)) << c.encoding;
        auto title = model.document()->getElementsByTagName(u"title").item(0);
        EXPECT_EQ(encodeXmlText(textOf(title), ceUTF8, false), c.expected) << c.encoding;
        title->firstChild()->setNodeValue(c.edited);
        auto description = model.document()->getElementsByTagName(u"description").item(0);
        description->firstChild()->setNodeValue(c.edited);
        ASSERT_TRUE(model.saveToSource(path));
        // xmllint --noout prints nothing for a well-formed file, so any output is a diagnostic.
        std::string lint = testsupport::runShell("xmllint --noout " + path).out;
        EXPECT_EQ(lint, "") << c.encoding;
        for (const char* element : {"title", "description"}) {
            // normalize-space trims the text; the expected value adds the newline xmllint ends its
            // output with.
            std::string read =
                testsupport::runShell("xmllint --xpath 'normalize-space(/rss/channel/" +
                                      std::string(element) + ")' " + path)
                    .out;
            EXPECT_EQ(read, c.editedUtf8 + "\n") << c.encoding << " " << element;
        }
        TXmlObjModel back;
        ASSERT_TRUE(back.loadFromSource(path)) << c.encoding;
        // The engine reads the saved CDATA back as exactly the edited UTF-16 text.
        EXPECT_EQ(textOf(back.document()->getElementsByTagName(u"description").item(0)), c.edited);
    }
}

TEST_F(XmlHostileInputFilesTest, AfterAUtf16FeedTheTemplateIsWrittenAsItsDeclarationSays) {
    // The ten bytes are the UTF-16LE byte-order mark followed by "<r/>" in two-byte units; the
    // length is passed because the string holds zero bytes.
    std::string path = write("u.xml", std::string("\xFF\xFE<\0r\0/\0>\0", 10));
    TXmlObjModel model;
    ASSERT_TRUE(model.loadFromSource(path));
    ASSERT_EQ(model.OutCharSet(), ceUTF16LE);
    // The same model then loads a template that declares ISO-8859-1. The save must follow that
    // declaration and keep the single byte in t, not the UTF-16LE set of the earlier load.
    std::string templ = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><t>\xE9</t></rss>";
    ASSERT_TRUE(model.loadFromMemory(templ.data(), templ.size()));
    EXPECT_EQ(
        saved(model),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<rss><t>\xE9</t></rss>\n");
}

TEST_F(XmlHostileInputFilesTest, ExternalPiecesPastTheCountAreLeftUnread) {
    std::string subset;
    // Seventeen parameter entities each read a file defining a1 to a17. The root text is v16 with
    // no error, so pieces 1 to 16 are read and the 17th is not, and &a17; gives nothing.
    for (int i = 1; i <= 17; ++i) {
        std::string n = std::to_string(i);
        write("p" + n + ".dtd", "<!ENTITY a" + n + " 'v" + n + "'>");
        subset += "<!ENTITY % p" + n + " SYSTEM 'p" + n + ".dtd'> %p" + n + ";";
    }
    std::string path = write("doc.xml", "<!DOCTYPE r [" + subset + "]><r>&a16;&a17;</r>");
    TXmlObjModel model;
    EXPECT_TRUE(model.loadFromSource(path));
    EXPECT_TRUE(model.errorList().empty());
    EXPECT_EQ(textOf(model.document()->documentElement()), u"v16");
}

TEST_F(XmlHostileInputFilesTest, ExternalPiecesShareOneTimeBudget) {
    // A server on 127.0.0.1 that accepts and never answers.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 in the zero-filled address lets the system pick a free port; getsockname then reads
    // that port back into a for the URLs.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 8), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::string base = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
    // Two fetches go to the silent server: the external subset s.dtd and the parameter entity
    // p.dtd. Sharing the 300 ms budget, the parse still succeeds and reaches the root.
    std::string doc = "<!DOCTYPE r SYSTEM '" + base + "s.dtd' [<!ENTITY % p SYSTEM '" + base +
                      "p.dtd'> %p;]><r/>";
    TXmlReaderSettings settings;
    settings.fetchExternalDtd = true;
    // Only the budget ends these fetches.
    settings.stallTimeoutSeconds = 24 * 3600;
    settings.externalFetchBudgetMs = 300;
    ParseResult r = parseText(doc, settings);
    ::close(fd);
    EXPECT_TRUE(r.ok) << errorOf(r);
    EXPECT_TRUE(r.events.ends_with("<r/>")) << r.events;
}

// A default is added to every element that lacks the attribute: it counts
// each time against the limit entities have, and it is never written where
// the source did not have it.
TEST(XmlHostileInputAttributeDefaultsTest, CountAgainstTheExpansionLimitAndStayInTheDtd) {
    // feed builds a DTD whose pad default is defaultSize x's, then items that each give kind but
    // not pad, so every item takes the pad default.
    auto feed = [](std::size_t defaultSize, int items) {
        std::string s = "<!DOCTYPE rss [<!ATTLIST item pad CDATA '" +
                        std::string(defaultSize, 'x') + "' kind CDATA 'k'>]><rss><channel>";
        for (int i = 0; i < items; ++i)
            s += "<item kind='own'><title>t" + std::to_string(i) + "</title></item>";
        return s + "</channel></rss>";
    };
    TXmlObjModel model;
    // 9 items times 100,000 characters makes 900,000 characters of defaults, and they load; 300
    // items make 30,000,000 and are refused below, so the limit lies between.
    const std::string few = feed(100000, 9);
    ASSERT_TRUE(model.loadFromMemory(few.data(), few.size()));
    TXmlNodeList items = model.document()->getElementsByTagName(u"item");
    ASSERT_EQ(items.length(), 9);
    EXPECT_EQ(attributeOf(items.item(8), u"pad").size(), 100000u);
    const std::string written = saved(model);
    // The defaulted pad is never written, while the given kind is written with double quotes.
    EXPECT_EQ(written.find("pad=\""), std::string::npos);
    EXPECT_NE(written.find("<item kind=\"own\">"), std::string::npos);
    // Read back, the declaration gives the default again.
    TXmlObjModel back;
    ASSERT_TRUE(back.loadFromMemory(written.data(), written.size()));
    EXPECT_EQ(attributeOf(back.document()->getElementsByTagName(u"item").item(0), u"pad").size(),
              100000u);
    // A copy keeps what was given apart from what was defaulted.
    auto copy = asElement(items.item(0)->cloneNode(true));
    model.document()->documentElement()->firstChild()->appendChild(copy);
    EXPECT_EQ(saved(model).find("pad=\""), std::string::npos);
    copy->attributes()->getNamedItem(u"pad")->setNodeValue(u"set");
    EXPECT_NE(saved(model).find("pad=\"set\""), std::string::npos);

    // On 300 items the same default is 30 MB of values: the load stops.
    const std::string many = feed(100000, 300);
    EXPECT_FALSE(model.loadFromMemory(many.data(), many.size()));
    ASSERT_EQ(model.errorList().size(), 1u);
    EXPECT_TRUE(encodeXmlText(model.errorList()[0], ceUTF8, false)
                    .ends_with("Error: Entity expansion limit exceeded"));
    // Fewer than 10 items shows the load stopped early instead of building all 300.
    EXPECT_LT(model.document()->getElementsByTagName(u"item").length(), 10);
}

} // namespace
