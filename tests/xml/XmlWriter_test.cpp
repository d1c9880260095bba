// The writer: layout, escaping, encodings, and files written whole.

#include "support/ScratchFolder.h"
#include "xml/XmlDom.h"
#include "xml/XmlTreeBuilder.h"
#include "xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Reads in binary mode so the bytes compare exactly; a file that cannot be opened yields an empty
// string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets up old content that a save must replace or keep; the file is truncated first.
void writeRaw(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Lines as a formatted document ends them: each with LF.
std::string joinLines(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

// A model with the program's settings and a tree built as a load builds it.
class XmlWriterTest : public ::testing::Test {
protected:
    TXmlObjModel model;
    // doc is the model's own document, so the model settings a test changes (layout, charset,
    // signature) take effect when bytes() writes doc.
    TXmlDocumentPtr doc = model.document();
    // Members are initialised in declaration order: the builder needs *doc, and doc needs the
    // model, so these three lines must keep their order.
    TXmlTreeBuilder b{*doc};

    void open(const std::u16string& name, std::vector<TXmlAttr> attrs = {}) {
        b.startElement(name, std::move(attrs), false);
    }
    // Passes true, which starts an element with no content that needs no close(); the layout test
    // expects it written as <title/>.
    void leaf(const std::u16string& name, std::vector<TXmlAttr> attrs = {}) {
        b.startElement(name, std::move(attrs), true);
    }
    void close() { b.endElement(); }
    // The default declares ISO-8859-1, the encoding the layout test expects in its first line.
    void declaration(const std::u16string& enc = u"ISO-8859-1") {
        b.processingInstruction(u"xml", u"version=\"1.0\" encoding=\"" + enc + u"\"");
    }
    // <r><e>text</e></r> or with a CDATA section.
    void single(const std::u16string& value, bool cdata = false) {
        open(u"r");
        open(u"e");
        if (cdata)
            b.cdata(std::u16string(value));
        else
            b.text(std::u16string(value));
        close();
        close();
    }
    // The whole document as bytes under the model's current settings.
    std::string bytes() { return xmlBytes(*doc); }
};

TEST_F(XmlWriterTest, TheFeedSkeletonComesOutInTheProgramsLayout) {
    declaration();
    open(u"rss", {{u"version", u"2.0"}});
    open(u"channel");
    open(u"title");
    b.text(u"Channel Title");
    close();
    open(u"link");
    b.text(u"http://");
    close();
    open(u"description");
    b.text(u"RSS Feed");
    close();
    open(u"image");
    leaf(u"title");
    leaf(u"link");
    leaf(u"url");
    close();
    open(u"item");
    leaf(u"title");
    leaf(u"link");
    leaf(u"description");
    close();
    close();
    close();
    std::string expected = joinLines(
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "<rss version=\"2.0\">", "  <channel>",
         "    <title>Channel Title</title>", "    <link>http://</link>",
         "    <description>RSS Feed</description>", "    <image>", "      <title/>",
         "      <link/>", "      <url/>", "    </image>", "    <item>", "      <title/>",
         "      <link/>", "      <description/>", "    </item>", "  </channel>", "</rss>"});
    // Pins the expected literal itself (18 lines, two spaces of indent per level, each ending in
    // LF), so an edit to it cannot go unnoticed.
    EXPECT_EQ(expected.size(), 334u);
    EXPECT_EQ(bytes(), expected);
}

TEST_F(XmlWriterTest, LayoutRules) {
    open(u"rss");
    open(u"channel");
    open(u"item");
    open(u"title");
    // A CDATA section stays inline with its tags.
    b.cdata(u"Hello");
    close();
    // Mixed content (text, comment, text) is written on one line, with no indent between the
    // pieces.
    open(u"p");
    b.text(u"a");
    b.comment(u"c");
    b.text(u"b");
    close();
    open(u"q");
    // An element holding an empty text node is written as <q></q>, not as <q/>.
    b.text(u"");
    close();
    b.processingInstruction(u"pi", u"data");
    close();
    close();
    close();
    // A comment after the root element is written on a line of its own.
    b.comment(u"end");
    // No layout touches character data: a reader would take it for text.
    EXPECT_EQ(bytes(), joinLines({"<rss>", "  <channel>", "    <item>",
                                  "      <title><![CDATA[Hello]]></title>", "      <p>a<!--c-->b</p>",
                                  "      <q></q>", "      <?pi data?>", "    </item>", "  </channel>",
                                  "</rss>", "<!--end-->"}));

    // Unformatted output drops indentation, but a line feed still separates the root element from
    // the trailing comment.
    model.setFormattedOutput(false);
    EXPECT_EQ(bytes(), "<rss><channel><item><title><![CDATA[Hello]]></title><p>a<!--c-->b</p>"
                       "<q></q><?pi data?></item></channel></rss>\n<!--end-->");
}

// Markup and controls are references; every other character is itself
// where the encoding holds it (UTF-8 all, ISO-8859-1 up to U+00FF).
TEST_F(XmlWriterTest, EscapingOfTextAndAttributes) {
    // Four expected outputs per value: text and attribute, each under a UTF-8 and an ISO-8859-1
    // declaration.
    struct Case {
        std::u16string value;
        std::string utf8Text, utf8Attr, latin1Text, latin1Attr;
    };
    // The rows cover these rules. A double quote becomes &#34; only in attributes, since
    // attributes are written in double quotes. A line feed in an attribute becomes &#xA;, because
    // a reader normalises a literal one to a space. Characters ISO-8859-1 lacks become decimal
    // references: the pair D83D DE00 gives (0x3D*0x400 + 0x200) + 0x10000 = 0x1F600 = 128512.
    std::vector<Case> cases = {
        {u"a&b<c>d'e\"f", "a&amp;b&lt;c>d'e\"f", "a&amp;b&lt;c>d'e&#34;f", "a&amp;b&lt;c>d'e\"f",
         "a&amp;b&lt;c>d'e&#34;f"},
        {u"x\ny", "x\ny", "x&#xA;y", "x\ny", "x&#xA;y"},
        {u"tab\there", "tab\there", "tab\there", "tab\there", "tab\there"},
        {u"\u00e9\u20ac\u007f\r\u0085\u00a0", "\xC3\xA9\xE2\x82\xAC&#127;&#13;&#133;\xC2\xA0",
         "\xC3\xA9\xE2\x82\xAC&#127;&#13;&#133;\xC2\xA0", "\xE9&#8364;&#127;&#13;&#133;\xA0",
         "\xE9&#8364;&#127;&#13;&#133;\xA0"},
        {u"\xD83D\xDE00!", "\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!", "&#128512;!", "&#128512;!"},
        {u"\u4e00\ufeff\ud7ff", "\xE4\xB8\x80\xEF\xBB\xBF\xED\x9F\xBF",
         "\xE4\xB8\x80\xEF\xBB\xBF\xED\x9F\xBF", "&#19968;&#65279;&#55295;",
         "&#19968;&#65279;&#55295;"},
        // Characters XML 1.0 does not allow are left out, also unpaired surrogates.
        {u"a\u0001\u0008\u000b\u000c\u001f\ufffe\uffffb\xD800"
         u"c\xDC00",
         "abc", "abc", "abc", "abc"},
    };
    // Unformatted output keeps the element on the single line that follows the declaration.
    model.setFormattedOutput(false);
    for (const auto& c : cases) {
        for (bool latin1 : {false, true}) {
            doc->clear();
            declaration(latin1 ? u"ISO-8859-1" : u"UTF-8");
            open(u"e", {{u"a", c.value}});
            b.text(std::u16string(c.value));
            close();
            const std::string& text = latin1 ? c.latin1Text : c.utf8Text;
            const std::string& attr = latin1 ? c.latin1Attr : c.utf8Attr;
            const std::string all = bytes();
            // Drops the declaration line by cutting at the first line feed.
            EXPECT_EQ(all.substr(all.find('\n') + 1), "<e a=\"" + attr + "\">" + text + "</e>")
                << text;
            // The 16-bit text of the writer gives the same bytes.
            EXPECT_EQ(encodeXmlText(xmlText(*doc), latin1 ? ceISO88591 : ceUTF8, false), all);
        }
    }
}

// In text a line feed becomes the mode's line break, or a character reference when replacing is
// on. CDATA cannot hold references, so there the section is closed, the reference is written, and
// a new section opens.
TEST_F(XmlWriterTest, LineFeedsFollowTheLineBreakMode) {
    struct Case {
        TXmlLineBreakMode mode;
        bool replace;
        std::string text, cdata;
    };
    std::vector<Case> cases = {
        {lbmCR, false, "a\rb", "<![CDATA[a\rb]]>"},
        {lbmCRLF, false, "a\r\nb", "<![CDATA[a\r\nb]]>"},
        {lbmDefault, false, "a\nb", "<![CDATA[a\nb]]>"},
        {lbmLF, false, "a\nb", "<![CDATA[a\nb]]>"},
        {lbmCR, true, "a&#13;b", "<![CDATA[a]]>&#13;<![CDATA[b]]>"},
        {lbmLF, true, "a&#10;b", "<![CDATA[a]]>&#10;<![CDATA[b]]>"},
    };
    // Only the line break settings change between cases; the layout stays unformatted so the line
    // breaks compared are the ones in the content.
    model.setFormattedOutput(false);
    for (const auto& c : cases) {
        model.setLineBreakMode(c.mode);
        model.setLineBreakCharReplace(c.replace);
        doc->clear();
        open(u"e");
        b.text(u"a\nb");
        b.cdata(u"a\nb");
        close();
        EXPECT_EQ(bytes(), "<e>" + c.text + c.cdata + "</e>") << c.mode << c.replace;
    }
}

// A "]]>" inside the value is split after "]]": "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>",
// which a reader joins back into "a]]" and ">b". Under ISO-8859-1 a character the set lacks closes
// the section and goes out as a reference, which can leave an empty section at the end.
TEST_F(XmlWriterTest, CDataSectionsStayWellFormedAndLossless) {
    struct Case {
        std::u16string value;
        std::string latin1, utf8;
    };
    // The last value needs the s suffix: without it the embedded U+0000 would end the literal
    // there.
    std::vector<Case> cases = {
        {u"5 \u20ac a month", "<![CDATA[5 ]]>&#8364;<![CDATA[ a month]]>",
         "<![CDATA[5 \xE2\x82\xAC a month]]>"},
        {u"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {u"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
        {u"caf\u00e9 \xD83D\xDE00", "<![CDATA[caf\xE9 ]]>&#128512;<![CDATA[]]>",
         "<![CDATA[caf\xC3\xA9 \xF0\x9F\x98\x80]]>"},
        {u"a\u0000b\u0002c"s, "<![CDATA[abc]]>", "<![CDATA[abc]]>"},
    };
    model.setFormattedOutput(false);
    for (const auto& c : cases) {
        for (bool latin1 : {true, false}) {
            doc->clear();
            declaration(latin1 ? u"ISO-8859-1" : u"UTF-8");
            open(u"e");
            b.cdata(std::u16string(c.value));
            close();
            std::string decl = latin1 ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                      : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
            EXPECT_EQ(bytes(), decl + "<e>" + (latin1 ? c.latin1 : c.utf8) + "</e>");
        }
    }
}

// Names, comments and instructions cannot hold references, so under ISO-8859-1 each character the
// set lacks becomes one '?', and a surrogate pair counts as one character.
TEST_F(XmlWriterTest, NamesCommentsAndInstructionsTakeWhatTheEncodingHolds) {
    model.setFormattedOutput(false);
    declaration();
    open(u"\u00e9l\u4e00");
    b.comment(u"\u00e9\u20ac\xD83D\xDE00");
    b.processingInstruction(u"p", u"\u20ac");
    close();
    EXPECT_EQ(bytes(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                       "<\xE9l?><!--\xE9?\?--><?p ?\?></\xE9l?>");
    // Under UTF-8 the same kinds of node keep their characters as they are.
    doc->clear();
    declaration(u"UTF-8");
    open(u"\u4e00");
    b.comment(u"\u20ac");
    close();
    EXPECT_EQ(bytes(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<\xE4\xB8\x80><!--\xE2\x82\xAC--></\xE4\xB8\x80>");
}

// These nodes are made directly rather than through the builder. A space goes in after each "-"
// that would form "--" or end the comment, and between "?" and ">" in the instruction's data.
TEST_F(XmlWriterTest, CommentsAndInstructionsMadeByHandStayWellFormed) {
    model.setFormattedOutput(false);
    auto r = doc->appendElement(doc, u"r");
    r->appendChild(doc->createComment(u"a--b-"));
    r->appendChild(doc->createProcessingInstruction(u"p", u"x?>y"));
    EXPECT_EQ(bytes(), "<r><!--a- -b- --><?p x? >y?></r>");
}

// Declarations and comments in the internal subset are indented two spaces; the opening "["
// follows the system identifier with no space.
TEST_F(XmlWriterTest, DocumentTypeWithDeclarations) {
    declaration();
    b.startDocType(u"rss", u"-//X//Y", u"rss.dtd");
    b.declaration(TXmlDeclKind::Entity, u"<!ENTITY a \"b\">");
    b.comment(u"c");
    b.endDocType();
    leaf(u"rss");
    EXPECT_EQ(bytes(), joinLines({"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
                                  "<!DOCTYPE rss PUBLIC \"-//X//Y\" \"rss.dtd\"[",
                                  "  <!ENTITY a \"b\">", "  <!--c-->", "]>", "<rss/>"}));
}

TEST_F(XmlWriterTest, EncodingsAndSignatures) {
    std::u16string text = u"<a>\u00e9\u20ac\xD83D\xDE00</a>";
    EXPECT_EQ(encodeXmlText(u"<a>\u00e9</a>", ceISO88591, false), "<a>\xE9</a>");
    EXPECT_EQ(encodeXmlText(text, ceUTF8, false), "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>");
    // The signature flag adds the UTF-8 byte order mark.
    EXPECT_EQ(encodeXmlText(u"a", ceUTF8, true), "\xEF\xBB\xBF"
                                                 "a");
    // UTF-16LE gets FF FE even with the flag false. The bytes are 61 00, then AC 20 for U+20AC,
    // then 3D D8 00 DE for the pair: 10 bytes in all, given with an explicit length because of the
    // zero bytes.
    EXPECT_EQ(encodeXmlText(u"a\u20ac\xD83D\xDE00", ceUTF16LE, false),
              std::string("\xFF\xFE"
                          "a\0\xAC\x20\x3D\xD8\x00\xDE",
                          10));
    EXPECT_EQ(encodeXmlText(u"a\u20ac\xD83D\xDE00", ceUTF16BE, true),
              std::string("\xFE\xFF\0a\x20\xAC\xD8\x3D\xDE\x00", 10));
    // A character ISO-8859-1 lacks cannot be written as raw text and throws.
    EXPECT_THROW(encodeXmlText(u"\u20ac", ceISO88591, false), EXmlConvertError);
    // ceUnknown is converted as ISO-8859-1, as the expected message names that set.
    try {
        encodeXmlText(u"\u20ac", ceUnknown, false);
    } catch (const EXmlConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot convert UCS-4 character to ISO-8859-1");
    }
}

TEST_F(XmlWriterTest, TheOutputEncodingIsTheOneTheFileWillBeReadIn) {
    struct Case {
        const char16_t* declared; // null: no declaration
        TXmlCharEncoding outCharSet, expected;
    };
    // A declaration naming ISO-8859-1 or UTF-8, in any case, beats the setting. A UTF-16
    // declaration takes its byte order from the setting, and windows-1252 gives UTF-8. Without a
    // declaration, an ISO-8859-1 setting gives UTF-8 while UTF-8 and UTF-16 settings are kept.
    std::vector<Case> cases = {
        {u"ISO-8859-1", ceISO88591, ceISO88591},
        {u"iso-8859-1", ceUTF8, ceISO88591},
        {u"UTF-8", ceISO88591, ceUTF8},
        {nullptr, ceISO88591, ceUTF8},
        {nullptr, ceUTF8, ceUTF8},
        {u"ISO-8859-1", ceUTF16LE, ceISO88591},
        {u"UTF-8", ceUTF16BE, ceUTF8},
        {u"UTF-16", ceUTF16LE, ceUTF16LE},
        {u"utf-16", ceUTF16BE, ceUTF16BE},
        {u"windows-1252", ceUTF16LE, ceUTF8},
        {nullptr, ceUTF16BE, ceUTF16BE},
    };
    for (const auto& c : cases) {
        doc->clear();
        if (c.declared)
            declaration(c.declared);
        leaf(u"r");
        model.setOutCharSet(c.outCharSet);
        EXPECT_EQ(outputEncoding(*doc), c.expected);
    }
    doc->clear();
    // With no declaration, the ISO-8859-1 setting turns into UTF-8 as the table above shows, so é
    // is written as two bytes after the signature.
    single(u"\u00e9", true);
    model.setOutCharSet(ceISO88591);
    model.setWriteUTF8Signature(true);
    EXPECT_EQ(bytes(), "\xEF\xBB\xBF<r>\n  <e><![CDATA[\xC3\xA9]]></e>\n</r>\n");
}

// The pieces handed out one by one make exactly the bytes of xmlBytes, for
// every encoding, and a large document comes in many pieces, not one.
TEST_F(XmlWriterTest, PiecesOfTheBytesJoinToTheWholeBytes) {
    const struct {
        const char16_t* declared; // null: no declaration
        TXmlCharEncoding outCharSet;
        bool signature;
        bool inPieces; // UTF-16 and the sets iconv writes come whole
    } cases[] = {
        {u"ISO-8859-1", ceISO88591, false, true}, {u"UTF-8", ceUTF8, true, true},
        {u"UTF-8", ceUTF8, false, true},          {u"UTF-16", ceUTF16LE, false, false},
        {u"windows-1252", ceUTF8, false, false},  {nullptr, ceUTF8, true, true},
    };
    for (const auto& c : cases) {
        doc->clear();
        if (c.declared)
            declaration(c.declared);
        open(u"rss");
        // 6000 items make the output large; the i % 7 and i % 50 lengths move piece boundaries to
        // different places within multi-byte characters and escapes.
        for (int i = 0; i < 6000; ++i) {
            open(u"item", {TXmlAttr{u"n", u"\u00e9 & " + std::u16string(i % 7, u'x')}});
            b.text(u"caf\u00e9 <" + std::u16string(i % 50, u'\u20ac') + u">");
            b.cdata(u"]]> \u00e9");
            close();
        }
        close();
        model.setOutCharSet(c.outCharSet);
        model.setWriteUTF8Signature(c.signature);
        std::string joined;
        int pieces = 0;
        // The callback appends every piece in order and counts them.
        writeXmlBytes(*doc, [&](std::string_view piece) {
            joined += piece;
            ++pieces;
        });
        const std::string whole = bytes();
        // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch prints only the two sizes and not
        // megabytes of output.
        EXPECT_TRUE(joined == whole) << (c.declared ? "declared" : "undeclared") << " "
                                     << c.outCharSet << ": " << joined.size() << " bytes, not "
                                     << whole.size();
        // More than two pieces counts as output that streamed; the UTF-16 and windows-1252 cases
        // must arrive in two or fewer.
        EXPECT_EQ(pieces > 2, c.inPieces) << pieces << " pieces";
    }
}

class XmlWriterSaveTest : public XmlWriterTest {
protected:
    testsupport::ScratchFolder scratch{"quillo-save"};
    const fs::path dir = scratch.path();
    // Each save test starts from <r><e>x</e></r>, whose formatted bytes, with no declaration, are
    // expected.
    void SetUp() override { single(u"x"); }
    std::string expected = "<r>\n  <e>x</e>\n</r>\n";
    // A dot-named entry left in the scratch folder is taken as a temporary file the save did not
    // remove; each test expects none.
    std::vector<std::string> strays() {
        std::vector<std::string> v;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string()[0] == '.')
                v.push_back(e.path().string());
        return v;
    }
};

TEST_F(XmlWriterSaveTest, WritesLocalPathsAndFileNames) {
    EXPECT_TRUE(model.saveToSource((dir / "a.xml").string()));
    EXPECT_EQ(readFile(dir / "a.xml"), expected);
    // The file scheme is taken in either letter case and stripped down to the local path.
    EXPECT_TRUE(model.saveToSource("FILE://" + (dir / "b.xml").string()));
    EXPECT_EQ(readFile(dir / "b.xml"), expected);
    // The old 1000-byte file is longer than the new content, so any leftover tail would show in
    // the comparison.
    writeRaw(dir / "c.xml", std::string(1000, 'z'));
    EXPECT_TRUE(model.saveToSource("file://" + (dir / "c.xml").string()));
    EXPECT_EQ(readFile(dir / "c.xml"), expected);
    EXPECT_TRUE(strays().empty());
}

TEST_F(XmlWriterSaveTest, KeepsPermissionsAndFollowsSymbolicLinks) {
    writeRaw(dir / "real.xml", "old");
    fs::permissions(dir / "real.xml", fs::perms(0640));
    fs::create_symlink("real.xml", dir / "link.xml");
    // Saving through the link must change its target, leave the link a link, and keep the target's
    // 0640 mode.
    model.saveToSource((dir / "link.xml").string());
    EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
    EXPECT_EQ(readFile(dir / "real.xml"), expected);
    EXPECT_EQ(fs::status(dir / "real.xml").permissions(), fs::perms(0640));
    EXPECT_TRUE(strays().empty());
}

TEST_F(XmlWriterSaveTest, UnwritableTargetsFailAndKeepTheOldContent) {
    writeRaw(dir / "ro.xml", "old");
    fs::permissions(dir / "ro.xml", fs::perms(0444));
    // A read-only file, a path in a missing folder, a folder, and an empty path: each must throw
    // EXmlCreateFileError naming the path, and ADD_FAILURE catches a save that returns instead.
    std::vector<std::string> bad = {(dir / "ro.xml").string(), (dir / "no" / "such.xml").string(),
                                    dir.string(), ""};
    for (const auto& path : bad) {
        try {
            model.saveToSource(path);
            ADD_FAILURE() << "saved to " << path;
        } catch (const EXmlCreateFileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + path);
        }
    }
    // The read-only file keeps its old bytes even though a save to it was tried.
    EXPECT_EQ(readFile(dir / "ro.xml"), "old");
    EXPECT_TRUE(strays().empty());
}

// A disk that fills up while a large feed is written (here: a file size
// limit, which fails a write as a full disk does) leaves the old file.
TEST_F(XmlWriterSaveTest, ADiskThatFillsUpMidwayKeepsTheOldContent) {
    doc->clear();
    open(u"rss");
    // Each item line is 2 + 6 + 65 + 7 + 1 = 81 bytes, so 20000 of them make about 1.6 MB, far
    // past the 300000-byte limit.
    for (int i = 0; i < 20000; ++i) {
        open(u"item");
        b.text(u"a headline long enough to fill the disk soon " + std::u16string(20, u'x'));
        close();
    }
    close();
    writeRaw(dir / "feed.xml", "old");
    struct rlimit was;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    struct rlimit small = was;
    small.rlim_cur = 300000;
    // Past the limit, a write would raise SIGXFSZ and kill the process; with the signal ignored,
    // the write fails with an error instead.
    auto* const signalWas = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        model.saveToSource((dir / "feed.xml").string());
    } catch (const EXmlCreateFileError&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, signalWas);
    EXPECT_TRUE(failed);
    EXPECT_EQ(readFile(dir / "feed.xml"), "old");
    EXPECT_TRUE(strays().empty());
    // With room again, the same save goes through.
    model.saveToSource((dir / "feed.xml").string());
    // The retry must write the full document over "old".
    EXPECT_EQ(readFile(dir / "feed.xml"), bytes());
}

TEST_F(XmlWriterSaveTest, AFolderThatTakesNoNewFilesStillHasItsFileReplaced) {
    // The root user ignores folder permissions, so the read-only folder would prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind root";
    writeRaw(dir / "feed.xml", std::string(1000, 'z'));
    // A folder mode of 0555 forbids creating entries, yet the existing feed.xml must still get its
    // new content.
    fs::permissions(dir, fs::perms(0555));
    EXPECT_TRUE(model.saveToSource((dir / "feed.xml").string()));
    EXPECT_THROW(model.saveToSource((dir / "new.xml").string()), EXmlCreateFileError);
    // Write access comes back so the file can be read and the scratch folder removed.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(readFile(dir / "feed.xml"), expected);
    EXPECT_FALSE(fs::exists(dir / "new.xml"));
}

// No FTP server is started in this fixture; the save reports failure through its return value and
// error list, unlike local paths, which throw.
TEST_F(XmlWriterSaveTest, AnFtpDestinationFailsWithoutThrowing) {
    EXPECT_FALSE(model.saveToSource("ftp://127.0.0.1/feeds/rss.xml"));
    EXPECT_FALSE(model.errorList().empty());
}

} // namespace
