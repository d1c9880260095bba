#include "capture/HtmlTree.h"
#include "capture/Selectors.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A small page with what the HTML5 tree rules change: a table without tbody,
// a paragraph closed by the next, misnested <b><i>, which leaves a second
// <i> carrying the same id.
const char* const page = R"(<!DOCTYPE html>
<html id=html><head id=head><title id=title>T</title></head>
<body id=body>
<div id=d1 class="news top" lang="en-GB" data-x="alpha beta">
  <h2 id=h1><a id=a1 href="/one" rel="Next">One</a></h2>
  <p id=p1 class=summary>First</p>
  <p id=p2 class="summary">Second <span id=s1></span></p>
  <ul id=ul>
    <li id=li1>a</li><li id=li2 class=odd>b</li><li id=li3>c</li><li id=li4>d</li><li id=li5>e</li>
  </ul>
</div>
<div id=d2 class="news" lang="en">
  <table id=t><tr id=r1><td id=c1>x</td></tr></table>
  <p id=p3>Third<p id=p4>Fourth
  <p id=p5><b id=b1><i id=i1>x</b>y</i></p>
</div>
<img id=img class="w:50" src="pic.png" alt="">
</body></html>)";

// The elements found, by id (by name when they have none), as a browser's
// querySelectorAll lists them.
std::string found(const THtmlTree& tree, const std::string& selector) {
    std::string out;
    for (THtmlNodeId n : TSelector(selector).select(tree, tree.document())) {
        const auto id = tree.attribute(n, "id");
        out += (out.empty() ? "" : " ") + std::string(id ? *id : tree.name(n));
    }
    return out;
}

struct MatchCase {
    const char* selector;
    const char* matches;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.selector;
}

class SelectorsMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SelectorsMatchTest, FindsWhatABrowserFinds) {
    static const THtmlTree tree(page);
    EXPECT_EQ(found(tree, GetParam().selector), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectorsMatchTest,
    ::testing::Values(
        // Type, universal, id, class.
        MatchCase{"li", "li1 li2 li3 li4 li5"}, MatchCase{"DIV.news > H2", "h1"},
        MatchCase{"#d2", "d2"}, MatchCase{"#D1", ""}, MatchCase{".news", "d1 d2"},
        MatchCase{".news.top", "d1"}, MatchCase{"ul > *", "li1 li2 li3 li4 li5"},
        MatchCase{".w\\:50", "img"}, MatchCase{"#\\64 1", "d1"},
        MatchCase{"li/* a comment */.odd", "li2"},
        // The tree a browser builds.
        MatchCase{"table > tr", ""}, MatchCase{"table > tbody > tr > td", "c1"},
        MatchCase{"div > p", "p1 p2 p3 p4 p5"}, MatchCase{"#i1", "i1 i1"}, MatchCase{"b > i", "i1"},
        MatchCase{"p > i", "i1"}, MatchCase{":root", "html"},
        // Combinators and lists.
        MatchCase{"div.top p", "p1 p2"}, MatchCase{"div p span", "s1"}, MatchCase{"h2 + p", "p1"},
        MatchCase{"h2 ~ p", "p1 p2"}, MatchCase{"p ~ p", "p2 p4 p5"},
        MatchCase{"li + li + li", "li3 li4 li5"}, MatchCase{"img, a", "a1 img"},
        MatchCase{"html > body > div:first-of-type > h2 a", "a1"},
        MatchCase{"body > * > * > *", "a1 s1 li1 li2 li3 li4 li5 tbody b1 i1"},
        // Structural pseudo-classes.
        MatchCase{"li:first-child", "li1"}, MatchCase{"li:last-child", "li5"},
        MatchCase{"li:nth-child(2n+1)", "li1 li3 li5"},
        MatchCase{"li:nth-child(odd)", "li1 li3 li5"}, MatchCase{"li:nth-child(even)", "li2 li4"},
        MatchCase{"li:nth-child(-n+2)", "li1 li2"}, MatchCase{"li:nth-child( 3n - 1 )", "li2 li5"},
        MatchCase{"li:nth-child(0n+0)", ""}, MatchCase{"li:nth-last-child(2)", "li4"},
        MatchCase{"ul li:nth-of-type(3)", "li3"}, MatchCase{"p:nth-of-type(2)", "p2 p4"},
        MatchCase{"p:nth-last-of-type(1)", "p2 p5"}, MatchCase{"p:first-of-type", "p1 p3"},
        MatchCase{"p:last-of-type", "p2 p5"}, MatchCase{"a:only-child", "a1"},
        MatchCase{"h2:only-child", ""}, MatchCase{"span:only-of-type", "s1"},
        MatchCase{"span:empty", "s1"}, MatchCase{"li:empty", ""},
        // Negation.
        MatchCase{"li:not(.odd)", "li1 li3 li4 li5"},
        MatchCase{"p:not(:first-of-type)", "p2 p4 p5"},
        MatchCase{"li:not(:first-child, :last-child)", "li2 li3 li4"},
        MatchCase{"div:not([lang=en])", "d1"},
        // Attributes.
        MatchCase{"[lang]", "d1 d2"}, MatchCase{"[lang|=en]", "d1 d2"},
        MatchCase{"[lang=en]", "d2"}, MatchCase{"[lang|=EN]", "d1 d2"},
        MatchCase{"[data-x~=beta]", "d1"}, MatchCase{"[data-x~=alp]", ""},
        MatchCase{"[data-x~='']", ""}, MatchCase{"[data-x^=alp]", "d1"},
        MatchCase{"[data-x^='']", ""}, MatchCase{"[data-x$=eta]", "d1"},
        MatchCase{"[data-x*='a b']", "d1"}, MatchCase{"[href^='/']", "a1"},
        MatchCase{"[rel=next]", "a1"}, MatchCase{"[class=Summary]", ""},
        MatchCase{"[class=Summary i]", "p1 p2"}, MatchCase{"[ID=\"p3\"]", "p3"},
        MatchCase{"[alt='']", "img"}));

struct ErrorCase {
    const char* selector;
    const char* reason;
    std::size_t position;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.selector;
}

class SelectorsErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SelectorsErrorTest, SaysWhyAndWhere) {
    try {
        TSelector selector(GetParam().selector);
        FAIL() << "accepted";
    } catch (const TSelectorError& e) {
        EXPECT_EQ(e.reason(), GetParam().reason);
        EXPECT_EQ(e.position(), GetParam().position);
        EXPECT_NE(std::string(e.what()).find(std::to_string(GetParam().position + 1)),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectorsErrorTest,
    ::testing::Values(
        ErrorCase{"", "The selector is empty", 0}, ErrorCase{"  ", "The selector is empty", 2},
        ErrorCase{"div >", "A selector was expected", 5},
        ErrorCase{"div >> p", "Unexpected \">\"", 5}, ErrorCase{",a", "Unexpected \",\"", 0},
        ErrorCase{"a,", "A selector was expected", 2}, ErrorCase{"#1a", "Unexpected \"1\"", 1},
        ErrorCase{"é > ü!", "Unexpected \"!\"", 5},
        ErrorCase{"a[href", "An attribute selector is not closed with \"]\"", 1},
        ErrorCase{"a[href='x", "A quoted value is not closed", 7},
        ErrorCase{"[a=1]", "An attribute value (a name or a quoted text) was expected", 3},
        ErrorCase{"[a=b c]", "Unexpected \"c\"", 5},
        ErrorCase{"p:hover", "Unknown or unsupported pseudo-class \":hover\"", 1},
        ErrorCase{"p::before",
                  "Pseudo-elements such as \"::before\" stand for no element of the page", 1},
        ErrorCase{"li:nth-child(2x)", "\"2x\" is not of the form an+b", 13},
        ErrorCase{"li:nth-child(+ 2n)", "\"+ 2n\" is not of the form an+b", 13},
        ErrorCase{"li:nth-child(2", "\"(\" is not closed with \")\"", 12},
        ErrorCase{"a:not(b c)", "\":not()\" takes simple selectors, without combinators", 7},
        ErrorCase{"svg|rect", "Namespace prefixes (\"|\") are not supported", 3},
        ErrorCase{":not(:not(:not(:not(:not(a)))))", "\":not()\" is nested more than 4 deep", 20}));

TEST(SelectorsLimitsTest, OverlongAndOverchainedSelectorsAreRefused) {
    std::string chain = "a";
    for (std::size_t i = 1; i < TSelector::maxCompounds; ++i)
        chain += " a";
    EXPECT_NO_THROW(TSelector{chain});
    EXPECT_THROW(TSelector{chain + " a"}, TSelectorError);
    EXPECT_THROW(TSelector(std::string(TSelector::maxLength + 1, 'a')), TSelectorError);
}

TEST(SelectorsMatchingTest, QuirksPagesIgnoreTheCaseOfClassesAndIds) {
    const THtmlTree tree("<div id=Main class=Story>x</div>");
    ASSERT_TRUE(tree.quirks());
    EXPECT_EQ(found(tree, "#main.story"), "Main");
}

TEST(SelectorsMatchingTest, ScopeHoldsOnlyDescendantsButTheWholeSelectorCounts) {
    const THtmlTree tree(page);
    const THtmlNodeId d1 = TSelector("#d1").first(tree, tree.document());
    std::string ids;
    for (THtmlNodeId n : TSelector("body p").select(tree, d1))
        ids += std::string(*tree.attribute(n, "id")) + " ";
    EXPECT_EQ(ids, "p1 p2 ");
    EXPECT_EQ(TSelector("#d1").first(tree, d1), THtmlTree::npos);
}

TEST(SelectorsHtmlTreeDepthTest, DeeperElementsBecomeSiblingsAsInBrowsers) {
    // 20,000 nested divs would cost gumbo and the matcher time that grows
    // with the square of the depth; past the limit they come side by side.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<div class=d><!-- <p> --><script>'<b>'</script>";
    deep += "<span>x</span>";
    const THtmlTree tree(deep);
    EXPECT_EQ(TSelector("div").select(tree, 0).size(), 20000u);
    EXPECT_EQ(TSelector("div:empty").select(tree, 0).size(), 0u);
    EXPECT_EQ(TSelector("div div div div span").select(tree, 0).size(), 1u);
    EXPECT_EQ(TSelector("p div div div div").select(tree, 0).size(), 0u);
    std::size_t depth = 0;
    for (THtmlNodeId n = TSelector("span").first(tree, 0); n != 0; n = tree.parent(n))
        ++depth;
    EXPECT_EQ(depth, THtmlTree::maxDepth + 2); // the span at the limit, under body and html
}

TEST(SelectorsHtmlTreeTextTest, TextAndInnerHtmlAreWhatABrowserShows) {
    const THtmlTree tree("<!DOCTYPE html><div id=x>  A &amp; <b title='a\"b'>B&nbsp;</b>\n"
                         "<script>if (a<b) x()</script><br> C&lt; <!-- gone --></div>");
    const THtmlNodeId div = TSelector("#x").first(tree, tree.document());
    EXPECT_EQ(tree.textOf(div), "A & B\xC2\xA0 C<");
    EXPECT_EQ(tree.innerHtml(div), "  A &amp; <b title=\"a&quot;b\">B&nbsp;</b>\n"
                                   "<script>if (a<b) x()</script><br> C&lt; ");
}

} // namespace
