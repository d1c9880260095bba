// Where a publication goes: remote and local paths, the FTP site list, and the
// message that asks for missing FTP details.

#include "publish/PublishTarget.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// An unreadable file gives "<missing>", so a comparison against expected content fails with a
// visible value rather than an empty one.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A slash goes between location and name only where the location does not already end in one. So
// "server/" gives "server/news.xml", slashes already present stay as entered ("server/feeds//"
// keeps its double slash), and spaces pass through unencoded.
TEST(PublishTargetTest, TheRemotePathJoinsLocationAndNameWithOneSlash) {
    const struct {
        const char* location;
        const char* name;
        const char* expected;
    } cases[] = {
        {"server/feeds", "news.xml", "server/feeds/news.xml"},
        {"server/feeds/", "news.xml", "server/feeds/news.xml"},
        {"server/upload directory", "news.xml", "server/upload directory/news.xml"},
        {"server", "news.xml", "server/news.xml"},
        {"server/", "news.xml", "server/news.xml"},
        {"server/feeds//", "news.xml", "server/feeds//news.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ftpRemotePath(c.location, c.name), c.expected) << c.location;
}

// http becomes dav and https becomes davs, after trimming spaces and whatever the scheme's letter
// case; host, port and path are kept. A scheme with no host, a scheme-less address, sftp, and an
// address already in dav form each give an empty string.
TEST(PublishTargetTest, AWebAddressNamesAWebDavFolderUnderItsOwnScheme) {
    const struct {
        const char* entered;
        const char* location;
    } cases[] = {
        {"https://dav.example.org/feeds/", "davs://dav.example.org/feeds/"},
        {" HTTP://dav.example.org:8080/feeds ", "dav://dav.example.org:8080/feeds"},
        {"https://", ""},
        {"ftp.example.org/feeds", ""},
        {"sftp://example.org/feeds", ""},
        {"davs://example.org/feeds", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webDavLocationOf(c.entered), c.location) << c.entered;
}

// As with the remote path, a separator is added only when missing, so the root "/" gives
// "/news.xml", not "//news.xml".
TEST(PublishTargetTest, TheLocalPathPutsOneSeparatorBeforeTheName) {
    EXPECT_EQ(localPublicationPath("/srv/www", "news.xml"), "/srv/www/news.xml");
    EXPECT_EQ(localPublicationPath("/srv/www/", "news.xml"), "/srv/www/news.xml");
    EXPECT_EQ(localPublicationPath("/", "news.xml"), "/news.xml");
}

TEST(PublishTargetTest, AddingASiteWritesTheWholeListWithCrLfAndKeepsEmptyAndRepeatedOnes) {
    QTemporaryDir dir;
    const QString prog = dir.path() + "/";
    // The fresh temporary folder has no sites file, and that reads as an empty list.
    QStringList sites = readFtpSites(prog);
    EXPECT_TRUE(sites.isEmpty());
    // appendFtpSite extends the list in memory and rewrites the whole file. The empty entry and
    // the repeat are both kept in order, every line including the last ends in CRLF, and reading
    // the file back gives the same three entries.
    for (const char* site : {"ftp.example.org/feeds", "", "ftp.example.org/feeds"})
        appendFtpSite(prog, sites, site);
    const QStringList expected = {"ftp.example.org/feeds", "", "ftp.example.org/feeds"};
    EXPECT_EQ(sites, expected);
    EXPECT_EQ(contentOf(ftpSitesPath(prog)),
              "ftp.example.org/feeds\r\n\r\nftp.example.org/feeds\r\n");
    EXPECT_EQ(readFtpSites(prog), expected);
}

// The sites file is made read-only for its owner, so the append throws a runtime_error naming the
// file. Afterwards neither the caller's list nor the file contains "c/d".
TEST(PublishTargetTest, AddingASiteThatCannotBeWrittenLeavesListAndFileAsTheyWere) {
    QTemporaryDir dir;
    const QString prog = dir.path() + "/";
    QStringList sites = {"a/b"};
    writeFtpSites(prog, sites);
    QFile::setPermissions(ftpSitesPath(prog), QFile::ReadOwner);
    try {
        appendFtpSite(prog, sites, "c/d");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot create file " + ftpSitesPath(prog));
    }
    EXPECT_EQ(sites, QStringList{"a/b"});
    EXPECT_EQ(contentOf(ftpSitesPath(prog)), "a/b\r\n");
}

// For a chosen site the message names only the missing fields, joined with " and ". With no site
// known or none chosen, it opens by asking to add or select one, and adds "Then:" and the missing
// fields only when some are missing. Every message ends with pressing the Publish button.
TEST(PublishTargetTest, TheFtpDetailsMessageNamesWhatIsMissing) {
    const QString user = "Enter your FTP User ID in the User ID field";
    const QString password = "Enter your FTP Password in the Password field";
    const QString end = "\nThen:\nPress the Publish Button.";
    const struct {
        FtpSiteChoice choice;
        bool userEmpty;
        bool passwordEmpty;
        QString expected;
    } cases[] = {
        {FtpSiteChoice::Chosen, true, true, user + " and " + password + end},
        {FtpSiteChoice::Chosen, true, false, user + end},
        {FtpSiteChoice::Chosen, false, true, password + end},
        {FtpSiteChoice::NoneKnown, false, false, "Please add an FTP Site." + end},
        {FtpSiteChoice::NoneKnown, true, true,
         "Please add an FTP Site.\nThen:\n" + user + " and " + password + end},
        {FtpSiteChoice::NoneChosen, false, true,
         "Please select an FTP Site.\nThen:\n" + password + end},
        {FtpSiteChoice::NoneChosen, false, false, "Please select an FTP Site." + end},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ftpDetailsMessage(c.choice, c.userEmpty, c.passwordEmpty), c.expected)
            << c.expected.toStdString();
}

} // namespace
