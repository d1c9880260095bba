// The page as a browser's tokenizer splits it: references decoded, comments
// and raw text recognised, attributes read as the tokenizer reads them.
#include "capture/HtmlCharRefs.h"
#include "capture/HtmlTokenizer.h"
#include "xml/XmlUtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// UTF-8 test text to UTF-16 and back; the tests' text is well-formed.
std::u16string u16(const std::string& utf8) {
    std::u16string out;
    // Each pass reads one lead byte and the continuation bytes it announces, then appends one code
    // point as one or two UTF-16 units.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i++]);
        // A lead byte from 0xF0 announces three continuation bytes, from 0xE0 two, from 0xC0 one;
        // anything lower, including a stray continuation byte, stands alone as its own code point.
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The mask 0x3F >> extra keeps only the lead byte's payload bits: 0x1F for two-byte forms,
        // 0x0F for three-byte forms and 0x07 for four-byte forms.
        char32_t cp = extra ? c & (0x3F >> extra) : c;
        // Each continuation byte shifts in six more bits; the bound on i keeps a sequence cut
        // short at the end of the string from reading past it.
        for (int k = 0; k < extra && i < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i++]) & 0x3F);
        // Code points above 0xFFFF become a surrogate pair: for U+1F642, cp - 0x10000 is 0xF642,
        // whose top ten bits 0x3D give 0xD83D and whose low ten bits 0x242 give 0xDE42.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// Turns results back into UTF-8 so expectations can be written and printed as ordinary literals.
std::string utf8(const std::u16string& text) {
    return utf16ToUtf8(text);
}

// One table row; name becomes the test's suffix through caseName, so it must be unique within a
// suite and valid as a gtest parameter name.
struct Case {
    const char* name;
    const char* input; // UTF-8
    const char* expected;
};

// gtest picks up this overload for failing rows, so the report shows the input text rather than
// the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.input;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class HtmlTokenizerTextRefsTest : public ::testing::TestWithParam<Case> {};

// In page text a legacy name is decoded even without a semicolon and with a letter or digit after
// it, so "&copy2026" gives the sign followed by the digits, and "&notit;" decodes its longest
// known prefix "not".
TEST_P(HtmlTokenizerTextRefsTest, DecodeAsInPageText) {
    EXPECT_EQ(utf8(decodeCharRefs(u16(GetParam().input), THtmlRefContext::Text)),
              GetParam().expected);
}

// The numeric rows show that decimal, hex and upper-case X forms all work and a final semicolon is
// optional. Values 128 to 159 go through the Windows-1252 remap, except codes such as 0x81 that
// have no entry and stay. Zero, values above 0x10FFFF, surrogates and overflowing digit runs each
// give U+FFFD, while "&#" or "&#x" without digits stays as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlTokenizerTextRefsTest,
    ::testing::Values(
        Case{"NamedWithSemicolons", "Caf&eacute; &amp; cr&egrave;me", "Café & crème"},
        Case{"NoBreakSpace", "About&nbsp;sharing", "About\u00A0sharing"},
        Case{"LegacyNameWithoutSemicolon", "&copy2026 &AMP &lt;b&gt", "©2026 & <b>"},
        Case{"LongestLegacyPrefix", "&notit; &notin;", "¬it; ∉"},
        Case{"TwoCodePointReference", "&NotEqualTilde;", "\u2242\u0338"},
        Case{"LongestNameInTheTable", "&CounterClockwiseContourIntegral;", "\u2233"},
        Case{"UnknownNamesStay", "&bogus; &amp &ampx AT&T & &;", "&bogus; & &x AT&T & &;"},
        Case{"Numeric", "&#65;&#x42;&#X43;&#0068", "ABCD"},
        Case{"NumericWindows1252Remap", "&#128;&#x9F;&#150;&#x81;", "\u20AC\u0178\u2013\u0081"},
        Case{"NumericInvalidBecomeReplacement", "&#0;&#x110000;&#xD800;&#99999999999999;",
             "\uFFFD\uFFFD\uFFFD\uFFFD"},
        Case{"NumericWithoutDigitsStays", "&#; &#x; &#xg;", "&#; &#x; &#xg;"},
        Case{"Astral", "&#x1F642;&fopf;", "\U0001F642\U0001D557"}),
    caseName);

class HtmlTokenizerAttributeRefsTest : public ::testing::TestWithParam<Case> {};

// In an attribute value a legacy name without semicolon stays literal when followed by '=' or a
// letter, so query strings such as "&copy=2" survive. It is still decoded at the end of the value,
// or whenever a semicolon closes it.
TEST_P(HtmlTokenizerAttributeRefsTest, KeepLegacyNamesBeforeLettersOrEquals) {
    EXPECT_EQ(utf8(decodeCharRefs(u16(GetParam().input), THtmlRefContext::Attribute)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlTokenizerAttributeRefsTest,
    ::testing::Values(Case{"AmpersandInQuery", "/p?a=1&amp;b=2", "/p?a=1&b=2"},
                      Case{"LegacyBeforeEquals", "/p?a=1&copy=2&not=3", "/p?a=1&copy=2&not=3"},
                      Case{"LegacyBeforeLetter", "/p?x&ampy", "/p?x&ampy"},
                      Case{"LegacyAtTheEnd", "/p?x&amp", "/p?x&"},
                      Case{"WithSemicolonAlwaysDecoded", "/p?&copy;=1", "/p?©=1"},
                      Case{"Numeric", "/caf&#233;", "/café"}),
    caseName);

// Tokens written one after another: <name attr=value>, </name>, "text",
// raw(name:text).
std::string dump(const std::string& page) {
    std::string out;
    // Each token kind gets its own notation, so one string comparison checks kinds, order and
    // content together.
    for (const THtmlToken& t : tokenizeHtml(u16(page))) {
        switch (t.kind) {
        case THtmlTokenKind::StartTag:
            out += "<" + utf8(t.name);
            // Values print unquoted, so "class=a b" in an expectation means the single value "a
            // b".
            for (const THtmlAttribute& a : t.attributes)
                out += " " + utf8(a.name) + "=" + utf8(a.value);
            // A trailing slash sets selfClosing only when it closes the tag; a slash standing
            // alone among attributes is skipped.
            out += t.selfClosing ? "/>" : ">";
            break;
        case THtmlTokenKind::EndTag:
            out += "</" + utf8(t.name) + ">";
            break;
        // Quoting each text token makes adjacent text tokens visible as separate pairs, for
        // example where a comment splits the text.
        case THtmlTokenKind::Text:
            out += "\"" + utf8(t.text) + "\"";
            break;
        // Raw text carries the name of its element; the element's start and end tags still come as
        // tokens of their own.
        case THtmlTokenKind::RawText:
            out += "raw(" + utf8(t.name) + ":" + utf8(t.text) + ")";
            break;
        }
    }
    return out;
}

class HtmlTokenizerTokensTest : public ::testing::TestWithParam<Case> {};

// The rows show that duplicate attributes keep the first value, names fold to lower case, and
// whitespace after '=' is skipped, so "data-x= title" takes "title" as its value.
TEST_P(HtmlTokenizerTokensTest, SplitAsABrowserSplits) {
    EXPECT_EQ(dump(GetParam().input), GetParam().expected);
}

// Comments end at "-->" or "--!>", "<!-->" and "<!--->" close at once, and an unclosed one
// swallows the rest. Doctypes and "<?...?>" give no token, and CDATA ends at its first '>'. "</
// x>" and "</>" vanish, while other stray '<' stay text. Raw text ends only at its own end tag
// followed by space, '/' or '>'. In script, a "<script" inside "<!--" defers that end until "-->".
// Title and textarea decode references, and a cut-off tag is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlTokenizerTokensTest,
    ::testing::Values(
        Case{"NamesInLowerCaseFirstAttributeWins", "<A HREF=x.html Class='a b' href=\"second\">",
             "<a href=x.html class=a b>"},
        Case{"UnquotedAndEmptyValues", "<a href=/p?a=1&amp;b=2&lt data-x= title>",
             "<a href=/p?a=1&b=2< data-x=title>"},
        Case{"QuotesInsideOtherQuotes", "<a href=\"'http://e.test/'\" title='say \"hi\"'>",
             "<a href='http://e.test/' title=say \"hi\">"},
        Case{"SpacesAroundEquals", "<a  href = \"x\"\nclass\t=y>", "<a href=x class=y>"},
        Case{"SelfClosingAndSlashes", "<br/><img src=a.png / alt=b/>",
             "<br/><img src=a.png alt=b/>"},
        Case{"AttributeAfterQuoteWithoutSpace", "<a href=\"x\"class=\"y\">", "<a href=x class=y>"},
        Case{"TextWithReferences", "<p>Caf&eacute; &amp; cr&egrave;me</p>",
             "<p>\"Café & crème\"</p>"},
        Case{"CommentsOfEveryShape",
             "a<!-->b<!--->c<!-- x -- y -->d<!-- x --!>e<!---->f<!-- <a href=x> -->g",
             "\"a\"\"b\"\"c\"\"d\"\"e\"\"f\"\"g\""},
        Case{"UnclosedCommentRunsToTheEnd", "a<!-- <a href=x>b</a>", "\"a\""},
        Case{"DoctypeAndProcessingInstructionsAndCdata",
             "<!DOCTYPE html><?xml version=\"1.0\"?>x<![CDATA[<a href=y>]]>z", "\"x\"\"]]>z\""},
        Case{"LessThanThatStartsNoTag", "a < b <1 </ x>c</>d<", "\"a < b <1 \"\"c\"\"d<\""},
        Case{"ScriptIsRawText", "<script>var s = \"<a href='x'>\" + '</scr' + 'ipt>';</script ><p>",
             "<script>raw(script:var s = \"<a href='x'>\" + '</scr' + 'ipt>';)</script><p>"},
        Case{"ScriptHiddenInACommentHoldsWholeScripts",
             "<script><!--\ndocument.write('<script src=x></script>');\n--></script><a href=y>",
             "<script>raw(script:<!--\ndocument.write('<script src=x></script>');\n-->)"
             "</script><a href=y>"},
        Case{"ScriptCommentWithoutNestedScript", "<script><!-- x </script><p>",
             "<script>raw(script:<!-- x )</script><p>"},
        Case{"ScriptCommentClosedBeforeTheEnd", "<script><!-- <script> --> x</script>y",
             "<script>raw(script:<!-- <script> --> x)</script>\"y\""},
        Case{"ScriptEmptyComment", "<script><!--></script>y",
             "<script>raw(script:<!-->)</script>\"y\""},
        Case{"EndTagMustEndTheName", "<style>a</styles>b</STYLE>c",
             "<style>raw(style:a</styles>b)</style>\"c\""},
        Case{"RcdataDecodesReferences", "<title>A &amp; <b>B</b></title>",
             "<title>raw(title:A & <b>B</b>)</title>"},
        Case{"NoscriptTextareaAndTemplate",
             "<noscript><a href=n>N</a></noscript><textarea><a href=t></textarea>",
             "<noscript>raw(noscript:<a href=n>N</a>)</noscript>"
             "<textarea>raw(textarea:<a href=t>)</textarea>"},
        Case{"UnclosedScriptRunsToTheEnd", "<script>x<a href=y>",
             "<script>raw(script:x<a href=y>)"},
        Case{"UnfinishedTagIsDropped", "a<a href='x", "\"a\""}),
    caseName);

TEST(HtmlTokenizerNulTest, DroppedInTextReplacedInValues) {
    // The explicit length keeps both NUL characters, since building from the literal alone would
    // stop at the first; in text a NUL disappears, in an attribute value it becomes U+FFFD.
    EXPECT_EQ(dump(std::string("a\0b<a title=\"\0\">", 16)), "\"ab\"<a title=\uFFFD>");
}

// Pages built to make a careless reader search the rest of the page again
// and again: each must still be read in one pass (they would take minutes
// otherwise).
TEST(HtmlTokenizerLongPagesTest, ManyCommentsAndAttributesStayLinear) {
    std::u16string comments;
    // Every comment here is closed and gives no token, so only the final start tag remains.
    for (int i = 0; i < 200000; ++i)
        comments += u"<!--c-->";
    comments += u"<a href=x>";
    EXPECT_EQ(tokenizeHtml(comments).size(), 1u);

    std::u16string attributes = u"<a";
    // The second and third code units come from i % 26 and i / 26, so each of the 200000 names
    // differs from every other.
    for (int i = 0; i < 200000; ++i)
        attributes += u" a" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                      std::u16string(1, static_cast<char16_t>(0x4E00 + i / 26));
    // This is the name built for i = 0, so it is dropped as a duplicate and the count stays at
    // 200000.
    attributes += u" aa\u4E00=second>"; // the first attribute again
    const auto tokens = tokenizeHtml(attributes);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].attributes.size(), 200000u);
    // That first attribute had no '=' so its value is empty, and the later "second" must not
    // replace it.
    EXPECT_EQ(tokens[0].attributes[0].value, u"");
}

TEST(HtmlTokenizerPositionsTest, CoverTheirSourceText) {
    const std::u16string page = u"ab<a href='x'>c</a>";
    const auto tokens = tokenizeHtml(page);
    // The tokens are "ab", the a start tag, "c" and the end tag, in that order.
    ASSERT_EQ(tokens.size(), 4u);
    // begin and end are half-open UTF-16 offsets into the page, so the substring covers the tag
    // exactly, quotes included.
    EXPECT_EQ(page.substr(tokens[1].begin, tokens[1].end - tokens[1].begin), u"<a href='x'>");
    EXPECT_EQ(page.substr(tokens[3].begin, tokens[3].end - tokens[3].begin), u"</a>");
}

} // namespace
