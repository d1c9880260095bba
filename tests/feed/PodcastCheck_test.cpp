// The podcast rules of the feed check: a podcast feed as Apple Podcasts and
// Podcasting 2.0 apps want it, then one change per case with the findings
// expected.

#include "feed/FeedCheck.h"
#include "feed/PodcastCategories.h"
#include "feed/PodcastCheck.h"
#include "support/ScratchFolder.h"
#include "xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns the check's UTF-16 text into UTF-8 for comparison; the expected lines show & and quotes as
// written, so this call leaves them unescaped.
std::string utf8(const std::u16string& s) {
    return encodeXmlText(s, ceUTF8, false);
}

// Each finding becomes one line, severity: place: message. Without network facts the artwork and
// enclosure fetch rules give no findings, as the cases below show.
std::vector<std::string> findingsOf(std::string_view xml,
                                    const PodcastNetworkFacts* net = nullptr) {
    TXmlObjModel model;
    EXPECT_TRUE(model.loadFromMemory(xml.data(), xml.size())) << xml;
    std::vector<std::string> lines;
    for (const FeedFinding& f : checkFeed(*model.document(), net))
        lines.push_back(std::string(severityName(f.severity)) + ": " + utf8(findingPlace(f)) +
                        ": " + utf8(f.message));
    return lines;
}

// Every line ends in a newline, so no findings joins to the empty string and each expected text
// ends in \n.
std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// Each starts with a space so it can be pasted straight into the rss start tag.
const std::string Itunes = " xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"";
const std::string Podcast = " xmlns:podcast=\"https://podcastindex.org/namespace/1.0\"";

// Channel tags that meet every podcast rule; each case below breaks one of them.
const std::string GoodChannel =
    "<itunes:image href=\"https://example.com/art.jpg\"/>"
    "<itunes:category text=\"Arts\"><itunes:category text=\"Books\"/></itunes:category>"
    "<itunes:explicit>false</itunes:explicit><itunes:author>Ann</itunes:author>"
    "<itunes:owner><itunes:name>Ann</itunes:name><itunes:email>ann@example.com</itunes:email>"
    "</itunes:owner><podcast:guid>917393e3-1b1e-5cef-ace4-edaa54e1f810</podcast:guid>";

// An episode with an audio enclosure, a guid that is not a permalink and a duration, meeting every
// item rule.
const std::string GoodItem =
    "<item><title>One</title><enclosure url=\"https://example.com/1.mp3\" length=\"1000\" "
    "type=\"audio/mpeg\"/><guid isPermaLink=\"false\">ep-1</guid>"
    "<itunes:duration>01:02:03</itunes:duration></item>";

// With the defaults this is a complete podcast with no findings; an empty namespaces argument
// gives a feed that declares neither namespace.
std::string podcast(const std::string& channel, const std::string& items = GoodItem,
                    const std::string& namespaces = Itunes + Podcast) {
    return "<rss version=\"2.0\"" + namespaces +
           "><channel><title>Show</title><link>http://example.com/</link>"
           "<description>A show</description>" +
           channel + items + "</channel></rss>";
}

// Replaces only the first occurrence; a from that is not found records a failure and the text
// comes back unchanged, so a mistyped case cannot pass silently.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(PodcastCheckTest, APodcastWithEveryRequiredTagHasNoFindings) {
    EXPECT_EQ(join(findingsOf(podcast(GoodChannel))), "");
    // Neither the iTunes namespace nor audio: no podcast rules.
    EXPECT_EQ(join(findingsOf(podcast("",
                                      "<item><title>One</title><guid>http://example.com/1"
                                      "</guid></item>",
                                      ""))),
              "");
}

// Each case breaks one thing in the good podcast, and expected lists every resulting finding in
// order, empty when the change is allowed.
TEST(PodcastCheckTest, Rules) {
    struct Case {
        std::string channel;
        std::string item;
        std::string expected;
    };
    // Each item case below replaces one part of this copy of the good item.
    const std::string item = GoodItem;
    const Case cases[] = {
        {replaced(GoodChannel, "<itunes:image href=\"https://example.com/art.jpg\"/>", ""), item,
         "error: channel itunes:image: the podcast has no itunes:image: add the address of the "
         "artwork, a square JPEG or PNG of 1400 to 3000 pixels\n"},
        {replaced(GoodChannel, "\"Arts\"", "\"Art\""), item,
         "error: channel itunes:category text: the category \"Art\" is not on Apple's list: pick "
         "one of Apple's categories, spelt as Apple spells it (\"Health & Fitness\")\n"},
        {replaced(GoodChannel, "\"Books\"", "\"Drama\""), item,
         "error: channel itunes:category itunes:category text: the subcategory \"Drama\" is not "
         "one of \"Arts\" on Apple's list: pick one of its subcategories\n"},
        {replaced(GoodChannel, ">false<", ">maybe<"), item,
         "error: channel itunes:explicit: itunes:explicit \"maybe\": write \"true\" or "
         "\"false\"\n"},
        {replaced(GoodChannel, ">false<", ">yes<"), item,
         "warning: channel itunes:explicit: itunes:explicit \"yes\": Apple now reads only "
         "\"true\" or \"false\": write one of the two\n"},
        {replaced(GoodChannel, "<itunes:author>Ann</itunes:author>", ""), item,
         "error: channel itunes:author: the podcast has no itunes:author: add the name of the "
         "podcast's author\n"},
        {replaced(GoodChannel, "ann@example.com", "ann"), item,
         "error: channel itunes:owner itunes:email: itunes:owner itunes:email \"ann\": write an "
         "e-mail address, like \"joe@example.com\"\n"},
        {GoodChannel + "<itunes:type>daily</itunes:type>", item,
         "error: channel itunes:type: itunes:type \"daily\": write \"episodic\" or \"serial\"\n"},
        {replaced(GoodChannel, "917393e3-1b1e", "917393e3-1b1"), item,
         "error: channel podcast:guid: podcast:guid \"917393e3-1b1-5cef-ace4-edaa54e1f810\": "
         "write a UUID like \"917393e3-1b1e-5cef-ace4-edaa54e1f810\", made once from the "
         "feed's address\n"},
        {GoodChannel + "<podcast:locked owner=\"x\">true</podcast:locked>", item,
         "error: channel podcast:locked: podcast:locked \"true\": write \"yes\" or \"no\"\n"
         "error: channel podcast:locked owner: podcast:locked owner \"x\": write an e-mail "
         "address, like \"joe@example.com\"\n"},
        {GoodChannel + "<podcast:funding>Give</podcast:funding>", item,
         "error: channel podcast:funding url: the podcast has no podcast:funding url: add the "
         "address of the funding page\n"},
        {GoodChannel, replaced(item, "audio/mpeg", "application/pdf"),
         "error: item 1 \"One\" enclosure type: enclosure type \"application/pdf\": podcast apps "
         "play audio and video only: enclose a file of type \"audio/...\" or \"video/...\"\n"},
        {GoodChannel, replaced(item, "<guid isPermaLink=\"false\">ep-1</guid>", ""),
         "warning: item 1 \"One\": the item has no guid: add one, so that readers can tell it "
         "from the others\n"
         "error: item 1 \"One\" guid: the episode has no guid: add an identifier the episode "
         "keeps for good\n"},
        {GoodChannel, replaced(item, "01:02:03", "1:2:3"),
         "error: item 1 \"One\" itunes:duration: itunes:duration \"1:2:3\": write hours, "
         "minutes and seconds like \"01:02:03\", or the seconds alone\n"},
        {GoodChannel, replaced(item, "01:02:03", "3723"), ""},
        {GoodChannel, replaced(item, "01:02:03", "62:03"), ""},
        {GoodChannel,
         replaced(item, "</item>",
                  "<itunes:episode>0</itunes:episode>"
                  "<itunes:episodeType>extra</itunes:episodeType>"
                  "</item>"),
         "error: item 1 \"One\" itunes:episode: itunes:episode \"0\": write a whole number from "
         "1, like \"3\"\n"
         "error: item 1 \"One\" itunes:episodeType: itunes:episodeType \"extra\": write "
         "\"full\", \"trailer\" or \"bonus\"\n"},
        {GoodChannel,
         replaced(item, "</item>",
                  "<podcast:transcript url=\"https://e.com/t\" "
                  "type=\"text/srt\"/><podcast:chapters "
                  "url=\"https://e.com/c.json\"/></item>"),
         "warning: item 1 \"One\" podcast:transcript type: podcast:transcript type \"text/srt\": "
         "apps read \"text/vtt\", \"application/x-subrip\", \"application/json\", \"text/html\" "
         "or \"text/plain\"\n"
         "error: item 1 \"One\" podcast:chapters type: the episode has no podcast:chapters type: "
         "add \"application/json+chapters\"\n"},
        {GoodChannel, "<item><title>Text only</title><guid>http://example.com/t</guid></item>",
         "error: item 1 \"Text only\" enclosure: the episode has no enclosure: add the episode's "
         "audio or video file\n"},
        {GoodChannel,
         replaced(item, "</item>",
                  "<podcast:person img=\"pic.jpg\">Pat"
                  "</podcast:person><podcast:episode>1.5"
                  "</podcast:episode></item>"),
         "error: item 1 \"One\" podcast:person img: podcast:person img \"pic.jpg\": write the "
         "full address, like \"https://example.com/a\"\n"},
    };
    // On failure the channel and item under test are printed with the mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(join(findingsOf(podcast(c.channel, c.item))), c.expected) << c.channel << c.item;
}

TEST(PodcastCheckTest, WithoutTheItunesNamespaceAppleTagsAreWarningsAndTheNamespaceIsChecked) {
    // The audio enclosure alone makes this a podcast, so the rules still run; without the
    // namespace their findings are warnings.
    const std::string plainItem =
        replaced(GoodItem, "<itunes:duration>01:02:03</itunes:duration>", "");
    // A text item beside the episode is no episode there.
    const std::string textItem = "<item><title>Note</title></item>";
    // Items are numbered from 1; the text item gets only the general guid warning, not the episode
    // rules.
    EXPECT_EQ(join(findingsOf(podcast("", plainItem + textItem, ""))),
              "warning: channel itunes:image: the podcast has no itunes:image: add the address of "
              "the artwork, a square JPEG or PNG of 1400 to 3000 pixels\n"
              "warning: channel itunes:category: the podcast has no itunes:category: add a "
              "category from Apple's list\n"
              "warning: channel itunes:explicit: the podcast has no itunes:explicit: add \"true\" "
              "or \"false\"\n"
              "warning: channel itunes:author: the podcast has no itunes:author: add the name of "
              "the podcast's author\n"
              "warning: channel itunes:owner itunes:email: the podcast has no itunes:owner "
              "itunes:email: add the owner's e-mail address\n"
              "warning: item 1 \"One\" itunes:duration: the episode has no itunes:duration: add "
              "the episode's length, like \"01:02:03\"\n"
              "warning: item 2 \"Note\": the item has no guid: add one, so that readers can tell "
              "it from the others\n");
    // The namespace address is matched case for case, and a wrong one gives this single error and
    // nothing else.
    EXPECT_EQ(join(findingsOf(podcast(
                  GoodChannel, GoodItem,
                  " xmlns:itunes=\"http://www.itunes.com/DTDs/Podcast-1.0.dtd\"" + Podcast))),
              "error: rss xmlns:itunes: xmlns:itunes is \"http://www.itunes.com/DTDs/"
              "Podcast-1.0.dtd\", which podcast apps do not know: write "
              "\"http://www.itunes.com/dtds/podcast-1.0.dtd\"\n");
}

TEST(PodcastCheckTest, ApplesCategoryListHasItsNineteenCategoriesAndNinetyOneSubcategories) {
    std::size_t subcategories = 0;
    for (const PodcastCategoryGroup& group : applePodcastCategories()) {
        // An empty subcategory checks the category alone.
        EXPECT_TRUE(isApplePodcastCategory(group.name, {}));
        for (std::u16string_view sub : group.subcategories) {
            EXPECT_TRUE(isApplePodcastCategory(group.name, sub));
            ++subcategories;
        }
    }
    EXPECT_EQ(applePodcastCategories().size(), 19u);
    EXPECT_EQ(subcategories, 91u);
    EXPECT_TRUE(isApplePodcastCategory(u"Leisure", u"Video Games"));
    EXPECT_FALSE(isApplePodcastCategory(u"Technology", u"Podcasting")); // the old list's
    // Names match case for case, and a subcategory counts only under its own category.
    EXPECT_FALSE(isApplePodcastCategory(u"arts", {}));
    EXPECT_FALSE(isApplePodcastCategory(u"Arts", u"Drama"));
}

// Big-endian: highest byte first, each cast keeping the low 8 bits; be32(1400) gives 0, 0, 5, 120,
// since 1400 = 5 × 256 + 120.
std::string be32(unsigned long v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Chunk length 13, chunk name, width and height, then five more bytes to fill the 13; no bytes
// follow.
std::string pngHeader(unsigned long w, unsigned long h) {
    return std::string("\x89PNG\r\n\x1A\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
           std::string("\x08\x02\0\0\0", 5);
}

// A JPEG start as cameras write it: an EXIF segment before the frame header.
std::string jpegHeader(unsigned w, unsigned h) {
    // 300 bytes of payload; the segment length counts its own two bytes, so 302 is written, high
    // byte first.
    const std::string exif(300, 'x');
    std::string b = "\xFF\xD8";
    b += "\xFF\xE1";
    b += static_cast<char>((exif.size() + 2) >> 8);
    b += static_cast<char>((exif.size() + 2) & 0xFF);
    b += exif;
    // The frame header stores the height before the width, each high byte first; twelve filler
    // bytes follow.
    b += std::string("\xFF\xC2\x00\x11\x08", 5);
    b += static_cast<char>(h >> 8);
    b += static_cast<char>(h & 0xFF);
    b += static_cast<char>(w >> 8);
    b += static_cast<char>(w & 0xFF);
    b += std::string(12, '\x01');
    return b;
}

TEST(PodcastCheckTest, ImageFactsFromTheFirstBytes) {
    ImageFacts f = imageFactsOf(pngHeader(3000, 2999));
    EXPECT_EQ(f.format, ImageFormat::Png);
    EXPECT_EQ(f.width, 3000u);
    EXPECT_EQ(f.height, 2999u);
    f = imageFactsOf(jpegHeader(1400, 1401));
    EXPECT_EQ(f.format, ImageFormat::Jpeg);
    EXPECT_EQ(f.width, 1400u);
    EXPECT_EQ(f.height, 1401u);
    // Cut short: the format is known, the size is not.
    f = imageFactsOf(jpegHeader(1400, 1400).substr(0, 200));
    EXPECT_EQ(f.format, ImageFormat::Jpeg);
    EXPECT_EQ(f.width, 0u);
    // Twenty bytes reach through the width but not the height, and the width is still 0, so both
    // must be readable before either is given.
    EXPECT_EQ(imageFactsOf(pngHeader(1, 1).substr(0, 20)).width, 0u);
    // The type is found from the start alone; the size is not checked here.
    EXPECT_EQ(imageFactsOf("GIF89a\x10\x00\x20\x00").format, ImageFormat::Gif);
    EXPECT_EQ(imageFactsOf("").format, ImageFormat::Unknown);
    // A segment length running past the end, a zero length: no loop, no read past.
    EXPECT_EQ(imageFactsOf(std::string("\xFF\xD8\xFF\xE0\xFF\xFF", 6)).width, 0u);
    EXPECT_EQ(imageFactsOf(std::string("\xFF\xD8\xFF\xE0\x00\x00\xFF", 7)).width, 0u);
}

// Pictures made by ImageMagick are read only up to ArtworkProbeBytes, the amount the check
// fetches, and their size must still be found within it.
TEST(PodcastCheckTest, RealPicturesMadeByImageMagick) {
    const testsupport::ScratchFolder dir("quillo-art");
    for (const char* name : {"a.jpg", "a.png"}) {
        const std::filesystem::path path = dir / name;
        // xc:red makes a plain red canvas of the given size; the extension chooses the format.
        const std::string command = "convert -size 1400x1500 xc:red " + path.string();
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(path, std::ios::binary);
        std::string bytes(ArtworkProbeBytes, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The read may stop early at the end of the file, so the buffer is cut to what was
        // actually read.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        const ImageFacts f = imageFactsOf(bytes);
        EXPECT_EQ(f.width, 1400u) << name;
        EXPECT_EQ(f.height, 1500u) << name;
    }
}

TEST(PodcastCheckTest, ArtworkAndEnclosuresAsTheNetworkAnswered) {
    struct Case {
        std::string artwork;
        EnclosureProbe probe;
        std::string expected;
    };
    // Sizes from 1400 to 3000 pixels a side pass, both ends included, and a status of 206 is
    // accepted like 200.
    const std::string art = "error: channel itunes:image href: the artwork is ";
    // A length of -1 brings no length finding. A refused connection is reported by its text and a
    // failure by its status, each without a byte-range finding; a wrong length and the lack of
    // ranges each give their own error.
    const Case cases[] = {
        {pngHeader(1000, 1000),
         {u"", 200, 1000, true},
         art + "1000 x 1000 pixels: make it from 1400 to 3000 pixels a side\n"},
        {pngHeader(1400, 1400), {u"", 200, 1000, true}, ""},
        {jpegHeader(3000, 3000), {u"", 206, 1000, true}, ""},
        {jpegHeader(3001, 3001),
         {u"", 200, 1000, true},
         art + "3001 x 3001 pixels: make it from 1400 to 3000 pixels a side\n"},
        {pngHeader(1400, 1500),
         {u"", 200, -1, true},
         art + "1400 x 1500 pixels, not square: make it as wide as it is high\n"},
        {"GIF89a\x78\x05\x78\x05",
         {u"", 200, 1000, true},
         "error: channel itunes:image href: the artwork \"https://example.com/art.jpg\" is not a "
         "JPEG or PNG picture: Apple takes only those two\n"},
        {pngHeader(1400, 1400),
         {u"", 404, -1, false},
         "error: item 1 \"One\" enclosure url: the enclosure \"https://example.com/1.mp3\" does "
         "not answer (status 404): upload the file, or correct its address\n"},
        {pngHeader(1400, 1400),
         {u"connection refused", 0, -1, false},
         "error: item 1 \"One\" enclosure url: the enclosure \"https://example.com/1.mp3\" does "
         "not answer (connection refused): upload the file, or correct its address\n"},
        {pngHeader(1400, 1400),
         {u"", 200, 999, false},
         "error: item 1 \"One\" enclosure length: the enclosure length is 1000 bytes but the "
         "server sends 999: write the file's size, or upload the file again\n"
         "error: item 1 \"One\" enclosure url: the server of \"https://example.com/1.mp3\" does "
         "not take byte ranges, which podcast apps need to seek and resume: turn them on at the "
         "server\n"},
    };
    const std::string xml = podcast(GoodChannel);
    TXmlObjModel model;
    ASSERT_TRUE(model.loadFromMemory(xml.data(), xml.size()));
    // The network facts are keyed by exactly the addresses this returns, which the following
    // checks pin down.
    const PodcastAddresses addresses = podcastAddressesOf(*model.document());
    ASSERT_EQ(addresses.artwork, std::vector<std::u16string>{u"https://example.com/art.jpg"});
    ASSERT_EQ(addresses.enclosures, std::vector<std::u16string>{u"https://example.com/1.mp3"});
    for (const Case& c : cases) {
        PodcastNetworkFacts net;
        net.artwork[addresses.artwork[0]] = c.artwork;
        net.enclosures[addresses.enclosures[0]] = c.probe;
        EXPECT_EQ(join(findingsOf(xml, &net)), c.expected);
    }
    // Artwork that could not be fetched gives a warning rather than an error.
    PodcastNetworkFacts unread;
    unread.artworkFailures[u"https://example.com/art.jpg"] = u"status 404";
    EXPECT_EQ(join(findingsOf(xml, &unread)),
              "warning: channel itunes:image href: the artwork \"https://example.com/art.jpg\" "
              "could not be read (status 404): make sure it is on the web\n");
}

} // namespace
