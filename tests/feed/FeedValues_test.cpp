// The value readers of the feed check, one table per reader: the forms feed
// readers take, and the near misses that tell a reader's rule from a looser one.

#include "feed/FeedValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The cases are ASCII but for the characters a test names; enough to print them.
std::string printable(std::u16string_view v) {
    std::string out;
    for (char16_t c : v)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

TEST(FeedValuesTest, WholeNumbersAreDigitsOnlyAndNeverWrapAround) {
    const struct {
        std::u16string_view text;
        std::optional<unsigned long long> value;
    } cases[] = {
        {u"0", 0},
        {u" 42\n", 42},
        {u"007", 7},
        {u"9999999999999", 9'999'999'999'999ULL},
        {u"", std::nullopt},
        {u" \t", std::nullopt},
        {u"-1", std::nullopt},
        {u"+1", std::nullopt},
        {u"1.5", std::nullopt},
        {u"1 000", std::nullopt},
        {u"0x10", std::nullopt},
        {u"\uFF11\uFF12", std::nullopt}, // full-width digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(wholeNumber(c.text), c.value) << printable(c.text);
    // 2^64 + 1 would wrap to 1 and pass as a port or a pixel count.
    const auto huge = wholeNumber(u"18446744073709551617");
    ASSERT_TRUE(huge);
    EXPECT_GT(*huge, 1'000'000'000'000ULL);
}

TEST(FeedValuesTest, DecimalNumbersAndDurations) {
    const struct {
        std::u16string_view text;
        bool decimal;
        bool duration;
    } cases[] = {
        {u"7", true, true},          {u"3600", true, true},
        {u"59:59", false, true},     {u"01:02:03", false, true},
        {u"100:00:00", false, true}, {u"3.5", true, false},
        {u"03.50", true, false},     {u"1:5", false, false},
        {u"1:60", false, false},     {u"01:02:03:04", false, false},
        {u"1:02:", false, false},    {u" 5", true, false},
        {u"01: 02", false, false},   {u".5", false, false},
        {u"3.", false, false},       {u"3.5.1", false, false},
        {u"-3", false, false},       {u"1e3", false, false},
        {u"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isDecimalNumber(c.text), c.decimal) << printable(c.text);
        EXPECT_EQ(isDuration(c.text), c.duration) << printable(c.text);
    }
}

TEST(FeedValuesTest, UrlsAreAbsoluteWithAHostWhereTheSchemeHasOne) {
    const struct {
        std::u16string_view text;
        UrlForm form;
    } cases[] = {
        {u"http://example.com/", UrlForm::Absolute},
        {u"  https://example.com/news?lang=en#top\n", UrlForm::Absolute},
        {u"HTTP://EXAMPLE.COM", UrlForm::Absolute},
        {u"ftp://user:secret@example.com:21/pub", UrlForm::Absolute},
        {u"http://[::1]:8080/", UrlForm::Absolute},
        {u"mailto:ed@example.com", UrlForm::Absolute},
        {u"tag:example.com,2026:1", UrlForm::Absolute},
        {u"http://", UrlForm::NoHost},
        {u"https://?q=1", UrlForm::NoHost},
        {u"http://ed@/", UrlForm::NoHost},
        {u"http://:80/", UrlForm::NoHost},
        {u"www.example.com", UrlForm::Bad},
        {u"/rss.html", UrlForm::Bad},
        {u"//example.com/rss", UrlForm::Bad},
        {u"C:\\comments", UrlForm::Bad}, // a drive letter, not a scheme
        {u"http:/example.com", UrlForm::Bad},
        {u"http:", UrlForm::Bad},
        {u"http://exa mple.com/", UrlForm::Bad},
        {u"http://example.com/\"a\"", UrlForm::Bad},
        {u"http://example.com:80a/", UrlForm::Bad},
        {u"1http://example.com/", UrlForm::Bad},
        {u"", UrlForm::Bad},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlForm(c.text), c.form) << printable(c.text);
}

TEST(FeedValuesTest, RelativeAddressesAreFoundInLinksAndPicturesOnly) {
    const struct {
        std::u16string_view html;
        std::optional<std::u16string> address;
    } cases[] = {
        {u"<p><a href=\"http://example.com/\">x</a></p>", std::nullopt},
        {u"<IMG alt='a' SRC = 'img/a.png'>", u"img/a.png"},
        {u"<a href=\"  page.html  \">x</a>", u"page.html"},
        {u"<img alt='a>b' src=\"c.png\">", u"c.png"},
        {u"<img src=//cdn.example.com/a.png>", std::nullopt},
        {u"<a href=mailto:ed@example.com>mail</a>", std::nullopt},
        {u"<a title=\"about.html\" data-href=\"z.html\" href=\"\">x</a>", std::nullopt},
        {u"<!-- <a href=\"old.html\"> --><a href=\"new.html\">", u"new.html"},
        {u"<!-- <a href=\"old.html\">", std::nullopt},
        {u"<a href=\"open.html", u"open.html"},
        {u"1 < 2 href=\"a.html\"", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstRelativeAddress(c.html), c.address) << printable(c.html);
}

TEST(FeedValuesTest, MarkupIsATagNotALoneAngleBracket) {
    const struct {
        std::u16string_view text;
        bool markup;
    } cases[] = {
        {u"<b>Big</b> news", true},
        {u"Small <i>news</i>", true},
        {u"line<br/>break", true},
        {u"</i>", true},
        {u"1 < 2 and 3 > 2", false},
        {u"a <3", false},
        {u"x > y < z", false},
        {u"<>", false},
        {u"<1>", false},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(containsMarkup(c.text), c.markup) << printable(c.text);
}

TEST(FeedValuesTest, EmailAddressesStandAloneOrAmongAName) {
    const struct {
        std::u16string_view text;
        bool address;
        bool contains;
    } cases[] = {
        {u"joe@example.com", true, true},
        {u"web.master@mail.example.co.uk", true, true},
        {u"o'neil+rss@example-news.com", true, true},
        {u"joe@example.com (Joe Bloggs)", false, true},
        {u"Joe Bloggs <joe@example.com>", false, true},
        {u"\"Joe\",joe@example.com;", false, true},
        {u"joe@localhost", false, false},
        {u"mailto:joe@example.com", false, false},
        {u"joe@example..com", false, false},
        {u"joe@example.com.", false, false},
        {u"joe@exa_mple.com", false, false},
        {u"@example.com", false, false},
        {u"joe@", false, false},
        {u"Joe Bloggs", false, false},
        {u"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isEmailAddress(c.text), c.address) << printable(c.text);
        EXPECT_EQ(containsEmailAddress(c.text), c.contains) << printable(c.text);
    }
}

TEST(FeedValuesTest, LanguageCodesStartWithAKnownCode) {
    const struct {
        std::u16string_view text;
        bool code;
    } cases[] = {
        {u"aa", true},         {u"zu", true},       {u" en-us ", true},
        {u"EN-GB", true},      {u"haw", true},      {u"iw", true},
        {u"x-klingon", true},  {u"I-navajo", true}, {u"en-abcdefgh", true},
        {u"de-CH-1996", true}, {u"zz", false},      {u"x", false},
        {u"x-", false},        {u"en-", false},     {u"-en", false},
        {u"en--us", false},    {u"en_US", false},   {u"en-abcdefghi", false},
        {u"e1", false},        {u"1en", false},     {u"english", false},
        {u"en us", false},     {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLanguageCode(c.text), c.code) << printable(c.text);
}

TEST(FeedValuesTest, MimeTypesAndThoseOfAudioAndVideo) {
    const struct {
        std::u16string_view text;
        bool mime;
        bool media;
    } cases[] = {
        {u"audio/mpeg", true, true},
        {u"audio/ogg; codecs=vorbis", true, true},
        {u" Video/MP4 ", true, true},
        {u"video/x-m4v", true, true},
        {u"image/png", true, false},
        {u"application/rss+xml", true, false},
        {u"text/html;charset=utf-8", true, false},
        {u"audio/", false, false},
        {u"/mpeg", false, false},
        {u"mp3", false, false},
        {u"audio mpeg", false, false},
        {u"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isMimeType(c.text), c.mime) << printable(c.text);
        EXPECT_EQ(isMediaType(c.text), c.media) << printable(c.text);
    }
}

TEST(FeedValuesTest, DatesAreRfc822WithTheRightDayAndAFourDigitYear) {
    const struct {
        std::u16string_view text;
        DateForm form;
    } cases[] = {
        {u"Mon, 07 Dec 2026 10:00:00 +0000", DateForm::Good},
        {u"7 Dec 2026 10:00 EST", DateForm::Good},
        {u"\tmon,07 dec 2026 10:00 gmt\n", DateForm::Good},
        {u"Tue, 29 Feb 2000 00:00:00 GMT", DateForm::Good}, // divisible by 400: a leap year
        {u"Mon, 07 Dec 2026 23:59:60 Z", DateForm::Good},   // a leap second
        {u"Mon, 07 Dec 2026 10:00:00 -2359", DateForm::Good},
        {u"Mon, 07 Dec 26 10:00:00 GMT", DateForm::TwoDigitYear},
        {u"29 Feb 00 10:00 GMT", DateForm::TwoDigitYear},         // 2000
        {u"Sun, 07 Dec 26 10:00:00 GMT", DateForm::TwoDigitYear}, // the year is said first
        {u"Tue, 07 Dec 2026 10:00:00 GMT", DateForm::WrongDayName},
        {u"Thu, 29 Feb 1900 10:00:00 GMT", DateForm::Bad}, // a century: no leap year
        {u"29 Feb 50 10:00 GMT", DateForm::Bad},           // 1950
        {u"Mon, 07 Dec 2026 23:59:61 GMT", DateForm::Bad},
        {u"Mon, 00 Dec 2026 10:00:00 GMT", DateForm::Bad},
        {u"Mon, 07 Dec 2026 10:00:00 -0960", DateForm::Bad},
        {u"Mon, 07 Dec 2026 10:00:00 j", DateForm::Bad},
        {u"Mon, 07 Dec 2026 10:00:00 UTC", DateForm::Bad},
        {u"Mon, 07 Dec 2026 10:00:00", DateForm::Bad},
        {u"Monday, 07 Dec 2026 10:00:00 GMT", DateForm::Bad},
        {u"Mon, 07 December 2026 10:00:00 GMT", DateForm::Bad},
        {u"2026-12-07T10:00:00Z", DateForm::Bad},
        {u"", DateForm::Bad},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateForm(c.text), c.form) << printable(c.text);
}

} // namespace
