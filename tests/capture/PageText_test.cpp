/*
 * Checks how received page data becomes text: chunkText turns one received buffer into bytes,
 * joinChunks concatenates the chunks, and decodePage decodes the result in the character set
 * pageCharset picks. The decode rows fix the order of that choice: a byte order mark first, then a
 * known charset from the Content-Type through charsetOfContentType, then a known meta declaration
 * through metaCharset, then UTF-8 when isValidUtf8 accepts the bytes, and windows-1252 otherwise.
 * Joining comes before decoding, so a multibyte letter split between chunks still decodes whole.
 */
#include "capture/PageText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Passing the size keeps embedded zero bytes and bytes above 0x7F exactly as they are.
QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// len is the received length; it may be shorter than buffer, zero or negative.
struct ChunkCase {
    const char* name;
    std::string buffer;
    int len;
    std::string expected;
};

void PrintTo(const ChunkCase& c, std::ostream* os) {
    *os << c.name;
}

class PageTextChunkTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(PageTextChunkTest, EndsAtTheFirstZeroByteOrItsLength) {
    const ChunkCase& c = GetParam();
    // The result stops at the first zero byte within len, or at len when there is none.
    EXPECT_EQ(chunkText(c.buffer.data(), c.len), bytes(c.expected));
}

// The zero inside the page cuts "cd" off even though len reaches past it; a zero or negative
// length gives empty bytes, and bytes above 0x7F pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageTextChunkTest,
    ::testing::Values(ChunkCase{"WholeChunkBeforeItsZero", std::string("<p>Page\0", 8), 7,
                                "<p>Page"},
                      ChunkCase{"ZeroInsideThePage", std::string("ab\0cd\0", 6), 5, "ab"},
                      ChunkCase{"ZeroFirst", std::string("\0abc", 4), 4, ""},
                      ChunkCase{"NoZeroWithinTheLength", "abcdef", 3, "abc"},
                      ChunkCase{"NothingReceived", "abc", 0, ""},
                      ChunkCase{"NegativeLength", "abc", -1, ""},
                      ChunkCase{"BytesAboveAscii", "caf\xC3\xA9\xE9", 6, "caf\xC3\xA9\xE9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageTextPageBytesTest, ChunksJoinWithNothingBetween) {
    // The empty chunk adds nothing and no separator is inserted, not even after a line ending.
    const QByteArrayList chunks = {"<a hr", "ef=\"http://e.com/x\">Sto", "ry</a>\r\n", "", "x"};
    EXPECT_EQ(joinChunks(chunks), QByteArray("<a href=\"http://e.com/x\">Story</a>\r\nx"));
    // With no chunks at all the result is empty bytes.
    EXPECT_EQ(joinChunks({}), QByteArray());
}

TEST(PageTextPageBytesTest, AUtf8LetterSplitAcrossChunksDecodesWhole) {
    const QByteArrayList chunks = {"Caf\xC3", "\xA9"};
    // An empty content type leaves the choice to the bytes, and the joined bytes form valid UTF-8.
    EXPECT_EQ(decodePage(joinChunks(chunks), QString()), QStringLiteral(u"Café"));
}

struct ContentTypeCase {
    const char* contentType;
    const char* expected;
};

class PageTextContentTypeTest : public ::testing::TestWithParam<ContentTypeCase> {};

// charsetOfContentType returns the value of the charset parameter with its case kept. The
// parameter name matches in any case, spaces around '=' are allowed, single or double quotes are
// stripped, a following ';' ends the value, and a missing value or parameter gives empty bytes.
TEST_P(PageTextContentTypeTest, ReadsTheCharsetParameter) {
    EXPECT_EQ(charsetOfContentType(QString::fromLatin1(GetParam().contentType)),
              QByteArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageTextContentTypeTest,
    ::testing::Values(ContentTypeCase{"text/html; charset=ISO-8859-1", "ISO-8859-1"},
                      ContentTypeCase{"text/html;charset=\"utf-8\"", "utf-8"},
                      ContentTypeCase{"text/html; CharSet = koi8-r ; x=y", "koi8-r"},
                      ContentTypeCase{"text/html; charset='utf-8'", "utf-8"},
                      ContentTypeCase{"text/html; charset=", ""},
                      ContentTypeCase{"text/html; charset", ""}, ContentTypeCase{"text/html", ""},
                      ContentTypeCase{"", ""}));

struct MetaCase {
    const char* name;
    const char* page;
    const char* expected;
};

void PrintTo(const MetaCase& c, std::ostream* os) {
    *os << c.page;
}

class PageTextMetaCharsetTest : public ::testing::TestWithParam<MetaCase> {};

// metaCharset returns a canonical name, upper case for UTF-8 and KOI8-R; Latin-1 names come back
// as windows-1252 and UTF-16 names as UTF-8.
TEST_P(PageTextMetaCharsetTest, NamesTheFirstKnownDeclaration) {
    EXPECT_EQ(metaCharset(QByteArray(GetParam().page)), QByteArray(GetParam().expected));
}

// A content attribute counts only beside http-equiv, in either order. Declarations inside
// comments, unknown names, tags that merely start with "meta", a tag cut short and anything after
// an unclosed comment are passed over. The first known declaration outside comments wins;
// otherwise the result is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageTextMetaCharsetTest,
    ::testing::Values(
        MetaCase{"CharsetAttribute", R"(<head><meta charset="utf-8"></head>)", "UTF-8"},
        MetaCase{"UnquotedInCapitals", "<META CHARSET=UTF-8>", "UTF-8"},
        MetaCase{"SingleQuotes", "<meta charset='ISO-8859-2'>", "ISO-8859-2"},
        MetaCase{"HttpEquiv",
                 R"(<meta http-equiv="Content-Type" content="text/html; charset=ISO-8859-2">)",
                 "ISO-8859-2"},
        MetaCase{"ContentBeforeHttpEquiv",
                 R"(<meta content="text/html; charset=koi8-r" http-equiv="content-type"/>)",
                 "KOI8-R"},
        MetaCase{"LatinNamesReadAsWindows1252", R"(<meta charset="iso-8859-1">)", "windows-1252"},
        MetaCase{"ContentWithoutHttpEquiv", R"(<meta name="x" content="charset=koi8-r">)", ""},
        MetaCase{"CommentedOutDeclaration",
                 R"(<!-- <meta charset="koi8-r"> --><meta charset="utf-8">)", "UTF-8"},
        MetaCase{"UnknownNameThenKnown", R"(<meta charset="no-such-set"><meta charset="utf-8">)",
                 "UTF-8"},
        MetaCase{"Utf16ReadsAsUtf8", R"(<meta charset="utf-16le">)", "UTF-8"},
        MetaCase{"OtherTagNamedLikeMeta", R"(<metadata charset="koi8-r">)", ""},
        MetaCase{"NoDeclaration", "<html><body>Text</body></html>", ""},
        MetaCase{"TagCutShort", "<meta charset=", ""},
        MetaCase{"UnclosedComment", R"(<!-- <meta charset="koi8-r">)", ""},
        MetaCase{"EmptyPage", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class PageTextUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

// Only complete, shortest-form sequences count: overlong forms, surrogates, values above the
// Unicode range, a cut-short sequence, a missing continuation byte and five-byte lead bytes all
// fail, while empty input is valid.
TEST_P(PageTextUtf8Test, AcceptsOnlyWellFormedBytes) {
    EXPECT_EQ(isValidUtf8(bytes(GetParam().bytes)), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageTextUtf8Test,
                         ::testing::Values(Utf8Case{"Empty", "", true},
                                           Utf8Case{"Ascii", "abc", true},
                                           Utf8Case{"TwoBytes", "caf\xC3\xA9", true},
                                           Utf8Case{"ThreeBytes", "\xE2\x82\xAC", true},
                                           Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", true},
                                           Utf8Case{"Latin1Letter", "caf\xE9", false},
                                           Utf8Case{"LoneContinuation", "\x80", false},
                                           Utf8Case{"OverlongTwo", "\xC0\xAF", false},
                                           Utf8Case{"OverlongThree", "\xE0\x80\xAF", false},
                                           Utf8Case{"OverlongFour", "\xF0\x80\x80\xAF", false},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                                           Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", false},
                                           Utf8Case{"CutShort", "\xE2\x82", false},
                                           Utf8Case{"MissingContinuation", "\xE2\x41\xAC", false},
                                           Utf8Case{"FiveByteForm", "\xF8\x88\x80\x80\x80", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// charset is the name pageCharset should return, and text is the decoded result written as UTF-8.
struct DecodeCase {
    const char* name;
    std::string page;
    const char* contentType;
    const char* charset;
    const char* text; // UTF-8
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class PageTextDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PageTextDecodeTest, ReadsThePageInItsOwnCharacterSet) {
    const DecodeCase& c = GetParam();
    const QByteArray page = bytes(c.page);
    // Both calls get the same content type, so each row checks the chosen set and the decoding it
    // leads to.
    EXPECT_EQ(pageCharset(page, QString::fromLatin1(c.contentType)), QByteArray(c.charset));
    EXPECT_EQ(decodePage(page, QString::fromLatin1(c.contentType)), QString::fromUtf8(c.text));
}

// Windows-1252 bytes with no assigned character stay as control characters rather than being lost,
// and Latin-1 named in the Content-Type is also reported as windows-1252. A declared UTF-8 page
// with bad bytes keeps UTF-8 and shows U+FFFD. A UTF-8 mark is dropped from the text, UTF-16 marks
// choose the byte order even against a Content-Type naming UTF-8, and an empty page counts as
// UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageTextDecodeTest,
    ::testing::Values(
        DecodeCase{"ValidUtf8WithoutDeclaration", "Caf\xC3\xA9", "", "UTF-8", "Café"},
        DecodeCase{"AsciiIsUtf8", "News", "text/html", "UTF-8", "News"},
        DecodeCase{"InvalidUtf8IsWindows1252", "Caf\xE9 \x93quoted\x94 \x80", "", "windows-1252",
                   "Café “quoted” €"},
        DecodeCase{"UndefinedWindows1252BytesStayControls", "\x81\x8D\x8F\x90\x9D", "",
                   "windows-1252", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        DecodeCase{"ContentTypeLatin1", "Caf\xE9", "text/html; charset=ISO-8859-1", "windows-1252",
                   "Café"},
        DecodeCase{"ContentTypeBeatsMeta", "<meta charset=\"utf-8\">\xE9",
                   "text/html; charset=windows-1252", "windows-1252", "<meta charset=\"utf-8\">é"},
        DecodeCase{"ContentTypeBeatsValidUtf8", "\xC3\xA9", "text/html; charset=iso-8859-1",
                   "windows-1252", "Ã©"},
        DecodeCase{"UnknownContentTypeFallsToMeta", "<meta charset=\"iso-8859-2\">\xB1",
                   "text/html; charset=x-unknown", "ISO-8859-2", "<meta charset=\"iso-8859-2\">ą"},
        DecodeCase{"MetaBeatsValidUtf8", "<meta charset=\"iso-8859-1\">\xC3\xA9", "",
                   "windows-1252", "<meta charset=\"iso-8859-1\">Ã©"},
        DecodeCase{"DeclaredUtf8WithBadBytes", "a\xE9z", "text/html; charset=utf-8", "UTF-8",
                   "a\xEF\xBF\xBDz"},
        DecodeCase{"ByteOrderMarkDropped", "\xEF\xBB\xBF<p>x", "", "UTF-8", "<p>x"},
        DecodeCase{"Utf8MarkBeatsContentType", "\xEF\xBB\xBF\xC3\xA9",
                   "text/html; charset=iso-8859-1", "UTF-8", "é"},
        DecodeCase{"Utf16LittleEndianMark", std::string("\xFF\xFE<\0p\0>\0\xE9\0", 10),
                   "text/html; charset=utf-8", "UTF-16LE", "<p>é"},
        DecodeCase{"Utf16BigEndianMark", std::string("\xFE\xFF\0<\0p\0>\0\xE9", 10), "", "UTF-16BE",
                   "<p>é"},
        DecodeCase{"Koi8r", "\xF0\xD2\xC9\xD7\xC5\xD4", "text/html; charset=KOI8-R", "KOI8-R",
                   "Привет"},
        DecodeCase{"EmptyPage", "", "", "UTF-8", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
