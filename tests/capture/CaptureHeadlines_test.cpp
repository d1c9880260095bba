/*
 * Checks the two ways of turning an HTML page, given as a QString with the page's own address,
 * into an ordered list of topics (headline, link, synopsis). basicHeadlines is fed table-driven
 * cases through the parameterized CaptureHeadlinesBasicModeTest. Each case holds a UTF-8 page and
 * the exact topics expected in order. advancedHeadlines is run the same way with headline class
 * "hl" and synopsis class "syn". Standalone tests cover a whole news page, odd page addresses and
 * class matching. A seeded random test pieces markup fragments together and checks only the
 * properties every topic must keep in both modes.
 */
#include "capture/CaptureHeadlines.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>
#include <random>
#include <string>
#include <vector>

// gtest finds this overload by argument-dependent lookup, so a failing EXPECT_EQ prints each topic
// as a quoted triple of headline, link and synopsis rather than raw bytes.
void PrintTo(const TCapturedTopic& t, std::ostream* os) {
    *os << "(\"" << t.Headline.toStdString() << "\", \"" << t.Link.toStdString() << "\", \""
        << t.Synopsis.toStdString() << "\")";
}

namespace {

const QString pageAddress = QStringLiteral("http://site.test/news/index.html");

// Shorthand for basic mode against pageAddress, used by the table cases and the random test.
TCapturedTopics basic(const QString& page) {
    return basicHeadlines(page, pageAddress);
}

// name becomes the suffix of the generated test name through caseName, so it must be a valid gtest
// name and unique within one instantiation. expected is compared in order, so the position of each
// topic matters.
struct ModeCase {
    const char* name;
    const char* page; // UTF-8
    std::vector<TCapturedTopic> expected;
};

// Only the page is printed as the parameter, because the case name already shows in the test's own
// name.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.page;
}

// The synopsis defaults to empty, which is what basic mode must always give, as the random test
// checks.
TCapturedTopic topic(const char* headline, const char* link, const char* synopsis = "") {
    return {QString::fromUtf8(headline), QString::fromUtf8(link), QString::fromUtf8(synopsis)};
}

// Copies the topics into a std::vector so EXPECT_EQ compares them element by element, in order,
// with TCapturedTopic's equality, and prints them with PrintTo on failure.
std::vector<TCapturedTopic> asVector(const TCapturedTopics& topics) {
    return {topics.begin(), topics.end()};
}

// Passed to each INSTANTIATE_TEST_SUITE_P so that failures name the case, e.g.
// Links/CaptureHeadlinesBasicModeTest.TakesTheLinksABrowserFollows/AbsoluteLinks.
std::string caseName(const ::testing::TestParamInfo<ModeCase>& info) {
    return info.param.name;
}

class CaptureHeadlinesBasicModeTest : public ::testing::TestWithParam<ModeCase> {};

// Basic mode must give exactly the expected topics, with an empty synopsis, from each page.
TEST_P(CaptureHeadlinesBasicModeTest, TakesTheLinksABrowserFollows) {
    EXPECT_EQ(asVector(basic(QString::fromUtf8(GetParam().page))), GetParam().expected);
}

// Link rules. Surrounding quotes and white space are stripped and an inner space becomes %20.
// Scheme and host are lowercased while the path keeps its case. Only http and https survive.
// Addresses that fail to parse are dropped, such as a bad port or a host with a space. "&amp;" in
// an href decodes to "&", while "&copy=3" stays literal, as the HTML rule leaves a legacy
// reference followed by "=" in an attribute. Links to the page itself are dropped, even with
// another host case or ":80" or a fragment, but another query is kept.
INSTANTIATE_TEST_SUITE_P(
    Links, CaptureHeadlinesBasicModeTest,
    ::testing::Values(
        ModeCase{
            "AbsoluteLinks",
            R"(<a href="http://e.test/a.html">First</a> <a href='https://e.test/b'>Second</a>)",
            {topic("First", "http://e.test/a.html"), topic("Second", "https://e.test/b")}},
        ModeCase{"RelativeLinksResolveAgainstThePage",
                 R"(<a href="storm.html">Storm</a><a href="/sport/">Sport</a>)"
                 R"(<a href="../world/x.html">World</a><a href=//cdn.test/v>Video</a>)",
                 {topic("Storm", "http://site.test/news/storm.html"),
                  topic("Sport", "http://site.test/sport/"),
                  topic("World", "http://site.test/world/x.html"),
                  topic("Video", "http://cdn.test/v")}},
        ModeCase{
            "QuotesAndSpacesAreNotPartOfTheLink",
            "<a href=\" http://e.test/a b \">Spaced</a><a href=\"\t\nhttp://e.test/c\">Tab</a>",
            {topic("Spaced", "http://e.test/a%20b"), topic("Tab", "http://e.test/c")}},
        ModeCase{"AQueryHoldingAnAddressStaysRelative",
                 R"(<a href="/idnits?url=https://x.test/d.txt">Check</a>)",
                 {topic("Check", "http://site.test/idnits?url=https://x.test/d.txt")}},
        ModeCase{"ReferencesInTheLinkAreDecodedOnce",
                 R"(<a href="/p?a=1&amp;b=2&copy=3">Paged</a>)",
                 {topic("Paged", "http://site.test/p?a=1&b=2&copy=3")}},
        ModeCase{"CapitalsInSchemeAndHost",
                 R"(<A HREF="HTTP://E.TEST/Story">Caps</A>)",
                 {topic("Caps", "http://e.test/Story")}},
        ModeCase{"OnlyWebSchemes",
                 R"(<a href="javascript:void 0">Menu</a><a href="mailto:a@e.test">Mail</a>)"
                 R"(<a href="ftp://e.test/f">File</a><a href="tel:123">Call</a>)"
                 R"(<a href="http://e.test/ok">Web</a>)",
                 {topic("Web", "http://e.test/ok")}},
        ModeCase{"InvalidAddressesAreDropped",
                 R"(<a href="http://a b.test/">Space</a><a href="http://e.test:99999/">Port</a>)"
                 R"(<a href="http://?q">NoHost</a><a href="http://[::1">Bracket</a>)",
                 {}},
        ModeCase{"ThePageItselfAndItsFragmentsAreDropped",
                 R"(<a href="#top">Top</a><a href="">Self</a><a href="index.html#c">Comments</a>)"
                 R"(<a href="http://SITE.test:80/news/index.html">Again</a>)"
                 R"(<a href="index.html?page=2">Next page</a>)",
                 {topic("Next page", "http://site.test/news/index.html?page=2")}},
        ModeCase{"AnchorsWithoutHrefAreNoLinks", R"(<a name="x">Anchor</a><a>Plain</a>)", {}},
        ModeCase{"StylesheetsAndScriptsAreNoLinks",
                 R"(<link rel="stylesheet" href="/s.css"><script src="/a.js"></script>)"
                 R"(<a href="/story">Story</a>)",
                 {topic("Story", "http://site.test/story")}}),
    caseName);

// Base rules. The first base element carrying an href applies to every link, even links before it
// in the page. A relative base is resolved against the page address first. A base inside a
// template, or one that does not parse, leaves the page address in force.
INSTANTIATE_TEST_SUITE_P(
    Base, CaptureHeadlinesBasicModeTest,
    ::testing::Values(
        ModeCase{"BaseHrefAppliesToEveryLink",
                 R"(<a href="a.html">Before</a><base href="http://cdn.test/root/">)"
                 R"(<a href="b.html">After</a>)",
                 {topic("Before", "http://cdn.test/root/a.html"),
                  topic("After", "http://cdn.test/root/b.html")}},
        ModeCase{"RelativeBaseResolvesAgainstThePage",
                 R"(<base href="/other/"><a href="a.html">A</a>)",
                 {topic("A", "http://site.test/other/a.html")}},
        ModeCase{"FirstBaseWithHrefWins",
                 R"(<base target="_top"><base href="/one/"><base href="/two/"><a href=a>A</a>)",
                 {topic("A", "http://site.test/one/a")}},
        ModeCase{"BaseInsideATemplateDoesNotCount",
                 R"(<template><base href="/t/"></template><a href=a>A</a>)",
                 {topic("A", "http://site.test/news/a")}},
        ModeCase{"AnUnusableBaseLeavesThePage",
                 R"(<base href="http://a b/"><a href=a>A</a>)",
                 {topic("A", "http://site.test/news/a")}}),
    caseName);

// Markup inside script, style, noscript, comments, template, title and textarea never yields a
// link. "<!-->" closes at once as an empty comment, so the anchor after it counts.
INSTANTIATE_TEST_SUITE_P(
    HiddenContent, CaptureHeadlinesBasicModeTest,
    ::testing::Values(
        ModeCase{"ScriptStyleAndNoscriptHoldNoLinks",
                 "<script>document.write('<a href=\"/s\">Script story</a>');</script>"
                 "<style>a[href=\"/c\"]::after{content:'Style'}</style>"
                 "<noscript><a href=\"/n\">Noscript story</a></noscript>"
                 "<a href=\"/real\">Real story</a>",
                 {topic("Real story", "http://site.test/real")}},
        ModeCase{
            "CommentsTemplatesTitlesAndTextareasHoldNoLinks",
            "<!-- <a href=\"/old\">Old</a> --><!--><a href=\"/after\">After</a>"
            "<template><a href=\"/t\">Template</a></template>"
            "<title><a href=\"/ti\">Title</a></title><textarea><a href=\"/x\">X</a></textarea>",
            {topic("After", "http://site.test/after")}},
        ModeCase{"ScriptInsideALinkIsNoText",
                 "<a href=\"/s\"><script>var x = 1;</script>Story<style>.a{}</style></a>",
                 {topic("Story", "http://site.test/s")}}),
    caseName);

// Headline rules. References are decoded, and "&#150;" gives the same en dash as "&#8211;". White
// space runs collapse to one space. Block elements part words but inline ones do not. An image's
// alt text is not used, so an image-only anchor is blank and dropped. Zero-width and control
// characters are removed. An anchor left unclosed ends at the next anchor or at its table cell.
INSTANTIATE_TEST_SUITE_P(
    Headlines, CaptureHeadlinesBasicModeTest,
    ::testing::Values(
        ModeCase{"ReferencesDecoded",
                 "<a href=\"/c\">Caf&eacute; &amp; cr&egrave;me</a>"
                 "<a href=\"/s\">About&nbsp;sharing &copy 2026 &#8211; &#150;</a>",
                 {topic("Café & crème", "http://site.test/c"),
                  topic("About sharing © 2026 – –", "http://site.test/s")}},
        ModeCase{"TextOfTheWholeAnchorWithWhiteSpaceCollapsed",
                 "<a href=\"/b\">\n  <b>Big</b> news<br>today\n  <span>at&#9;noon</span></a>",
                 {topic("Big news today at noon", "http://site.test/b")}},
        ModeCase{"BlockEdgesPartWords",
                 "<a href=\"/d\"><h2>Title</h2><p>Teaser</p></a>",
                 {topic("Title Teaser", "http://site.test/d")}},
        ModeCase{"InlineEdgesDoNot",
                 "<a href=\"/i\">Un<b>break</b>able</a>",
                 {topic("Unbreakable", "http://site.test/i")}},
        ModeCase{"BlankHeadlinesAreDropped",
                 "<a href=\"/1\">   </a><a href=\"/2\">&nbsp;\t</a><a href=\"/3\">&#8203;</a>"
                 "<a href=\"/4\"><img src=\"x.png\" alt=\"Picture\"></a>",
                 {}},
        ModeCase{"InvisibleCharactersTrimmed",
                 "<a href=\"/z\">&#8203;News&#xFEFF; </a>",
                 {topic("News", "http://site.test/z")}},
        ModeCase{"UnstorableCharactersDropped",
                 "<a href=\"/u\">A&#1;B&#x7F;C&#xFFFF;</a>",
                 {topic("ABC", "http://site.test/u")}},
        ModeCase{"AnUnclosedAnchorEndsAtTheNext",
                 "<li><a href=\"/1\">One</li><li><a href=\"/2\">Two</li>",
                 {topic("One", "http://site.test/1"), topic("Two", "http://site.test/2")}},
        ModeCase{"AnAnchorLeftOpenInACellEndsWithIt",
                 "<table><tr><td><a href=\"/1\">One<td>Not one</td></tr><tr><td><a href=\"/2\">Two"
                 "</table>After",
                 {topic("One", "http://site.test/1"), topic("Two", "http://site.test/2")}},
        ModeCase{"AnAnchorHoldingATableKeepsItsCells",
                 "<a href=\"/t\"><table><tr><td>Left<td>Right</table></a>",
                 {topic("Left Right", "http://site.test/t")}},
        ModeCase{"AstralLettersKept",
                 "<a href=\"/e\">Smile \xF0\x9F\x99\x82</a>",
                 {topic("Smile \xF0\x9F\x99\x82", "http://site.test/e")}}),
    caseName);

// One topic per resolved address, placed where the address first appears. When the first link has
// no text, the topic keeps that place but takes the headline of a later link to the same address,
// so s1 comes before s2. Different fragments count as different addresses.
INSTANTIATE_TEST_SUITE_P(
    Duplicates, CaptureHeadlinesBasicModeTest,
    ::testing::Values(
        ModeCase{"OneTopicPerAddress",
                 "<a href=\"/s\">Storm</a><a href=\"http://site.test/s\">More</a>"
                 "<a href=\"../s\">Again</a><a href=\"/t\">Other</a>",
                 {topic("Storm", "http://site.test/s"), topic("Other", "http://site.test/t")}},
        ModeCase{
            "AnImageLinkFirstTakesTheTextOfTheNext",
            "<a href=\"/s1\"><img src=\"s1.jpg\" alt=\"\"></a><a href=\"/s2\">Second</a>"
            "<h3><a href=\"/s1\">First story</a></h3>",
            {topic("First story", "http://site.test/s1"), topic("Second", "http://site.test/s2")}},
        ModeCase{"AFragmentMakesAnotherAddress",
                 "<a href=\"/s\">Story</a><a href=\"/s#comments\">12 comments</a>",
                 {topic("Story", "http://site.test/s"),
                  topic("12 comments", "http://site.test/s#comments")}}),
    caseName);

// A real-shaped news page: navigation (its link to the page itself
// dropped), a lead story whose picture links first, teasers with relative
// links, a script that writes links, social links and a footer.
TEST(CaptureHeadlinesBasicPageTest, ANewsFrontPage) {
    const QString page = QString::fromUtf8(R"page(<!DOCTYPE html>
<html lang="en"><head>
<meta charset="utf-8"><title>The Daily &amp; Weekly</title>
<link rel="stylesheet" href="/static/site.css?v=3">
<link rel="alternate" type="application/rss+xml" href="/feed.xml">
<script>window.dataLayer=[];function go(){location.href='/track?x=<a href="/ad">'}</script>
<style>.nav a:hover{color:red}</style>
</head><body>
<header><a href="/" class="logo"><img src="/logo.svg" alt="The Daily"></a>
<nav><ul><li><a href="/news/">News</a></li><li><a href="/sport/">Sport</a>
<li><a href="javascript:openMenu()">More&hellip;</a></ul></nav></header>
<main>
<article class="lead"><a href="/news/2026/12/storm-hits-coast.html"><img
 src="/img/storm.jpg" alt="Waves"></a>
<h2><a href="/news/2026/12/storm-hits-coast.html">Storm hits the coast &ndash; thousands without power</a></h2>
<p>By <a href="mailto:desk@daily.test">the desk</a></p></article>
<article><h3><a href=" /news/2026/12/caf%C3%A9-closes.html ">Caf&eacute; on Main Street closes after 80&nbsp;years</a></h3></article>
<article><h3><a href="../culture/review?id=42&amp;ref=home">Review: &lsquo;The Quiet Year&rsquo;</a></h3></article>
<!-- <article><a href="/news/draft.html">Draft story</a></article> -->
<noscript><a href="/nojs.html">Enable JavaScript</a></noscript>
</main>
<footer><a href="#top">Back to top</a> <a href="https://social.test/daily" rel="me">Follow us</a>
<a href="/about/">About&nbsp;us</a></footer>
</body></html>)page");
    // The existing %C3%A9 escape is kept as written, and "../culture" climbs out of /news/ to
    // /culture.
    EXPECT_EQ(
        asVector(basicHeadlines(page, QStringLiteral("https://daily.test/news/"))),
        (std::vector<TCapturedTopic>{
            topic("Sport", "https://daily.test/sport/"),
            topic("Storm hits the coast – thousands without power",
                  "https://daily.test/news/2026/12/storm-hits-coast.html"),
            topic("Café on Main Street closes after 80 years",
                  "https://daily.test/news/2026/12/caf%C3%A9-closes.html"),
            topic("Review: ‘The Quiet Year’", "https://daily.test/culture/review?id=42&ref=home"),
            topic("Follow us", "https://social.test/daily"),
            topic("About us", "https://daily.test/about/"),
        }));
}

// The logo links to "/" first with an image only; the page's own address
// with a fragment is the page itself.
TEST(CaptureHeadlinesBasicPageTest, TheRootLinkTakesItsHeadlineFromALaterTextLink) {
    const QString page = QStringLiteral(
        R"(<a href="/"><img src=l.png alt=Home></a><a href="#main">Skip</a><a href="/">Home page</a>)");
    EXPECT_EQ(asVector(basicHeadlines(page, QStringLiteral("http://site.test/index.html"))),
              std::vector{topic("Home page", "http://site.test/")});
}

// With a page address that does not parse, relative links have nothing to resolve against and are
// dropped, while absolute links still make topics.
TEST(CaptureHeadlinesBasicPageTest, AnUnusablePageAddressStillTakesAbsoluteLinks) {
    const QString page =
        QStringLiteral(R"(<a href="rel.html">Rel</a><a href="http://e.test/">Abs</a>)");
    EXPECT_EQ(asVector(basicHeadlines(page, QStringLiteral("not an address"))),
              std::vector{topic("Abs", "http://e.test/")});
}

// Advanced mode takes anchors by class and attaches synopses by class, here "hl" and "syn".
class CaptureHeadlinesAdvancedModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CaptureHeadlinesAdvancedModeTest, TakesTheAnchorsOfTheHeadlineClass) {
    EXPECT_EQ(
        asVector(advancedHeadlines(QString::fromUtf8(GetParam().page), pageAddress, "hl", "syn")),
        GetParam().expected);
}

// Advanced rules. The headline class must be a whole space-separated token and matches
// case-sensitively. A synopsis is the first "syn" element after a headline and before the next
// one; one before any headline is ignored. The synopsis keeps its inner markup and references raw
// and trimmed. Only its href and src values are rewritten to absolute addresses, keeping each
// value's own quoting, while javascript and mailto stay as written. An anchor without href links
// to the page itself, unlike in basic mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureHeadlinesAdvancedModeTest,
    ::testing::Values(
        ModeCase{
            "AnchorsWithTheirSynopses",
            R"(<a class="hl" href="http://e.test/1">One</a><div class="syn">First</div>)"
            R"(<a class="hl" href="http://e.test/2">Two</a><span class="syn">Second</span>)",
            {topic("One", "http://e.test/1", "First"), topic("Two", "http://e.test/2", "Second")}},
        ModeCase{"ClassIsOneOfTheElementsClasses",
                 R"(<a class="story hl big" href="/1">One</a><p class=" syn extra ">S1</p>)"
                 R"(<a class="hlx" href="/2">Not</a><a class="HL" href="/3">Not either</a>)",
                 {topic("One", "http://site.test/1", "S1")}},
        ModeCase{
            "RelativeHrefsResolveAgainstThePage",
            R"(<a class=hl href="/news/storm.html">Storm</a><a class=hl href="x?a=1&amp;b">X</a>)",
            {topic("Storm", "http://site.test/news/storm.html"),
             topic("X", "http://site.test/news/x?a=1&b")}},
        ModeCase{
            "ASynopsisBelongsToItsOwnHeadline",
            R"(<a class="hl" href="/1">One</a><a class="hl" href="/2">Two</a>)"
            R"(<div class="syn">Second's</div>)",
            {topic("One", "http://site.test/1"), topic("Two", "http://site.test/2", "Second's")}},
        ModeCase{"ASynopsisBeforeTheFirstHeadlineBelongsToNone",
                 R"(<div class="syn">Orphan</div><a class="hl" href="/1">One</a>)",
                 {topic("One", "http://site.test/1")}},
        ModeCase{
            "NestedElementsAndMarkupStayInTheSynopsis",
            "<a class=hl href=/1>One</a><div class='syn'>\n  <div>Inner</div> and "
            "<b>bold</b> &amp; more\n</div><div>after</div>",
            {topic("One", "http://site.test/1", "<div>Inner</div> and <b>bold</b> &amp; more")}},
        ModeCase{
            "AddressesInTheSynopsisWrittenInFull",
            "<a class=hl href=/1>One</a><div class=syn><a href=\"more.html?a=1&amp;b\">More</a>"
            "<img src='/i/p x.png' alt=''> <a href=//e.test/>E</a> <a href=\"#n\">N</a> "
            "<a href=\"javascript:go()\">J</a> <a href=\"mailto:a@e.test\">M</a></div>",
            {topic("One", "http://site.test/1",
                   "<a href=\"http://site.test/news/more.html?a=1&amp;b\">More</a>"
                   "<img src='http://site.test/i/p%20x.png' alt=''> "
                   "<a href=http://e.test/>E</a> "
                   "<a href=\"http://site.test/news/index.html#n\">N</a> "
                   "<a href=\"javascript:go()\">J</a> <a href=\"mailto:a@e.test\">M</a>")}},
        ModeCase{"HeadlineTextDecodedAndCollapsed",
                 "<a class=hl href=/c>\n Caf&eacute;&nbsp;<em>news</em>\n</a>",
                 {topic("Café news", "http://site.test/c")}},
        ModeCase{"AnchorWithoutHrefLinksToThePage",
                 R"(<a class="hl">Here</a>)",
                 {topic("Here", "http://site.test/news/index.html")}},
        ModeCase{"BlankOrNonWebAnchorsMakeNoTopic",
                 R"(<a class="hl" href="/1"> </a><a class="hl" href="javascript:x">Js</a>)",
                 {}},
        ModeCase{
            "HiddenAnchorsDoNotCount",
            R"(<!-- <a class="hl" href="/c">C</a> --><script>'<a class="hl" href="/s">S</a>'</script>)",
            {}}),
    caseName);

// Synopsis classes are matched by exact case, so "Syn" is found only when asked for as "Syn".
TEST(CaptureHeadlinesAdvancedClassesTest, ClassesAreMatchedInTheirOwnCase) {
    const QString page =
        QStringLiteral(R"(<a class="hl" href="/1">One</a><div class="Syn">S</div>)");
    EXPECT_EQ(asVector(advancedHeadlines(page, pageAddress, "hl", "syn")),
              std::vector{topic("One", "http://site.test/1")});
    EXPECT_EQ(asVector(advancedHeadlines(page, pageAddress, "hl", "Syn")),
              std::vector{topic("One", "http://site.test/1", "S")});
}

// The class argument is split on white space, with extra spaces ignored. An anchor needs every
// listed class, so only the one carrying both "lead" and "hl" matches.
TEST(CaptureHeadlinesAdvancedClassesTest, SeveralTypedClassesMustAllBePresent) {
    const QString page =
        QStringLiteral(R"(<a class="hl lead" href="/1">Lead</a><a class="hl" href="/2">Other</a>)");
    EXPECT_EQ(asVector(advancedHeadlines(page, pageAddress, " lead  hl ", "syn")),
              std::vector{topic("Lead", "http://site.test/1")});
}

// An empty or blank class list matches no anchor at all, even one whose class attribute is itself
// empty.
TEST(CaptureHeadlinesAdvancedClassesTest, EmptyHeadlineClassFindsNothing) {
    const QString page = QStringLiteral(R"(<a class="" href="/1">One</a>)");
    EXPECT_TRUE(advancedHeadlines(page, pageAddress, "", "syn").isEmpty());
    EXPECT_TRUE(advancedHeadlines(page, pageAddress, "  ", "syn").isEmpty());
}

// Pages put together from the pieces the rules look for, in every order:
// whatever they hold, both modes end and keep their promises about what a
// topic holds.
QString randomPage(std::mt19937& random) {
    // Fragments include half-finished tags, quotes, comments and script openers, so unclosed
    // constructs are common. A lone high surrogate, "&#0;" and "&#x1;" exercise the control and
    // surrogate checks below.
    static const QStringList pieces = {"<a ",
                                       "</a>",
                                       "<A ",
                                       "<a href=",
                                       "class=\"hl\"",
                                       "class=",
                                       "\"hl",
                                       "href=\"",
                                       "href=\"http://e.test/",
                                       "https://e.test/",
                                       "//",
                                       "../",
                                       "#",
                                       "\"",
                                       "'",
                                       ">",
                                       "<",
                                       "<div class=\"syn\">",
                                       "</div>",
                                       "<base href=",
                                       "<script>",
                                       "</script>",
                                       "<br>",
                                       " ",
                                       "x",
                                       "word",
                                       "\r\n",
                                       "\t",
                                       "é",
                                       QString::fromUtf8("\xF0\x9F\x99\x82"),
                                       QString(QChar(0xD800)),
                                       "&amp;",
                                       "&#0;",
                                       "&#x1;",
                                       "&nbsp;",
                                       "<!-- ",
                                       "-->",
                                       "<title>",
                                       "</title>"};
    // A page may hold from 0 to 60 pieces, so the empty page is among the inputs.
    std::uniform_int_distribution<int> length(0, 60);
    std::uniform_int_distribution<qsizetype> piece(0, pieces.size() - 1);
    QString page;
    for (int i = length(random); i > 0; --i)
        page += pieces[piece(random)];
    return page;
}

// Flags C0 controls below 0x20 (including tab, CR and LF) as well as 0x7F to 0x9F. Headlines must
// therefore carry white space only as plain spaces.
bool hasControl(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return true;
    return false;
}

// A high surrogate directly followed by a low one is a valid pair and is skipped with the extra
// ++i; any other surrogate is lone. For example, the pair D83D DE42 passes, but D800 followed by
// "x" fails.
bool hasLoneSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// What a feed check asks of an address: a web scheme, a host, nothing that
// may not stand in an address.
bool isStorableAddress(const QString& link) {
    if (!link.startsWith(u"http://") && !link.startsWith(u"https://"))
        return false;
    const QString rest = link.mid(link.indexOf(u"//") + 2);
    if (rest.isEmpty() || rest.startsWith(u'/'))
        return false;
    // Any space, control, non-ASCII character, double quote, angle bracket or backslash fails, so
    // links must arrive percent-encoded; for example, "é" must appear as %C3%A9.
    for (const QChar c : link)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || QStringView(u"\"<>\\").contains(c))
            return false;
    return true;
}

// Fixed seed, so every run builds the same 3000 pages and a failure can be reproduced.
// SCOPED_TRACE prints the offending page.
TEST(CaptureHeadlinesOddPagesTest, BothModesEndAndKeepTheirPromises) {
    std::mt19937 random(20261213);
    for (int round = 0; round < 3000; ++round) {
        const QString page = randomPage(random);
        SCOPED_TRACE(page.toStdString());
        // Collects basic-mode addresses to check that no address appears twice.
        QStringList links;
        for (const TCapturedTopic& t : basic(page)) {
            EXPECT_FALSE(t.Headline.isEmpty());
            EXPECT_EQ(t.Headline, t.Headline.trimmed());
            EXPECT_FALSE(hasControl(t.Headline));
            EXPECT_FALSE(hasLoneSurrogate(t.Headline));
            // Basic mode never fills the synopsis.
            EXPECT_TRUE(t.Synopsis.isEmpty());
            EXPECT_TRUE(isStorableAddress(t.Link)) << t.Link.toStdString();
            EXPECT_FALSE(links.contains(t.Link));
            links.append(t.Link);
        }
        // Advanced topics are not checked for trimming or duplicate links, since only the basic
        // loop makes those two checks.
        for (const TCapturedTopic& t : advancedHeadlines(page, pageAddress, "hl", "syn")) {
            EXPECT_FALSE(t.Headline.isEmpty());
            EXPECT_FALSE(hasControl(t.Headline));
            EXPECT_FALSE(hasLoneSurrogate(t.Headline));
            EXPECT_TRUE(isStorableAddress(t.Link)) << t.Link.toStdString();
            // Only the addresses in it are rewritten.
            if (!t.Synopsis.contains(u"href") && !t.Synopsis.contains(u"src")) {
                // A synopsis holding neither "href" nor "src" has nothing to rewrite, so it must
                // appear in the page exactly as cut out, without any decoding.
                EXPECT_TRUE(page.contains(t.Synopsis));
            }
        }
    }
}

} // namespace
