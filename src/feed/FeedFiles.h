#pragma once
// The feed file on disk: its companion paths, whole-file writes that never
// leave a half-written file behind, byte copies and the quick feed check.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

// The feed file path without its last four characters, whatever they are.
QString basePathOf(const QString& feedPath);
// base + ".bak": the one-step backup beside the feed file.
QString backupPathOf(const QString& feedPath);
// base + ".damaged.xml": where a feed file that did not load cleanly is kept.
QString damagedCopyPathOf(const QString& feedPath);
// The file Undo restores the backup into: the feed file itself when its name
// ends in ".xml" (in any letter case), base + ".xml" otherwise.
QString restoredPathOf(const QString& feedPath);

inline constexpr QFile::Permissions defaultNewFilePermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// Whether an existing target keeps its permissions or gets the given ones.
enum class PermissionRule { KeepExisting, Enforce };

// Writes bytes to a temporary file in the target's directory and renames it
// over the target, so the target holds either its old or its new content.
// A symbolic link is followed and the file it names is replaced; a new target
// gets newFilePermissions, an existing one keeps its own unless the rule says
// Enforce (files holding secrets). A target marked read-only is refused.
// Throws std::runtime_error(errorText) on failure.
void writeFileAtomically(const QString& path, const QByteArray& bytes, const QString& errorText,
                         QFile::Permissions newFilePermissions = defaultNewFilePermissions,
                         PermissionRule rule = PermissionRule::KeepExisting);

// Reads the whole file; throws "Cannot open file %s" when it cannot be read.
QByteArray readWholeFile(const QString& path);

// Copies source to destination byte for byte. Throws "Cannot open file %s"
// (source) or "Cannot create file %s" (destination).
void fileCopy(const QString& source, const QString& destination);

// The tags every feed file the program accepts must contain, tested as plain
// case-sensitive substrings (the file is not parsed).
bool hasFeedTags(const QByteArray& text);

// Keeps a copy of a feed file that did not load cleanly before anything can
// overwrite it; returns the path of the copy. Throws like fileCopy.
QString keepDamagedCopy(const QString& feedPath);

// What tells one state of a file on disk from another: a file replaced by a
// rename is another inode, one written in place has another size or time.
struct TFileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const TFileStamp&) const = default;
};
// The stamp of the file the path names (links followed); none when it cannot
// be read.
std::optional<TFileStamp> fileStampOf(const QString& path);

// Whether a file is in the state it was when loaded: the same file (not one
// renamed over it), of the same size and modification time. None (no file)
// equals only none.
bool sameFileState(const std::optional<TFileStamp>& loaded, const std::optional<TFileStamp>& now);

// Writes the backup of a feed file: atomically, with the feed file's own
// permissions (an existing backup takes them too, so a private feed never
// has a readable backup), or the default ones while the feed file does not
// exist. Throws "Cannot create file %s".
void writeBackupFile(const QString& feedPath, const QString& backupPath, const QByteArray& bytes);

// base + ".lock": the lock an unattended run holds on its feed.
QString runLockPathOf(const QString& feedPath);

// The hold of one unattended run on its feed: an exclusive lock on the file
// runLockPathOf names, which the system releases when the process ends in
// any way, killed included. The lock file itself stays; only the lock counts.
class TFeedRunLock {
public:
    TFeedRunLock() = default;
    TFeedRunLock(const TFeedRunLock&) = delete;
    TFeedRunLock& operator=(const TFeedRunLock&) = delete;
    ~TFeedRunLock();
    enum class Result {
        Held,       // the lock is this run's now
        Busy,       // another process holds it
        Unavailable // the lock file cannot be made (a missing or closed folder)
    };
    // Takes the lock for feedPath, giving up any held before.
    Result acquire(const QString& feedPath);
    bool held() const { return fd_ >= 0; }
    // The lock file of the last acquire.
    QString path() const { return path_; }

private:
    int fd_ = -1;
    QString path_;
};
