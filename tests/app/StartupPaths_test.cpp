/*
 * Checks the startup helpers that turn a command-line argument into a feed path or a download
 * address, derive related file names from a feed path, keep the FTP site list in the program
 * directory, and resolve that directory. Most of them are pure string mappings given a program
 * directory that ends in a slash. The FTP tests go through a real file in a temporary directory,
 * and the last test changes the process environment and restores it.
 */
#include "app/ProgramDir.h"
#include "app/StartupPaths.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(StartupPathsTest, FeedPathFromArgument) {
    const QString prog = "/opt/quillo/";
    const struct {
        const char* argument;
        QString expected;
    } cases[] = {
        {"", ""},
        {"news.xml", "/opt/quillo/news.xml"},
        {"sub/news.xml", "/opt/quillo/sub/news.xml"},
        {"/home/me/news.xml", "/home/me/news.xml"},
        {"C:\\Feeds\\news.xml", "C:\\Feeds\\news.xml"},
        {"http://example.org/feed.xml", "http://example.org/feed.xml"},
        {"NEWS.XML", "/opt/quillo/NEWS.XML"},
        {"news.rss", ""},
        {"-v", ""},
    };
    // Only arguments ending in .xml, in any case, yield a path. Relative names are joined to the
    // program directory, while absolute, drive-letter and web paths pass through unchanged. An
    // empty argument, another extension or an option gives an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(feedPathFromArgument(c.argument, prog), c.expected) << c.argument;
}

TEST(StartupPathsTest, WhichArgumentsStartARunAndWhichAreDownloadedFirst) {
    const struct {
        const char* argument;
        bool namesFeed;
        bool downloaded;
    } cases[] = {
        {"news.xml", true, false},
        {"http://example.org/news.xml", true, true},
        {"HTTP://EXAMPLE.ORG/news.xml", true, true},
        {"https://example.org/news.xml", true, true},
        {"http://example.org/news.XML", true, true},
        {"http://example.org/feed", false, false},
        {"feeds/http.xml", true, false},
        {"", false, false},
    };
    // An argument names a feed when it ends in .xml in any case. It is downloaded only when it
    // also starts with an http or https scheme, so a relative path that merely contains http, or a
    // web address without .xml, is not downloaded.
    for (const auto& c : cases) {
        EXPECT_EQ(argumentNamesFeed(c.argument), c.namesFeed) << c.argument;
        EXPECT_EQ(argumentIsFeedAddress(c.argument), c.downloaded) << c.argument;
    }
}

TEST(StartupPathsTest, TheAddressDownloadedHasItsSchemeInLowerCaseAndTheRestAsGiven) {
    // Only the scheme before the first :// is lower-cased, and host, path and query keep their
    // case; an argument lacking :// after its scheme is returned untouched.
    EXPECT_EQ(feedAddressOfArgument("HTTP://Example.ORG/Feeds/News.xml"),
              "http://Example.ORG/Feeds/News.xml");
    EXPECT_EQ(feedAddressOfArgument("Https://example.org/news.xml?Q=A://B"),
              "https://example.org/news.xml?Q=A://B");
    EXPECT_EQ(feedAddressOfArgument("http://example.org/news.xml"), "http://example.org/news.xml");
    EXPECT_EQ(feedAddressOfArgument("HTTP:example.org/news.xml"), "HTTP:example.org/news.xml");
}

TEST(StartupPathsTest, DerivedPaths) {
    EXPECT_EQ(settingsFilePath("/opt/q/"), "/opt/q/quillo.ini");
    // basePathOf drops the last four characters, whatever they are: news.xml loses .xml, news
    // loses all of news, and a two-character path gives an empty string.
    EXPECT_EQ(basePathOf("/feeds/news.xml"), "/feeds/news");
    EXPECT_EQ(basePathOf("/feeds/news"), "/feeds/");
    EXPECT_EQ(basePathOf("ab"), "");
    EXPECT_EQ(backupPathOf("/feeds/news.rss"), "/feeds/news.bak");
    EXPECT_EQ(damagedCopyPathOf("/feeds/news.xml"), "/feeds/news.damaged.xml");
    EXPECT_EQ(defaultFileNameOf("/feeds/news.xml"), "news.xml");
    // A name not ending in .xml is replaced by news.xml, while one that does end in .xml keeps its
    // own name.
    EXPECT_EQ(defaultFileNameOf("/feeds/news.rss"), "news.xml");
    EXPECT_EQ(defaultFileNameOf("/feeds/newsfeed"), "news.xml");
    EXPECT_EQ(defaultFileNameOf("/opt/q/Default.xml"), "Default.xml");
}

TEST(StartupPathsTest, FtpSitesRoundTripWithCrLf) {
    QTemporaryDir dir;
    const QString prog = dir.path() + "/";
    EXPECT_TRUE(readFtpSites(prog).isEmpty());
    writeFtpSites(prog, {"ftp.a.org/pub", QString::fromUtf8("ftp.b.org/n\xC3\xA9ws")});
    QFile f(prog + "ftpsites.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Every site is written on its own line ending in CR LF, the last line included, and the UTF-8
    // bytes of the second name come back as written.
    EXPECT_EQ(f.readAll(), "ftp.a.org/pub\r\nftp.b.org/n\xC3\xA9ws\r\n");
    EXPECT_EQ(readFtpSites(prog),
              QStringList({"ftp.a.org/pub", QString::fromUtf8("ftp.b.org/n\xC3\xA9ws")}));
}

TEST(StartupPathsTest, FtpSitesReadAnyLineBreak) {
    QTemporaryDir dir;
    const QString prog = dir.path() + "/";
    const struct {
        QByteArray bytes;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb\n", {"a", "", "b"}},
    };
    // One file is overwritten for each case. A lone LF, a lone CR and CR LF all end a line, a
    // blank line between two breaks stays as an empty entry, and a final break adds no empty
    // entry.
    for (const auto& c : cases) {
        QFile f(prog + "ftpsites.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(readFtpSites(prog), c.expected) << c.bytes.toStdString();
    }
}

TEST(StartupPathsProgramDirTest, HomeVariableWinsAndGetsATrailingSlash) {
    // Other tests of this program may rely on the variable as they set it.
    const QByteArray saved = qgetenv("QUILLO_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("QUILLO_HOME");
    // The guard puts the variable back, or removes it when it was unset, on every exit from the
    // test.
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("QUILLO_HOME", saved);
        else
            qunsetenv("QUILLO_HOME");
    });
    QTemporaryDir dir;
    const QString home = dir.path() + "/home";
    qputenv("QUILLO_HOME", home.toUtf8());
    // A directory named by QUILLO_HOME that does not exist yet is created, and the returned path
    // gains one trailing slash; a value already ending in a slash gets no second one.
    EXPECT_EQ(resolveProgramDirectory(), home + "/");
    EXPECT_TRUE(QDir(home).exists());
    qputenv("QUILLO_HOME", (home + "/").toUtf8());
    EXPECT_EQ(resolveProgramDirectory(), home + "/");
    qunsetenv("QUILLO_HOME");
    // Without the variable, some other existing directory is chosen; only its trailing slash and
    // its existence are checked.
    const QString fallback = resolveProgramDirectory();
    EXPECT_TRUE(fallback.endsWith('/'));
    EXPECT_TRUE(QDir(fallback).exists());
}

} // namespace
