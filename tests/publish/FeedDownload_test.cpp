// The file a downloaded feed is stored in.

#include "publish/FeedDownload.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// URLFileName keeps all after the last slash, query and escapes included; when that rest is empty
// it returns the whole address, and without a slash the whole string.
TEST(FeedDownloadTest, TheFileNameIsWhatFollowsTheLastSlash) {
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://example.org/feeds/news.xml", "news.xml"},
        {"http://example.org/news.xml?day=1&x=%41", "news.xml?day=1&x=%41"},
        {"http://example.org/feeds/", "http://example.org/feeds/"},
        {"news.xml", "news.xml"},
        {"", ""},
        {"http://example.org/a%2Fb.xml", "a%2Fb.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(URLFileName(c.url), c.name) << c.url;
}

// The name is appended to the directory as given, which already ends in a slash.
TEST(FeedDownloadTest, TheDownloadGoesIntoTheProgramDirectory) {
    EXPECT_EQ(downloadFilePath("/opt/quillo/", "http://example.org/feeds/news.xml"),
              "/opt/quillo/news.xml");
    // A name that only begins like the settings file is an ordinary download.
    EXPECT_EQ(downloadFilePath("/opt/quillo/", "http://example.org/feeds/Quillo.ini.xml"),
              "/opt/quillo/Quillo.ini.xml");
}

// Each refused address raises std::runtime_error whose text names the path that would have been
// made: the settings file and the FTP site list in any letter case, plus empty, "." and "..".
TEST(FeedDownloadTest, NamesThatAreNotADownloadOfTheProgramDirectoryAreRefused) {
    const char* urls[] = {
        "http://example.org/quillo.ini",
        "http://example.org/QUILLO.INI",
        "http://example.org/feeds/FtpSites.txt",
        "http://example.org/feeds/",
        "http://example.org/..",
        "http://example.org/.",
        "",
    };
    for (const char* url : urls) {
        const QString path = "/opt/quillo/" + URLFileName(url);
        try {
            downloadFilePath("/opt/quillo/", url);
            ADD_FAILURE() << url << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot create file " + path) << url;
        }
    }
    // The check ignores case but needs the whole name; a suffix such as ".bak" makes it an
    // ordinary name.
    EXPECT_TRUE(isProgramFileName("Ftpsites.TXT"));
    EXPECT_FALSE(isProgramFileName("quillo.ini.bak"));
}

// A download gives a document to check only when the request ended without an
// error, with a success status, and with a body.
TEST(FeedDownloadTest, AFinishedRequestGivesADocumentOrTheReasonItDidNot) {
    // An empty failure means a document to check; an error code outranks a success status, a
    // status 0 without error counts as success, and a reason loses its trailing period, as the
    // unknown host case shows.
    const QString reset = "Connection reset by peer";
    const QString cut = "the connection closed before the page was complete";
    const struct {
        const char* what;
        TDownloadResponse response;
        QString failure;
    } cases[] = {
        {"a feed", {0, 200, "OK", true}, ""},
        {"a response without a header", {0, 0, "", true}, ""},
        {"an error page", {0, 404, "Not Found", true}, "404 Not Found"},
        {"a relocation that was not followed",
         {20002, 302, "too many relocations", false},
         "too many relocations"},
        {"an empty body", {0, 200, "OK", false}, "the server sent no document"},
        {"an unknown host",
         {11001, 404, "can't resolve hostname to IP address.", false},
         "can't resolve hostname to IP address"},
        {"a transfer broken after a success status", {10054, 200, reset, true}, reset},
        {"a connection broken before any status", {10054, 0, reset, false}, reset},
        {"a body shorter than announced", {20004, 200, cut, true}, cut},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloadFailure(c.response), c.failure) << c.what;
}

} // namespace
