/*
 * Writes podcast metadata into an RSS document and reads it back. A PodcastChannel or PodcastItem
 * goes into the model through writePodcastChannel or writePodcastItem and comes back out through
 * the matching read functions. The tests then search the serialized text to check where the
 * elements landed and that each namespace is declared once. The write functions return true only
 * when they changed the document, so a second identical write must return false and leave the text
 * unchanged. The tests also check that edits to a feed written elsewhere keep its untouched values
 * and spellings, and the last test saves a feed for Python's podcastparser and ElementTree to read
 * back.
 */
#include "feed/FeedLookups.h"
#include "feed/PodcastFields.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Loading runs under EXPECT_TRUE, so a parse failure marks the test failed and prints the XML, but
// the model is still returned and the test goes on with it.
std::unique_ptr<TXmlObjModel> load(std::string_view xml) {
    auto model = std::make_unique<TXmlObjModel>();
    // One line: the assertions below read the elements' order in the text.
    model->setFormattedOutput(false);
    EXPECT_TRUE(model->loadFromMemory(xml.data(), xml.size())) << xml;
    return model;
}

// Converts UTF-16 text to UTF-8 through QString, so that failure messages show the serialized XML
// as readable text.
std::string utf8(const std::u16string& s) {
    return QString::fromStdU16String(s).toStdString();
}

// Each search starts one unit after the previous hit, so overlapping occurrences are each counted.
std::size_t count(const std::u16string& text, std::u16string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Every channel field is set to a non-empty or true value, so one round trip covers all of them.
// The ampersand in the category must come out escaped as &amp; in the text.
PodcastChannel fullChannel() {
    PodcastChannel c;
    c.author = u"Ann Author";
    c.ownerName = u"Owen Owner";
    c.ownerEmail = u"owen@example.com";
    c.image = u"https://example.com/art.jpg";
    c.category = u"Health & Fitness";
    c.subcategory = u"Mental Health";
    c.explicitContent = u"false";
    c.type = u"serial";
    c.newFeedUrl = u"https://example.com/new.xml";
    // Both flags are true, and the text is expected to show them as Yes.
    c.block = true;
    c.complete = true;
    c.guid = u"917393e3-1b1e-5cef-ace4-edaa54e1f810";
    c.locked = u"yes";
    c.lockedOwner = u"owen@example.com";
    c.fundingUrl = u"https://example.com/donate";
    c.fundingText = u"Support the show";
    return c;
}

// Every item field is set. podcastparser later reports the duration 01:02:03 as 1*3600 + 2*60 + 3
// = 3723 seconds.
PodcastItem fullItem() {
    PodcastItem i;
    i.duration = u"01:02:03";
    i.episode = u"4";
    i.season = u"2";
    i.episodeType = u"bonus";
    i.explicitContent = u"true";
    i.image = u"https://example.com/ep4.png";
    i.title = u"Episode Four";
    i.transcriptUrl = u"https://example.com/ep4.vtt";
    i.transcriptType = u"text/vtt";
    i.chaptersUrl = u"https://example.com/ep4.json";
    i.chaptersType = u"application/json+chapters";
    i.personName = u"Gus Guest";
    i.personRole = u"guest";
    i.personHref = u"https://example.com/gus";
    i.personImg = u"https://example.com/gus.jpg";
    i.podcastSeason = u"2";
    i.podcastEpisode = u"4";
    return i;
}

// A bare RSS 2.0 feed with one item and no namespace declarations, so every podcast field starts
// out absent and reading gives the default values.
constexpr std::string_view PlainFeed =
    "<rss version=\"2.0\"><channel><title>T</title><link>http://example.com/</link>"
    "<description>D</description>"
    "<item><title>One</title><enclosure url=\"https://example.com/1.mp3\" length=\"5\" "
    "type=\"audio/mpeg\"/><guid isPermaLink=\"false\">1</guid></item></channel></rss>";

TEST(PodcastFieldsTest, EveryFieldWrittenReadsBackAndNamespacesAreDeclaredOnce) {
    const auto model = load(PlainFeed);
    const TXmlDocumentPtr& doc = model->document();
    EXPECT_FALSE(declaresItunesNamespace(doc));
    EXPECT_EQ(readPodcastChannel(doc), PodcastChannel{});

    // Both writes add elements and so return true. The item write must reuse the namespaces the
    // channel write declared, as the counts below show.
    EXPECT_TRUE(writePodcastChannel(doc, fullChannel()));
    const TXmlNodePtr item = itemsOf(doc).item(0);
    EXPECT_TRUE(writePodcastItem(doc, item, fullItem()));
    EXPECT_TRUE(declaresItunesNamespace(doc));

    EXPECT_EQ(readPodcastChannel(doc), fullChannel());
    EXPECT_EQ(readPodcastItem(item), fullItem());

    // find returns npos for a missing tag, and npos is larger than any position, so each ordering
    // check below fails when its first tag is absent.
    const std::u16string text = model->xmlText();
    EXPECT_EQ(count(text, u"xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\""), 1u);
    EXPECT_EQ(count(text, u"xmlns:podcast=\"https://podcastindex.org/namespace/1.0\""), 1u);
    // Channel fields go before the first item, the category nests its subcategory.
    EXPECT_LT(text.find(u"<itunes:author>"), text.find(u"<item>"));
    EXPECT_NE(text.find(u"<itunes:category text=\"Health &amp; Fitness\">"), std::u16string::npos)
        << utf8(text);
    EXPECT_NE(text.find(u"<itunes:category text=\"Mental Health\"/>"), std::u16string::npos);
    // A true block flag is written as Yes.
    EXPECT_NE(text.find(u"<itunes:block>Yes</itunes:block>"), std::u16string::npos);
    // Item fields follow the item's own.
    EXPECT_LT(text.find(u"</guid>"), text.find(u"<itunes:title>"));

    // Writing the same values again changes nothing.
    EXPECT_FALSE(writePodcastChannel(doc, fullChannel()));
    EXPECT_FALSE(writePodcastItem(doc, item, fullItem()));
    // The whole text is compared, so any reordered attribute or repeated declaration from the
    // second writes would fail here.
    EXPECT_EQ(model->xmlText(), text);
}

// Starts from a feed written elsewhere, with both namespaces already declared, and checks that a
// write touches only the parts whose value changed.
TEST(PodcastFieldsTest, OnlyChangedPartsAreTouchedAndEmptiedOnesRemoved) {
    // Another program's spelling ("yes"), attribute order and extra attributes stay.
    const auto model =
        load("<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
             "xmlns:podcast=\"https://podcastindex.org/namespace/1.0\"><channel><title>T</title>"
             "<itunes:block>yes</itunes:block><itunes:complete>no</itunes:complete>"
             "<podcast:locked owner=\"a@example.com\" x=\"1\">no</podcast:locked>"
             "<itunes:owner><itunes:name>N</itunes:name><itunes:email>e@example.com</itunes:email>"
             "</itunes:owner><itunes:category text=\"Arts\"><itunes:category text=\"Books\"/>"
             "</itunes:category><item><title>One</title>"
             "<podcast:person role=\"host\" group=\"cast\">Pat</podcast:person></item>"
             "</channel></rss>");
    const TXmlDocumentPtr& doc = model->document();
    // Reading maps the lowercase yes to block = true and takes the subcategory from the category
    // nested inside the top one.
    PodcastChannel c = readPodcastChannel(doc);
    EXPECT_TRUE(c.block);
    EXPECT_EQ(c.lockedOwner, u"a@example.com");
    EXPECT_EQ(c.category, u"Arts");
    EXPECT_EQ(c.subcategory, u"Books");
    const std::u16string before = model->xmlText();
    // Writing back exactly what was read changes nothing, so the spelling yes and the extra x
    // attribute survive.
    EXPECT_FALSE(writePodcastChannel(doc, c));
    EXPECT_EQ(model->xmlText(), before);

    c.lockedOwner.clear(); // an attribute emptied: dropped, the others kept
    c.ownerName.clear();   // a child emptied: dropped
    c.subcategory.clear(); // the nested category emptied: dropped
    c.author = u"New";     // added after the last podcast element
    EXPECT_TRUE(writePodcastChannel(doc, c));
    const std::u16string text = model->xmlText();
    // block and complete were not changed, so their elements keep the spellings yes and no.
    EXPECT_NE(text.find(u"<itunes:block>yes</itunes:block><itunes:complete>no</itunes:complete>"),
              std::u16string::npos)
        << utf8(text);
    // Emptying lockedOwner removes only the owner attribute. The x attribute and the text no stay.
    EXPECT_NE(text.find(u"<podcast:locked x=\"1\">no</podcast:locked>"), std::u16string::npos)
        << utf8(text);
    // The owner element remains, holding only its email child.
    EXPECT_NE(text.find(u"<itunes:owner><itunes:email>e@example.com</itunes:email></itunes:owner>"),
              std::u16string::npos)
        << utf8(text);
    // With the subcategory gone, the top category becomes a self-closing element, and the new
    // author follows it directly, before the first item.
    EXPECT_NE(
        text.find(u"<itunes:category text=\"Arts\"/><itunes:author>New</itunes:author><item>"),
        std::u16string::npos)
        << utf8(text);
    // The existing declaration is reused, not repeated.
    EXPECT_EQ(count(text, u"xmlns:itunes"), 1u);

    const TXmlNodePtr item = itemsOf(doc).item(0);
    PodcastItem i = readPodcastItem(item);
    EXPECT_EQ(i.personName, u"Pat");
    EXPECT_EQ(i.personRole, u"host");
    i.personRole = u"guest";
    EXPECT_TRUE(writePodcastItem(doc, item, i));
    // The changed role comes out after the untouched group attribute, which keeps its value.
    EXPECT_NE(model->xmlText().find(
                  u"<podcast:person group=\"cast\" role=\"guest\">Pat</podcast:person>"),
              std::u16string::npos)
        << utf8(model->xmlText());
    // With both name and role empty, the whole person element goes, its group attribute with it.
    // Changing block to false removes itunes:block, while complete, read as false from no and left
    // unchanged, keeps its element.
    i.personName.clear();
    i.personRole.clear();
    c.block = false;
    EXPECT_TRUE(writePodcastItem(doc, item, i));
    EXPECT_TRUE(writePodcastChannel(doc, c));
    EXPECT_EQ(model->xmlText().find(u"podcast:person"), std::u16string::npos);
    EXPECT_EQ(model->xmlText().find(u"itunes:block"), std::u16string::npos);
    EXPECT_NE(model->xmlText().find(u"<itunes:complete>no</itunes:complete>"),
              std::u16string::npos);
}

// The feed has no channel element, so the channel write reports no change and declares no
// namespace, and a null item is neither written nor read.
TEST(PodcastFieldsTest, AFeedWithoutChannelIsLeftAlone) {
    const auto model = load("<rss version=\"2.0\"/>");
    EXPECT_FALSE(writePodcastChannel(model->document(), fullChannel()));
    EXPECT_FALSE(declaresItunesNamespace(model->document()));
    EXPECT_FALSE(writePodcastItem(model->document(), nullptr, fullItem()));
    EXPECT_EQ(readPodcastItem(nullptr), PodcastItem{});
}

// Runs the script with python3 -c and passes path as its first argument. The shell sees the script
// inside single quotes, so the script must contain none itself. A non-zero exit status fails the
// test and prints the output.
std::string runPython(const std::string& script, const std::string& path) {
    const std::string command = "/usr/bin/python3 -c '" + script + "' " + path;
    const testsupport::ShellRun r = testsupport::runShell(command);
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

TEST(PodcastFieldsTest, PodcastparserReadsEveryFieldOfAFeedWeWrite) {
    const auto model = load(PlainFeed);
    const TXmlDocumentPtr& doc = model->document();
    // The file is saved as UTF-8 for the Python readers.
    model->setOutCharSet(ceUTF8);
    writePodcastChannel(doc, fullChannel());
    writePodcastItem(doc, itemsOf(doc).item(0), fullItem());
    const testsupport::ScratchFolder dir("quillo-podcast");
    const std::filesystem::path path = dir / "feed.xml";
    // The test stops here if saving fails, since the script would then have no file to read.
    ASSERT_TRUE(model->saveToSource(path.string()));
    // podcastparser names the fields it reads its own way; the Podcasting 2.0
    // ones and the iTunes flags it does not read are read by their namespace.
    const std::string script =
        "import sys, podcastparser, xml.etree.ElementTree as ET\n"
        "f = podcastparser.parse(\"file://\" + sys.argv[1], open(sys.argv[1], \"rb\"))\n"
        "e = f[\"episodes\"][0]\n"
        "o = f[\"itunes_owner\"]\n"
        "print(f[\"itunes_author\"], o[\"name\"], o[\"email\"], f[\"cover_url\"],\n"
        "      \"/\".join(f[\"itunes_categories\"][0]), f[\"explicit\"], f[\"type\"], "
        "f[\"new_url\"])\n"
        "print(e[\"total_time\"], e[\"number\"], e[\"season\"], e[\"type\"], e[\"explicit\"],\n"
        "      e[\"episode_art_url\"])\n"
        "ns = {\"i\": \"http://www.itunes.com/dtds/podcast-1.0.dtd\",\n"
        "      \"p\": \"https://podcastindex.org/namespace/1.0\"}\n"
        "c = ET.parse(sys.argv[1]).find(\"channel\")\n"
        "i = c.find(\"item\")\n"
        "l = c.find(\"p:locked\", ns); u = c.find(\"p:funding\", ns)\n"
        "t = i.find(\"p:transcript\", ns); h = i.find(\"p:chapters\", ns)\n"
        "p = i.find(\"p:person\", ns)\n"
        "print(c.findtext(\"i:block\", None, ns), c.findtext(\"i:complete\", None, ns),\n"
        "      c.findtext(\"p:guid\", None, ns), l.text, l.get(\"owner\"), u.get(\"url\"), "
        "u.text)\n"
        "print(i.findtext(\"i:title\", None, ns), t.get(\"url\"), t.get(\"type\"), "
        "h.get(\"url\"),\n"
        "      h.get(\"type\"), p.text, p.get(\"role\"), p.get(\"href\"), p.get(\"img\"),\n"
        "      i.findtext(\"p:season\", None, ns), i.findtext(\"p:episode\", None, ns))\n";
    const std::string out = runPython(script, path.string());
    // podcastparser prints the explicit values as the Python booleans False and True, the duration
    // as 3723 seconds, and the category pair as Health & Fitness/Mental Health with the entity
    // decoded. Block and complete appear as the Yes text the writer used.
    EXPECT_EQ(out, "Ann Author Owen Owner owen@example.com https://example.com/art.jpg "
                   "Health & Fitness/Mental Health False serial https://example.com/new.xml\n"
                   "3723 4 2 bonus True https://example.com/ep4.png\n"
                   "Yes Yes 917393e3-1b1e-5cef-ace4-edaa54e1f810 yes owen@example.com "
                   "https://example.com/donate Support the show\n"
                   "Episode Four https://example.com/ep4.vtt text/vtt https://example.com/ep4.json "
                   "application/json+chapters Gus Guest guest https://example.com/gus "
                   "https://example.com/gus.jpg 2 4\n");
}

} // namespace
