// Addresses as a browser resolves them against a page: the faults pages
// hold (stray spaces, backslashes, dot segments, odd hosts) and the forms
// that are no web address at all.
#include "capture/WebAddress.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

struct Case {
    const char* name;
    const char* input;    // UTF-8
    const char* expected; // empty: no web address
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.input;
}

std::string resolved(const char* input, const char* baseText) {
    const QString base = QString::fromUtf8(baseText);
    const auto baseAddress = parseWebAddress(base.toStdU16String());
    const std::optional<TWebAddress> address = parseWebAddress(
        QString::fromUtf8(input).toStdU16String(), baseAddress ? &*baseAddress : nullptr);
    return address ? address->href() : std::string();
}

class WebAddressResolveTest : public ::testing::TestWithParam<Case> {};

TEST_P(WebAddressResolveTest, AgainstAPageAddress) {
    EXPECT_EQ(resolved(GetParam().input, "http://site.test/news/index.html?x=1#y"),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebAddressResolveTest,
    ::testing::Values(
        Case{"Absolute", "http://e.test/a.html", "http://e.test/a.html"},
        Case{"PathRelative", "storm.html", "http://site.test/news/storm.html"},
        Case{"RootRelative", "/news/storm.html", "http://site.test/news/storm.html"},
        Case{"SchemeRelative", "//cdn.test/p", "http://cdn.test/p"},
        Case{"DotSegments", "../a/./b/../c", "http://site.test/a/c"},
        Case{"EncodedDotSegments", "%2e%2E/x/%2e/y", "http://site.test/x/y"},
        Case{"DotsAboveTheRoot", "/../../a/..", "http://site.test/"},
        Case{"QueryOnly", "?page=2", "http://site.test/news/index.html?page=2"},
        Case{"FragmentOnly", "#top", "http://site.test/news/index.html?x=1#top"},
        Case{"Empty", "", "http://site.test/news/index.html?x=1"},
        Case{"QueryHoldingAnAddressIsRelative", "/idnits?url=https://x.test/",
             "http://site.test/idnits?url=https://x.test/"},
        Case{"SurroundingSpacesAndControls", " \t\x01http://e.test/a\x1F \n", "http://e.test/a"},
        Case{"TabsAndLineBreaksInside", "http://e.\ntest/a\tb\r/c", "http://e.test/ab/c"},
        Case{"LeadingZeroWidthSpaceMakesItRelative", "\u200Bhttp://e.test/",
             "http://site.test/news/%E2%80%8Bhttp://e.test/"},
        Case{"QuotesMakeItRelative", "'http://e.test/'", "http://site.test/news/'http://e.test/'"},
        Case{"SpacesAndQuotesEncoded", "/a b\"c<d>?q= 'x' \"y\"#f g`",
             "http://site.test/a%20b%22c%3Cd%3E?q=%20%27x%27%20%22y%22#f%20g%60"},
        Case{"NonAsciiAsUtf8", "/caf\u00e9?q=\u00e9#\u00e9",
             "http://site.test/caf%C3%A9?q=%C3%A9#%C3%A9"},
        Case{"PercentKept", "/100%/%41", "http://site.test/100%/%41"},
        Case{"Backslashes", "\\\\e.test\\a\\b", "http://e.test/a/b"},
        Case{"BackslashInQueryAndFragmentEncoded", "/a?x\\y#z\\w",
             "http://site.test/a?x%5Cy#z%5Cw"},
        Case{"CapitalSchemeAndHost", "HTTPS://E.Test/Path", "https://e.test/Path"},
        Case{"SameSchemeWithoutSlashesIsRelative", "http:other.html",
             "http://site.test/news/other.html"},
        Case{"SameSchemeOneSlashTakesTheHost", "http:/other.html", "http://site.test/other.html"},
        Case{"OtherWebSchemeWithoutSlashes", "https:e.test/a", "https://e.test/a"},
        Case{"ManySlashes", "http:////e.test//a", "http://e.test//a"},
        Case{"DefaultPortDropped", "https://e.test:0443/", "https://e.test/"},
        Case{"OtherPortKept", "http://e.test:8080", "http://e.test:8080/"},
        Case{"EmptyPort", "http://e.test:/a", "http://e.test/a"},
        Case{"Userinfo", "http://us er:p@ss@e.test/", "http://us%20er:p%40ss@e.test/"},
        Case{"Ipv4Forms", "http://0x7f.1/", "http://127.0.0.1/"},
        Case{"Ipv4Decimal", "http://3232235521/", "http://192.168.0.1/"},
        Case{"Ipv6Shortened", "http://[0:0:0:0:0:0:0:1]:81/", "http://[::1]:81/"},
        Case{"Ipv6WithIpv4", "http://[::FFFF:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
        Case{"InternationalHost", "http://\u00c9xample.test/", "http://xn--xample-9ua.test/"},
        Case{"InternationalHostFullWidthAndDottedCapitalI", "http://\uFF25\uFF38\u3002\u0130.test/",
             "http://ex.xn--i-9bb.test/"},
        Case{"PercentEncodedHost", "http://e%2Etest/", "http://e.test/"},
        Case{"JavaScript", "javascript:void(0)", ""}, Case{"Mail", "mailto:a@e.test", ""},
        Case{"Ftp", "ftp://e.test/", ""}, Case{"Data", "data:text/html,x", ""},
        Case{"OneLetterScheme", "c:foo", ""},
        Case{"SlashesBeforeTheHostAreSkipped", "http:///a", "http://a/"},
        Case{"NoHost", "http://?q", ""}, Case{"EmptyHostBeforePort", "https://:443/", ""},
        Case{"SpaceInHost", "http://a b.test/", ""},
        Case{"ForbiddenHostCharacter", "http://a<b.test/", ""},
        Case{"PortTooBig", "http://e.test:65536/", ""},
        Case{"PortNotANumber", "http://e.test:8x/", ""}, Case{"BadIpv4", "http://1.2.3.4.5/", ""},
        Case{"Ipv4TooBig", "http://4294967296/", ""},
        Case{"NumberAfterName", "http://example.123/", ""},
        Case{"BadIpv6", "http://[1:2::3::4]/", ""}, Case{"UnclosedIpv6", "http://[::1/", ""},
        Case{"UserinfoWithoutHost", "http://user@/a", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebAddressBaseTest, RelativeNeedsABase) {
    EXPECT_FALSE(parseWebAddress(u"news/a.html"));
    EXPECT_FALSE(parseWebAddress(u"//e.test/"));
}

TEST(WebAddressBaseTest, ABaseOfTheOtherWebScheme) {
    EXPECT_EQ(resolved("http:a", "https://s.test/d/p"), "http://a/");
    EXPECT_EQ(resolved("//h.test/x", "https://s.test/d/p"), "https://h.test/x");
}

TEST(WebAddressPageTest, IsTheAddressWithoutItsFragment) {
    const auto address = parseWebAddress(u"http://e.test/a?b#c");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->page(), "http://e.test/a?b");
    EXPECT_EQ(address->href(), "http://e.test/a?b#c");
}

} // namespace
