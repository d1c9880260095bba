#include "capture/WebAddress.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct UrlCase {
    const char* input;
    const char* resolved; // nullptr: the address fails
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.input;
}

class SelectorUrlResolveTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(SelectorUrlResolveTest, GivesTheAddressABrowserFollows) {
    const auto got = resolveUrl("http://example.com/news/index.html?x=1#top", GetParam().input);
    if (GetParam().resolved == nullptr)
        EXPECT_EQ(got, std::nullopt);
    else
        EXPECT_EQ(got.value_or("(fails)"), GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectorUrlResolveTest,
    ::testing::Values(
        UrlCase{"story.html", "http://example.com/news/story.html"},
        UrlCase{"../a/b", "http://example.com/a/b"}, UrlCase{"../../../a", "http://example.com/a"},
        UrlCase{"./a/./b/../c", "http://example.com/news/a/c"},
        UrlCase{"a/%2e%2E/b", "http://example.com/news/b"}, UrlCase{"..", "http://example.com/"},
        UrlCase{"/root", "http://example.com/root"},
        UrlCase{"//cdn.example.net/i.png", "http://cdn.example.net/i.png"},
        UrlCase{"?page=2", "http://example.com/news/index.html?page=2"},
        UrlCase{"#c", "http://example.com/news/index.html?x=1#c"},
        UrlCase{"", "http://example.com/news/index.html?x=1"},
        UrlCase{" \n a b.html\t ", "http://example.com/news/a%20b.html"},
        UrlCase{"\\\\other\\x\\y", "http://other/x/y"},
        UrlCase{"HTTPS://EXAMPLE.com:443/A", "https://example.com/A"},
        UrlCase{"http://example.com:08080/", "http://example.com:8080/"},
        UrlCase{"http://example.com:80", "http://example.com/"},
        UrlCase{"http:more", "http://example.com/news/more"},
        UrlCase{"https:///host//x", "https://host//x"},
        UrlCase{"caf\xC3\xA9.html?q=\xC3\xA9 'x'#\xC3\xA9 x",
                "http://example.com/news/caf%C3%A9.html?q=%C3%A9%20%27x%27#%C3%A9%20x"},
        UrlCase{"http://b\xC3\xBC"
                "cher.example/",
                "http://xn--bcher-kva.example/"},
        UrlCase{"http://Ex%41mple.com/", "http://example.com/"},
        UrlCase{"http://B\xC3\x9C"
                "CHER.example/",
                "http://xn--bcher-kva.example/"},
        UrlCase{"http://0x7f.1/", "http://127.0.0.1/"},
        UrlCase{"http:/other", "http://example.com/other"},
        UrlCase{"/a?x\\y#z\\w", "http://example.com/a?x\\y#z\\w"},
        UrlCase{"http://user:pa ss@host/", "http://user:pa%20ss@host/"},
        UrlCase{"http://[::1]:8080/x", "http://[::1]:8080/x"},
        UrlCase{"mailto:desk@example.com", "mailto:desk@example.com"},
        UrlCase{"javascript:void(0)", "javascript:void(0)"},
        UrlCase{"file:///tmp/a b", "file:///tmp/a%20b"}, UrlCase{"http://exa mple.com/", nullptr},
        UrlCase{"http://host:99999/", nullptr}, UrlCase{"http://host:8o/", nullptr},
        UrlCase{"http:///", nullptr}));

TEST(SelectorUrlTest, RelativeAddressesNeedAnAbsoluteBase) {
    EXPECT_EQ(resolveUrl("", "a.html"), std::nullopt);
    EXPECT_EQ(resolveUrl("mailto:x@y", "a.html"), std::nullopt);
    EXPECT_EQ(resolveUrl("", "HTTP://A.test"), "http://a.test/");
}

TEST(SelectorUrlTest, BaseElementMovesTheBaseUnlessItIsBroken) {
    EXPECT_EQ(pageBaseUrl("http://a.test/dir/page.html", std::string("/feeds/")),
              "http://a.test/feeds/");
    EXPECT_EQ(pageBaseUrl("http://a.test/dir/page.html", std::string("http://[bad")),
              "http://a.test/dir/page.html");
    EXPECT_EQ(pageBaseUrl("http://a.test/dir/page.html", std::nullopt),
              "http://a.test/dir/page.html");
}

} // namespace
