/*
 * Tests for the feed file helpers: atomic replacement with permission handling, binary copying,
 * copies of damaged feeds, backups, a per-feed run lock, file stamps, and the RSS tag check. Each
 * test works inside its own QTemporaryDir, owned by the fixture and removed with it. entries()
 * lists what is left in that directory, hidden files included, so a temporary left behind by a
 * write would make the listing checks fail. Failures are reported as std::runtime_error, and some
 * tests compare the exact message.
 */
#include "feed/FeedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

class FeedFilesTest : public ::testing::Test {
protected:
    // Created fresh for each test and deleted, with its contents, when the fixture is destroyed.
    QTemporaryDir dir;

    QString at(const char* name) const { return dir.filePath(name); }
    // An ASSERT inside a void helper returns only from put; the calling test carries on and fails
    // at its next check.
    static void put(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray get(const QString& path) {
        QFile f(path);
        // A marker instead of empty bytes, so a missing file fails a comparison with a readable
        // value.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    // Hidden files are counted so that dot-named temporaries cannot escape the checks.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(FeedFilesTest, WritesNewFileWithGivenPermissionsAndLeavesNoTemporary) {
    const QString path = at("news.xml");
    // The fourth argument sets the mode of a file that did not exist before.
    writeFileAtomically(path, "<rss/>", "err", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(get(path), "<rss/>");
    // The mask 0x7077 keeps the owner, group and other bits and drops the 0x0700 "user" bits,
    // which Qt fills in for the current user.
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(entries(), QStringList{"news.xml"});
}

TEST_F(FeedFilesTest, ReplacingKeepsTheTargetsPermissions) {
    const QString path = at("news.xml");
    put(path, "old");
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
    QFile::setPermissions(path, perms);
    // With no mode argument, a replaced file keeps its existing mode, here owner and group
    // read/write.
    writeFileAtomically(path, "new", "err");
    EXPECT_EQ(get(path), "new");
    EXPECT_EQ(QFile::permissions(path) & 0x7077, perms);
}

TEST_F(FeedFilesTest, ReadOnlyTargetKeepsItsContentAndThrows) {
    const QString path = at("news.xml");
    put(path, "old");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    try {
        // The third argument is the text of the exception thrown on failure.
        writeFileAtomically(path, "new", "Cannot create file " + path);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot create file " + path);
    }
    // After a failed write, the original content survives and no temporary is left beside it.
    EXPECT_EQ(get(path), "old");
    EXPECT_EQ(entries(), QStringList{"news.xml"});
}

TEST_F(FeedFilesTest, MissingDirectoryThrows) {
    EXPECT_THROW(writeFileAtomically(at("no/such/dir.xml"), "x", "err"), std::runtime_error);
}

TEST_F(FeedFilesTest, SymbolicLinkIsFollowed) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    const QString real = at("real/news.xml");
    const QString link = at("news.xml");
    put(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    // Writing through a link updates the linked file, and the link itself stays a link rather than
    // becoming a regular file.
    writeFileAtomically(link, "new", "err");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(get(real), "new");

    const QString dangling = at("later.xml");
    ASSERT_TRUE(QFile::link(at("real/later.xml"), dangling));
    // For a dangling link, the missing target is created through the link.
    writeFileAtomically(dangling, "made", "err");
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(get(at("real/later.xml")), "made");
}

TEST_F(FeedFilesTest, FileCopyCopiesBytesAndReportsBothEnds) {
    // NUL, CR LF and 0xff bytes check that the copy is binary, with no text translation.
    const QByteArray bytes("a\0b\r\n\xff", 6);
    put(at("news.bak"), bytes);
    fileCopy(at("news.bak"), at("news.xml"));
    EXPECT_EQ(get(at("news.xml")), bytes);

    try {
        fileCopy(at("missing.bak"), at("news.xml"));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // An open failure names the source, and a create failure names the destination.
        EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot open file " + at("missing.bak"));
    }
    try {
        fileCopy(at("news.bak"), at("no/dir.xml"));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot create file " + at("no/dir.xml"));
    }
    // Neither failed copy may have touched the earlier result.
    EXPECT_EQ(get(at("news.xml")), bytes);
}

TEST_F(FeedFilesTest, KeepDamagedCopyLeavesTheOriginalAlone) {
    put(at("news.xml"), "<rss><chan");
    const QString copy = keepDamagedCopy(at("news.xml"));
    // ".damaged" is inserted before the extension: news.xml becomes news.damaged.xml.
    EXPECT_EQ(copy, at("news.damaged.xml"));
    EXPECT_EQ(get(copy), "<rss><chan");
    EXPECT_EQ(get(at("news.xml")), "<rss><chan");
}

// The backup holds what the feed held: it is as private as the feed, whatever
// mode an earlier backup had.
TEST_F(FeedFilesTest, TheBackupTakesTheFeedsPermissions) {
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions everyone = owner | QFile::ReadGroup | QFile::ReadOther;
    const struct {
        const char* name;
        QFile::Permissions feed;
        std::optional<QFile::Permissions> earlierBackup;
    } cases[] = {
        {"private feed, no backup yet", owner, std::nullopt},
        {"private feed, readable backup", owner, everyone},
        {"readable feed, private backup", everyone, owner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts without a backup, so the first case really has none.
        QFile::remove(at("news.bak"));
        put(at("news.xml"), "feed");
        ASSERT_TRUE(QFile::setPermissions(at("news.xml"), c.feed));
        if (c.earlierBackup) {
            put(at("news.bak"), "older");
            ASSERT_TRUE(QFile::setPermissions(at("news.bak"), *c.earlierBackup));
        }
        writeBackupFile(at("news.xml"), at("news.bak"), "feed");
        EXPECT_EQ(get(at("news.bak")), "feed");
        // Clearing 0x0f00 drops Qt's per-user bits, so only the owner, group and other bits are
        // compared with the feed's mode.
        EXPECT_EQ(QFileInfo(at("news.bak")).permissions() & ~QFile::Permissions(0x0f00), c.feed);
        // Only the feed and its backup remain; no temporary is left behind.
        EXPECT_EQ(entries(), (QStringList{"news.bak", "news.xml"}));
    }
}

TEST_F(FeedFilesTest, OnlyOneRunHoldsTheLockOfAFeed) {
    const QString feed = at("news.xml");
    {
        // All four locks live in this block, so the first one is still held when the second tries.
        TFeedRunLock first;
        ASSERT_EQ(first.acquire(feed), TFeedRunLock::Result::Held);
        // The lock file is the feed's path with its extension replaced: news.xml gives news.lock.
        EXPECT_EQ(first.path(), at("news.lock"));
        TFeedRunLock second;
        EXPECT_EQ(second.acquire(feed), TFeedRunLock::Result::Busy);
        EXPECT_FALSE(second.held());
        // Another feed is another lock.
        TFeedRunLock other;
        EXPECT_EQ(other.acquire(at("sport.xml")), TFeedRunLock::Result::Held);
        TFeedRunLock nowhere;
        // A lock file that cannot be created in a missing directory gives Unavailable, not Busy.
        EXPECT_EQ(nowhere.acquire(at("missing/news.xml")), TFeedRunLock::Result::Unavailable);
    }
    // Released with its holder; the lock file may stay.
    TFeedRunLock again;
    // The first holder was destroyed at the end of the block, so the lock can be taken again.
    EXPECT_EQ(again.acquire(feed), TFeedRunLock::Result::Held);
}

TEST_F(FeedFilesTest, StampTellsAReplacedFileFromTheSameOne) {
    const QString feed = at("news.xml");
    // A missing file has no stamp.
    EXPECT_FALSE(fileStampOf(feed));
    put(feed, "first");
    const std::optional<TFileStamp> first = fileStampOf(feed);
    ASSERT_TRUE(first);
    EXPECT_EQ(fileStampOf(feed), first);
    writeFileAtomically(feed, "first", "err");
    // Rewriting identical bytes atomically still changes the stamp, because the replacement is a
    // new file.
    EXPECT_NE(fileStampOf(feed), first);
}

TEST_F(FeedFilesTest, AFileWrittenByAnotherProgramIsNoLongerInItsLoadedState) {
    const QString feed = at("news.xml");
    // Absent when loaded and still absent counts as the same state.
    EXPECT_TRUE(sameFileState(std::nullopt, fileStampOf(feed)));
    put(feed, "first");
    const std::optional<TFileStamp> loaded = fileStampOf(feed);
    EXPECT_FALSE(sameFileState(std::nullopt, loaded));
    // A change of mode alone is no change of content.
    QFile::setPermissions(feed, QFile::ReadOwner | QFile::WriteOwner);
    // Changing only the mode keeps the state the same.
    EXPECT_TRUE(sameFileState(loaded, fileStampOf(feed)));
    put(feed, "second, longer");
    EXPECT_FALSE(sameFileState(loaded, fileStampOf(feed)));
    const std::optional<TFileStamp> rewritten = fileStampOf(feed);
    writeFileAtomically(feed, "second, longer", "err");
    // An atomic rewrite with identical content does not count as the same state.
    EXPECT_FALSE(sameFileState(rewritten, fileStampOf(feed)));
    QFile::remove(feed);
    EXPECT_FALSE(sameFileState(rewritten, fileStampOf(feed)));
}

TEST(FeedFilesTagsTest, AllSixCaseSensitiveTagsAreNeeded) {
    const QByteArray full =
        "<rss version=\"2.0\"><channel><item><description>x</description></item></channel></rss>";
    EXPECT_TRUE(hasFeedTags(full));
    for (const char* tag :
         {"<rss", "</rss>", "<item>", "</item>", "<description>", "</description>"}) {
        QByteArray without = full;
        // Each of the six tags is replaced in turn; any one missing makes the check fail.
        without.replace(tag, "<other>");
        EXPECT_FALSE(hasFeedTags(without)) << tag;
    }
    // Matching is case-sensitive, so upper-case tags fail.
    EXPECT_FALSE(hasFeedTags("<RSS><ITEM><DESCRIPTION>x</DESCRIPTION></ITEM></RSS>"));
    EXPECT_FALSE(hasFeedTags("<rss><item><description/></item></rss>"));
    // "<item>" must appear literally, so an item carrying an attribute, or a self-closing
    // description, does not count.
    EXPECT_FALSE(hasFeedTags("<rss><item id=\"1\"><description>x</description></item></rss>"));
}

} // namespace
