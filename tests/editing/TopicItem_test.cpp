/*
 * Checks building, reading, editing and placing of feed item elements for the topic editor.
 * buildTopicItem writes a whole new item from TTopicFields in one fixed element order. readTopic
 * reads an item into TTopicOnEdit, and loadedFields copies that into the fields Edit shows,
 * turning the stored synopsis into its editable form. applyTopicEdits compares the fields as
 * loaded with the fields as edited and touches only the elements whose field differs. Elements it
 * does not know, comments and processing instructions are left where they were. insertTopic places
 * a built item after a given item index, or at the end of the channel.
 */
#include "editing/EditingTestSupport.h"
#include "editing/SynopsisText.h"
#include "editing/TopicItem.h"
#include "feed/FeedLookups.h"

#include <stdexcept>

namespace {

// The date is fixed so that expected markup does not depend on the clock.
TTopicFields headlineOnly(const QString& headline) {
    TTopicFields fields;
    fields.headline = headline;
    fields.pubDate = "Sat, 14 Mar 2026 09:26:53 +0000";
    return fields;
}

// The expected order is title, link, description, author, comments, source, category, guid,
// enclosure, pubDate. The ampersand in the title stays raw inside CDATA, while the one in the link
// is escaped as &amp;. The synopsis line break is stored as three spaces. The enclosure's
// attributes are expected as length, type, url.
TEST(TopicItemTest, EveryFieldIsWrittenInTheItemWritersOrder) {
    const auto model = loadFeed(feedWith("", "<item><title>old</title></item>"));
    TTopicFields fields = headlineOnly("A & B");
    fields.link = "http://example.invalid/a?x=1&y=2";
    fields.synopsis = "line one\nline two";
    fields.author = "ann@example.invalid";
    fields.comments = "http://example.invalid/c";
    fields.source = "Wire";
    fields.category = "News";
    fields.categoryDomain = "http://example.invalid/cats";
    fields.guid = "g-1";
    fields.guidPermaLink = "false";
    fields.enclosureUrl = "http://example.invalid/e.mp3";
    fields.enclosureLength = "1234";
    fields.enclosureType = "audio/mpeg";
    EXPECT_EQ(
        markup(buildTopicItem(model->document(), fields)),
        "<item><title><![CDATA[A & B]]></title>"
        "<link>http://example.invalid/a?x=1&amp;y=2</link>"
        "<description><![CDATA[line one   line two]]></description>"
        "<author>ann@example.invalid</author><comments>http://example.invalid/c</comments>"
        "<source>Wire</source>"
        "<category domain=\"http://example.invalid/cats\">News</category>"
        "<guid isPermaLink=\"false\">g-1</guid>"
        "<enclosure length=\"1234\" type=\"audio/mpeg\" url=\"http://example.invalid/e.mp3\"/>"
        "<pubDate>Sat, 14 Mar 2026 09:26:53 +0000</pubDate></item>");
}

// A link and a pubDate element appear even when empty. A category or guid brings its attribute
// along even when that is empty. A domain, length or type alone writes nothing without its
// category or address.
TEST(TopicItemTest, OptionalFieldsAreWrittenOnlyWhenNotEmpty) {
    const auto model = loadFeed(feedWith("", ""));
    const TXmlDocumentPtr& doc = model->document();
    const struct {
        const char* what;
        void (*fill)(TTopicFields&);
        std::string expected;
    } cases[] = {
        {"headline only", [](TTopicFields&) {},
         "<item><title><![CDATA[H]]></title><link></link><pubDate>P</pubDate></item>"},
        // A synopsis of nothing but three-space runs is no synopsis.
        {"synopsis of blanks", [](TTopicFields& f) { f.synopsis = "      "; },
         "<item><title><![CDATA[H]]></title><link></link><pubDate>P</pubDate></item>"},
        {"author without synopsis", [](TTopicFields& f) { f.author = "Ann"; },
         "<item><title><![CDATA[H]]></title><link></link><author>Ann</author><pubDate>P</pubDate>"
         "</item>"},
        {"category with an empty domain", [](TTopicFields& f) { f.category = "C"; },
         "<item><title><![CDATA[H]]></title><link></link><category domain=\"\">C</category>"
         "<pubDate>P</pubDate></item>"},
        {"domain without category", [](TTopicFields& f) { f.categoryDomain = "d"; },
         "<item><title><![CDATA[H]]></title><link></link><pubDate>P</pubDate></item>"},
        {"guid with an empty permalink", [](TTopicFields& f) { f.guid = "G"; },
         "<item><title><![CDATA[H]]></title><link></link><guid isPermaLink=\"\">G</guid>"
         "<pubDate>P</pubDate></item>"},
        {"enclosure before a probe", [](TTopicFields& f) { f.enclosureUrl = "u"; },
         "<item><title><![CDATA[H]]></title><link></link>"
         "<enclosure length=\"\" type=\"\" url=\"u\"/><pubDate>P</pubDate></item>"},
        {"length and type without address",
         [](TTopicFields& f) {
             f.enclosureLength = "1";
             f.enclosureType = "t";
         },
         "<item><title><![CDATA[H]]></title><link></link><pubDate>P</pubDate></item>"},
        {"synopsis with markup", [](TTopicFields& f) { f.synopsis = "<p>a]]>b</p>"; },
         "<item><title><![CDATA[H]]></title><link></link>"
         "<description><![CDATA[<p>a]]]]><![CDATA[>b</p>]]></description>"
         "<pubDate>P</pubDate></item>"},
    };
    // Every case starts from headline H and date P, then fill sets just the field being tried.
    for (const auto& c : cases) {
        TTopicFields fields;
        fields.headline = "H";
        fields.pubDate = "P";
        c.fill(fields);
        EXPECT_EQ(markup(buildTopicItem(doc, fields)), c.expected) << c.what;
    }
}

// What Edit puts into the controls for the first item of doc.
TTopicFields loadedFields(const TXmlDocumentPtr& doc) {
    // Category and guid are optional when read. An absent one becomes an empty field here, the
    // same as an empty one.
    const TTopicOnEdit topic = readTopic(itemsOf(doc).item(0));
    TTopicFields fields;
    fields.headline = topic.headline;
    fields.link = topic.link;
    // The stored synopsis has its three-space runs turned back into line breaks, as the editor
    // shows it.
    fields.synopsis = editableSynopsis(topic.synopsis);
    fields.author = topic.author;
    fields.comments = topic.comments;
    fields.source = topic.source;
    fields.category = topic.category.value_or(QString());
    fields.categoryDomain = topic.categoryDomain;
    fields.guid = topic.guid.value_or(QString());
    fields.guidPermaLink = topic.guidPermaLink;
    fields.enclosureUrl = topic.enclosureUrl;
    fields.enclosureLength = topic.enclosureLength;
    fields.enclosureType = topic.enclosureType;
    fields.pubDate = topic.pubDate;
    return fields;
}

// Items as other programs write them: fields in other orders, fields
// missing, other vocabularies, markup in CDATA or escaped.
const std::string podcastItem =
    "<item id=\"7\"><description><![CDATA[<p>Show notes</p>\n<pre>  a\n  b</pre>]]>"
    "</description><itunes:duration>12:00</itunes:duration>"
    "<guid isPermaLink=\"false\">ep-7</guid><title>Episode 7</title>"
    "<category>First</category><!-- kept note --><category domain=\"d\">Second</category>"
    "<media:content url=\"m.jpg\"><media:title>T</media:title></media:content>"
    "<enclosure url=\"a.mp3\" length=\"1\" type=\"audio/mpeg\"/><?app keep?>"
    "<enclosure url=\"b.mp3\" length=\"2\" type=\"audio/mpeg\"/>"
    "<content:encoded><![CDATA[<b>x</b>]]></content:encoded>"
    "<pubDate>Tue, 5 Apr 2005 14:30 PST</pubDate></item>";

// Passing the loaded fields as both old and new means no field differs. The item's markup must
// then come out byte for byte the same. This holds for foreign elements, escaped markup, a lone
// guid and an empty item.
TEST(TopicItemTest, AnEditThatChangesNothingLeavesTheItemAsItWas) {
    const char* items[] = {
        podcastItem.c_str(),
        "<item><link>l</link><title>&lt;b&gt; &amp; co</title>"
        "<description>Line one   line two &lt;br/&gt;    four</description></item>",
        "<item><title>H</title></item>",
        "<item><guid>g</guid></item>",
        "<item/>",
    };
    for (const char* item : items) {
        const auto model = loadFeed(feedWith("", item));
        const TXmlDocumentPtr& doc = model->document();
        const std::string before = markup(itemsOf(doc).item(0));
        const TTopicFields loaded = loadedFields(doc);
        applyTopicEdits(doc, itemsOf(doc).item(0), loaded, loaded);
        EXPECT_EQ(markup(itemsOf(doc).item(0)), before) << item;
    }
}

// Each case edits one or two fields of a freshly loaded item and names the whole resulting item.
// Changed text keeps its kind: escaped text stays text, CDATA stays CDATA. A new element goes
// right after the nearest earlier field in the writer's order, or before the next later one. A
// field emptied removes its element. Changed attributes keep their place and the other attributes.
TEST(TopicItemTest, AnEditChangesOnlyTheElementsOfTheFieldsThatChanged) {
    const struct {
        const char* what;
        std::string item;
        void (*edit)(TTopicFields&);
        std::string expected;
    } cases[] = {
        {"text stays text, in its place",
         "<item><description>d</description><title>Old</title>"
         "<pubDate>P</pubDate></item>",
         [](TTopicFields& f) { f.headline = "New & more"; },
         "<item><description>d</description><title>New &amp; more</title><pubDate>P</pubDate>"
         "</item>"},
        {"CDATA stays CDATA", "<item><title><![CDATA[Old]]></title><link>l</link></item>",
         [](TTopicFields& f) { f.headline = "New"; },
         "<item><title><![CDATA[New]]></title><link>l</link></item>"},
        {"a changed synopsis is stored with its line breaks as three spaces",
         "<item><title>T</title><description>a</description><x:y/></item>",
         [](TTopicFields& f) { f.synopsis = "one\ntwo"; },
         "<item><title>T</title><description>one   two</description><x:y/></item>"},
        {"a link entered goes after the title",
         "<item><description>d</description><title>T</title><guid>g</guid></item>",
         [](TTopicFields& f) { f.link = "http://l/"; },
         "<item><description>d</description><title>T</title><link>http://l/</link><guid>g</guid>"
         "</item>"},
        {"a headline entered goes before the fields after it",
         "<item><x:a/><guid>g</guid><description>d</description></item>",
         [](TTopicFields& f) { f.headline = "T"; },
         "<item><x:a/><title><![CDATA[T]]></title><guid>g</guid><description>d</description>"
         "</item>"},
        {"a date set goes after the other fields", "<item><title>T</title><x:a/></item>",
         [](TTopicFields& f) { f.pubDate = "P"; },
         "<item><title>T</title><pubDate>P</pubDate><x:a/></item>"},
        {"an author emptied goes", "<item><title>T</title><author>a</author><x:a/></item>",
         [](TTopicFields& f) { f.author.clear(); }, "<item><title>T</title><x:a/></item>"},
        {"a synopsis emptied goes",
         "<item><title>T</title><description><![CDATA[s]]></description></item>",
         [](TTopicFields& f) { f.synopsis = "   "; }, "<item><title>T</title></item>"},
        {"an attribute changes in its place",
         "<item><category domain=\"a\" x=\"1\">c</category><guid isPermaLink=\"true\">g</guid>"
         "</item>",
         [](TTopicFields& f) {
             f.categoryDomain = "b";
             f.guidPermaLink = "false";
         },
         "<item><category domain=\"b\" x=\"1\">c</category><guid isPermaLink=\"false\">g</guid>"
         "</item>"},
        {"a category entered takes the editor's domain", "<item><title>T</title></item>",
         [](TTopicFields& f) {
             f.category = "c";
             f.categoryDomain = "d";
         },
         "<item><title>T</title><category domain=\"d\">c</category></item>"},
        {"a new enclosure address keeps the element's attributes in order",
         "<item><enclosure url=\"u\" length=\"1\" type=\"t\"/></item>",
         [](TTopicFields& f) {
             f.enclosureUrl = "v";
             f.enclosureLength = "2";
         },
         "<item><enclosure url=\"v\" length=\"2\" type=\"t\"/></item>"},
        {"an enclosure emptied takes the first one only",
         "<item><enclosure url=\"u\"/><title>T</title><enclosure url=\"w\"/></item>",
         [](TTopicFields& f) { f.enclosureUrl.clear(); },
         "<item><title>T</title><enclosure url=\"w\"/></item>"},
        {"an enclosure entered", "<item><title>T</title><pubDate>P</pubDate></item>",
         [](TTopicFields& f) {
             f.enclosureUrl = "u";
             f.enclosureLength = "3";
             f.enclosureType = "audio/mpeg";
         },
         "<item><title>T</title><enclosure length=\"3\" type=\"audio/mpeg\" url=\"u\"/>"
         "<pubDate>P</pubDate></item>"},
        {"names match as the lookups match them",
         "<item><TITLE>t</TITLE><Category>a</Category><CATEGORY>b</CATEGORY></item>",
         [](TTopicFields& f) {
             f.headline = "u";
             f.category = "z";
         },
         "<item><TITLE>u</TITLE><Category>z</Category><CATEGORY>b</CATEGORY></item>"},
    };
    for (const auto& c : cases) {
        const auto model = loadFeed(feedWith("", c.item));
        const TXmlDocumentPtr& doc = model->document();
        // Only with case ignored do TITLE and Category in the last case count as the fields.
        // ASSERT stops here if the document was loaded otherwise, rather than failing for an
        // unrelated reason.
        ASSERT_TRUE(doc->settings().IgnoreCase);
        const TTopicFields loaded = loadedFields(doc);
        TTopicFields edited = loaded;
        c.edit(edited);
        applyTopicEdits(doc, itemsOf(doc).item(0), loaded, edited);
        EXPECT_EQ(markup(itemsOf(doc).item(0)), c.expected) << c.what;
    }
}

// The podcast item holds several unknown elements, a comment and a processing instruction.
// Changing the headline must alter nothing but the title's text.
TEST(TopicItemTest, WhatTheEditorDoesNotShowStaysWhereItWas) {
    const auto model = loadFeed(feedWith("", podcastItem));
    const TXmlDocumentPtr& doc = model->document();
    std::string expected = markup(itemsOf(doc).item(0));
    // The title text is 9 characters. It appears once in the item, so find lands on the title.
    expected.replace(expected.find("Episode 7"), 9, "Episode 7!");
    const TTopicFields loaded = loadedFields(doc);
    TTopicFields edited = loaded;
    edited.headline = "Episode 7!";
    applyTopicEdits(doc, itemsOf(doc).item(0), loaded, edited);
    EXPECT_EQ(markup(itemsOf(doc).item(0)), expected);
}

// One a DTD default gave is no part of the item as written: an edit does not
// make it one.
TEST(TopicItemTest, AnEditWritesNoAttributeADtdDefaultGave) {
    // The DTD gives every item defaults for kind and id. The written id="7" must survive, and
    // neither default may appear as written after the edit.
    const auto model = loadFeed("<!DOCTYPE rss [<!ATTLIST item kind CDATA 'dtd' id CDATA '0'>]>" +
                                feedWith("", "<item id=\"7\"><title>Old</title></item>"));
    const TXmlDocumentPtr& doc = model->document();
    // The default is checked to be visible before the edit, so its absence afterwards shows the
    // edit left it out rather than that it was never read.
    ASSERT_EQ(attributeOf(itemsOf(doc).item(0), u"kind"), u"dtd");
    const TTopicFields loaded = loadedFields(doc);
    TTopicFields edited = loaded;
    edited.headline = "New";
    applyTopicEdits(doc, itemsOf(doc).item(0), loaded, edited);
    EXPECT_EQ(markup(itemsOf(doc).item(0)), "<item id=\"7\"><title>New</title></item>");
}

// Expected values are positional in member order: headline, synopsis, link, author, comments,
// source, category, categoryDomain, guid, guidPermaLink, enclosureUrl, enclosureLength,
// enclosureType, hasEnclosure, pubDate. The synopsis is read raw, with its three-space runs. An
// enclosure with no address still sets hasEnclosure, and the first enclosure or category is the
// one read.
TEST(TopicItemTest, EditReadsEveryFieldIncludingTheEnclosuresLengthAndType) {
    const struct {
        const char* item;
        TTopicOnEdit expected;
    } cases[] = {
        {"<item><title>H</title><link>l</link><author>a</author><comments>c</comments>"
         "<source url=\"x\">s</source><category domain=\"d\">cat</category>"
         "<guid isPermaLink=\"true\">g</guid>"
         "<enclosure url=\"u\" length=\"99\" type=\"audio/mpeg\"/><pubDate>p</pubDate></item>",
         {"H", "", "l", "a", "c", "s", QString("cat"), "d", QString("g"), "true", "u", "99",
          "audio/mpeg", true, "p"}},
        // By name, wherever each stands.
        {"<item><description><![CDATA[S   T]]></description><guid>g</guid><pubDate>p</pubDate>"
         "<title>H</title></item>",
         {"H", "S   T", "", "", "", "", std::nullopt, "", QString("g"), "", "", "", "", false,
          "p"}},
        {"<item><title>H</title></item>",
         {"H", "", "", "", "", "", std::nullopt, "", std::nullopt, "", "", "", "", false, ""}},
        // Missing attributes read as empty; the first of several is read.
        {"<item><category>one</category><category domain=\"2\">two</category><guid>g</guid>"
         "<enclosure/><enclosure url=\"second\"/></item>",
         {"", "", "", "", "", "", QString("one"), "", QString("g"), "", "", "", "", true, ""}},
    };
    // Each member is compared on its own, so a failure names the field that differs.
    for (const auto& c : cases) {
        const auto model = loadFeed(feedWith("", c.item));
        const TTopicOnEdit got = readTopic(itemsOf(model->document()).item(0));
        const TTopicOnEdit& want = c.expected;
        EXPECT_EQ(got.headline, want.headline) << c.item;
        EXPECT_EQ(got.synopsis, want.synopsis) << c.item;
        EXPECT_EQ(got.link, want.link) << c.item;
        EXPECT_EQ(got.author, want.author) << c.item;
        EXPECT_EQ(got.comments, want.comments) << c.item;
        EXPECT_EQ(got.source, want.source) << c.item;
        EXPECT_EQ(got.category, want.category) << c.item;
        EXPECT_EQ(got.categoryDomain, want.categoryDomain) << c.item;
        EXPECT_EQ(got.guid, want.guid) << c.item;
        EXPECT_EQ(got.guidPermaLink, want.guidPermaLink) << c.item;
        EXPECT_EQ(got.enclosureUrl, want.enclosureUrl) << c.item;
        EXPECT_EQ(got.enclosureLength, want.enclosureLength) << c.item;
        EXPECT_EQ(got.enclosureType, want.enclosureType) << c.item;
        EXPECT_EQ(got.hasEnclosure, want.hasEnclosure) << c.item;
        EXPECT_EQ(got.pubDate, want.pubDate) << c.item;
    }
}

// The headlines of the document's items, in order.
std::string headlines(const TXmlDocumentPtr& doc) {
    // Each headline is followed by a comma, e.g. three items give "a,b,c,".
    std::string out;
    for (const TXmlNodePtr& item : itemsOf(doc).nodes())
        out += QString::fromStdU16String(headlineOf(item)).toStdString() + ",";
    return out;
}

// Index 0 puts the new item after the first. An index of the last item, no index (the channel node
// selected), or an index past the items all put it at the end. An empty channel gets it as its
// only item.
TEST(TopicItemTest, ANewTopicGoesRightAfterTheSelectedOneOrAtTheEnd) {
    const std::string three = "<item><title>a</title></item><item><title>b</title></item>"
                              "<item><title>c</title></item>";
    const struct {
        const char* what;
        std::string items;
        std::optional<long> after;
        std::string expected;
    } cases[] = {
        {"after the first", three, 0, "a,N,b,c,"},
        {"after the last", three, 2, "a,b,c,N,"},
        {"channel node selected", three, std::nullopt, "a,b,c,N,"},
        {"no such topic", three, 7, "a,b,c,N,"},
        {"empty channel", "", std::nullopt, "N,"},
    };
    for (const auto& c : cases) {
        const auto model = loadFeed(feedWith("", c.items));
        const TXmlDocumentPtr& doc = model->document();
        insertTopic(doc, buildTopicItem(doc, headlineOnly("N")), c.after);
        EXPECT_EQ(headlines(doc), c.expected) << c.what;
        // The new item must go into the channel itself, not into another item or the feed's root.
        EXPECT_EQ(parentOf(itemsOf(doc).item(0)), channelOf(doc)) << c.what;
    }
}

// The index counts items across the whole document. Index 1 is b in the second channel, so the new
// item must go there and not into the first channel.
TEST(TopicItemTest, ATopicAddedInASecondChannelStaysBesideItsNeighbour) {
    const auto model =
        loadFeed("<rss><channel><title>1</title><item><title>a</title></item></channel>"
                 "<channel><title>2</title><item><title>b</title></item></channel></rss>");
    const TXmlDocumentPtr& doc = model->document();
    insertTopic(doc, buildTopicItem(doc, headlineOnly("N")), 1);
    EXPECT_EQ(headlines(doc), "a,b,N,");
    // The third item's parent is found by its first child, the title "2".
    EXPECT_EQ(textOf(firstChildOf(parentOf(itemsOf(doc).item(2)))), u"2");
}

// With no channel element there is nowhere to put the item. insertTopic throws std::runtime_error
// and the existing item stays as it was.
TEST(TopicItemTest, AFeedWithoutChannelTakesNoTopic) {
    const auto model = loadFeed("<rss><item><title>a</title></item></rss>");
    const TXmlDocumentPtr& doc = model->document();
    EXPECT_THROW(insertTopic(doc, buildTopicItem(doc, headlineOnly("N")), 0), std::runtime_error);
    EXPECT_EQ(headlines(doc), "a,");
}

} // namespace
