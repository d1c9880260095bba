/*
 * Checks the SHA-1 routine against fixed digests, podcastGuidFor against documented address and
 * GUID pairs, and isUuidForm on accepted and rejected shapes.
 */
#include "feed/PodcastGuid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes each digest byte as two lowercase hex digits, high nibble first, so 20 bytes give 40
// characters.
std::string hex(const std::array<std::uint8_t, 20>& d) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : d) {
        out += Hex[b >> 4];
        out += Hex[b & 0x0F];
    }
    return out;
}

TEST(PodcastGuidTest, Sha1MatchesTheStandardsVectors) {
    EXPECT_EQ(hex(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 bytes: the padding needs a second block.
    EXPECT_EQ(hex(sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // 1000 bytes are 15 full 64-byte blocks plus 40 bytes, and 40 + 9 padding bytes still fit in a
    // sixteenth block.
    EXPECT_EQ(hex(sha1(std::string(1000, 'a'))), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
}

TEST(PodcastGuidTest, TheNamespaceDocsExamples) {
    struct Case {
        std::u16string address;
        std::u16string guid;
    };
    // Each address, with or without its scheme and with trailing slashes, maps to the same GUID.
    const Case cases[] = {
        {u"mp3s.nashownotes.com/pc20rss.xml", u"917393e3-1b1e-5cef-ace4-edaa54e1f810"},
        {u"https://mp3s.nashownotes.com/pc20rss.xml", u"917393e3-1b1e-5cef-ace4-edaa54e1f810"},
        {u"podnews.net/rss", u"9b024349-ccf0-5f69-a609-6b82873eab3c"},
        {u"http://podnews.net/rss//", u"9b024349-ccf0-5f69-a609-6b82873eab3c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(podcastGuidFor(c.address), c.guid);
        EXPECT_TRUE(isUuidForm(c.guid));
    }
    // The hashed name has the spaces, the scheme and the trailing slash removed, and the é is
    // encoded as two UTF-8 bytes.
    EXPECT_EQ(podcastGuidName(u" https://example.com/caf\u00e9/ "), "example.com/caf\xC3\xA9");
}

TEST(PodcastGuidTest, UuidForm) {
    // Hex digits may be uppercase. A short last group, a wrong separator, a non-hex digit and an
    // empty string are rejected.
    EXPECT_TRUE(isUuidForm(u"917393E3-1B1E-5CEF-ACE4-EDAA54E1F810"));
    EXPECT_FALSE(isUuidForm(u"917393e3-1b1e-5cef-ace4-edaa54e1f81"));
    EXPECT_FALSE(isUuidForm(u"917393e3x1b1e-5cef-ace4-edaa54e1f810"));
    EXPECT_FALSE(isUuidForm(u"917393e3-1b1e-5cef-ace4-edaa54e1f81g"));
    EXPECT_FALSE(isUuidForm(u""));
}

} // namespace
