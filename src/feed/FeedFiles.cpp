/*
 * Derives a feed file's companion paths from its name and moves bytes to and from disk. Every
 * write goes through writeFileAtomically, which resolves links, checks the target and renames a
 * fully synced temporary file over it; fileCopy, keepDamagedCopy and writeBackupFile differ only
 * in the permissions they pass. fileStampOf and sameFileState tell whether the file changed since
 * it was loaded, and TFeedRunLock holds an flock until its descriptor closes.
 */
#include "feed/FeedFiles.h"

#include "feed/FeedMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Link chains longer than this are loops as far as we are concerned.
constexpr int maxSymlinkDepth = 40;

[[noreturn]] void fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

// Follows links one step at a time, so the rename replaces the named file and not the link. A
// target that cannot be read, or a chain of maxSymlinkDepth links, fails with errorText.
QString resolveSymlinks(const QString& path, const QString& errorText) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int depth = 0; depth < maxSymlinkDepth; ++depth) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
        if (current.isEmpty())
            fail(errorText);
    }
    fail(errorText);
}

mode_t toMode(QFile::Permissions p) {
    mode_t m = 0;
    if (p & QFile::ReadOwner)
        m |= S_IRUSR;
    if (p & QFile::WriteOwner)
        m |= S_IWUSR;
    if (p & QFile::ExeOwner)
        m |= S_IXUSR;
    if (p & QFile::ReadGroup)
        m |= S_IRGRP;
    if (p & QFile::WriteGroup)
        m |= S_IWGRP;
    if (p & QFile::ExeGroup)
        m |= S_IXGRP;
    if (p & QFile::ReadOther)
        m |= S_IROTH;
    if (p & QFile::WriteOther)
        m |= S_IWOTH;
    if (p & QFile::ExeOther)
        m |= S_IXOTH;
    return m;
}

// The reverse of toMode; bits beyond 0777, such as setuid, are dropped.
QFile::Permissions fromMode(mode_t m) {
    QFile::Permissions p;
    const std::pair<mode_t, QFile::Permissions> bits[] = {
        {S_IRUSR, QFile::ReadOwner}, {S_IWUSR, QFile::WriteOwner}, {S_IXUSR, QFile::ExeOwner},
        {S_IRGRP, QFile::ReadGroup}, {S_IWGRP, QFile::WriteGroup}, {S_IXGRP, QFile::ExeGroup},
        {S_IROTH, QFile::ReadOther}, {S_IWOTH, QFile::WriteOther}, {S_IXOTH, QFile::ExeOther}};
    for (const auto& [bit, permission] : bits)
        if (m & bit)
            p |= permission;
    return p;
}

} // namespace

// news.xml gives news; a path shorter than four characters gives an empty base rather than a
// negative count.
QString basePathOf(const QString& feedPath) {
    return feedPath.left(qMax(0, feedPath.size() - 4));
}

QString backupPathOf(const QString& feedPath) {
    return basePathOf(feedPath) + ".bak";
}

QString damagedCopyPathOf(const QString& feedPath) {
    return basePathOf(feedPath) + ".damaged.xml";
}

// NEWS.XML restores into itself; news.rss restores into news.xml.
QString restoredPathOf(const QString& feedPath) {
    if (feedPath.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return feedPath;
    return basePathOf(feedPath) + ".xml";
}

QString runLockPathOf(const QString& feedPath) {
    return basePathOf(feedPath) + ".lock";
}

void writeFileAtomically(const QString& path, const QByteArray& bytes, const QString& errorText,
                         QFile::Permissions newFilePermissions, PermissionRule rule) {
    // The temporary file is made in the resolved file's directory, so the rename stays on one file
    // system and swaps the names atomically.
    const QString target = resolveSymlinks(path, errorText);
    const QByteArray nativeTarget = QFile::encodeName(target);

    mode_t mode = toMode(newFilePermissions);
    struct stat existing {};
    // Any stat error other than a missing file is a failure, not a reason to create a new file.
    if (::stat(nativeTarget.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            fail(errorText);
        // A read-only mark is honoured even for a user (root) whom the kernel
        // would let through, as the rename would otherwise bypass it.
        if (!(existing.st_mode & S_IWUSR) || ::access(nativeTarget.constData(), W_OK) != 0)
            fail(errorText);
        // Special bits are kept as well: a 0640 feed stays 0640, though new files get 0644 by
        // default.
        if (rule == PermissionRule::KeepExisting)
            mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        fail(errorText);
    }

    const QFileInfo targetInfo(target);
    QTemporaryFile temp(targetInfo.absolutePath() + "/." + targetInfo.fileName() + ".XXXXXX");
    if (!temp.open())
        fail(errorText);
    // Mode and data are settled before the rename, so the name never shows partial content or the
    // wrong permissions. On any failure here, QTemporaryFile removes the temporary file.
    if (temp.write(bytes) != bytes.size() || !temp.flush() || ::fchmod(temp.handle(), mode) != 0 ||
        ::fsync(temp.handle()) != 0)
        fail(errorText);
    const QByteArray nativeTemp = QFile::encodeName(temp.fileName());
    temp.close();
    if (::rename(nativeTemp.constData(), nativeTarget.constData()) != 0)
        fail(errorText);
    // Once the rename succeeds, nothing is left under the temporary name.
    temp.setAutoRemove(false);
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(FeedMessages::cannotOpenFile(path));
    QByteArray bytes = file.readAll();
    // readAll can stop short on a read error, so the error state is checked as well.
    if (file.error() != QFileDevice::NoError)
        fail(FeedMessages::cannotOpenFile(path));
    return bytes;
}

void fileCopy(const QString& source, const QString& destination) {
    const QByteArray bytes = readWholeFile(source);
    // A new copy is as private as its source, and writable like any file we make.
    writeFileAtomically(destination, bytes, FeedMessages::cannotCreateFile(destination),
                        QFile::permissions(source) | QFile::WriteOwner);
}

// All six must occur somewhere in the text. "<item>" is matched literally, so an item tag with
// attributes does not count.
bool hasFeedTags(const QByteArray& text) {
    for (const char* tag :
         {"<rss", "</rss>", "<item>", "</item>", "<description>", "</description>"}) {
        if (!text.contains(tag))
            return false;
    }
    return true;
}

QString keepDamagedCopy(const QString& feedPath) {
    const QString copyPath = damagedCopyPathOf(feedPath);
    fileCopy(feedPath, copyPath);
    return copyPath;
}

// Nanosecond times let two writes within the same second differ.
std::optional<TFileStamp> fileStampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    const auto ns = [](const timespec& t) {
        return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return TFileStamp{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino),
                      static_cast<qint64>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

// The stored change time is not compared.
bool sameFileState(const std::optional<TFileStamp>& loaded, const std::optional<TFileStamp>& now) {
    if (!loaded || !now)
        return loaded.has_value() == now.has_value();
    return loaded->device == now->device && loaded->inode == now->inode &&
           loaded->size == now->size && loaded->modifiedNs == now->modifiedNs;
}

void writeBackupFile(const QString& feedPath, const QString& backupPath, const QByteArray& bytes) {
    const QString error = FeedMessages::cannotCreateFile(backupPath);
    struct stat feed {};
    if (::stat(QFile::encodeName(feedPath).constData(), &feed) != 0) {
        writeFileAtomically(backupPath, bytes, error);
        return;
    }
    // Written under the feed's mode from the start: a private feed never has
    // a readable copy, not even for a moment.
    writeFileAtomically(backupPath, bytes, error, fromMode(feed.st_mode | S_IWUSR),
                        PermissionRule::Enforce);
}

TFeedRunLock::~TFeedRunLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

TFeedRunLock::Result TFeedRunLock::acquire(const QString& feedPath) {
    // Closing the old descriptor releases its lock first.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    path_ = runLockPathOf(feedPath);
    // O_CLOEXEC keeps child processes from inheriting the lock. LOCK_NB reports a held lock as
    // Busy at once instead of waiting.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Result::Busy : Result::Unavailable;
    }
    fd_ = fd;
    return Result::Held;
}
