#include "publish/MediaPublish.h"

#include "feed/FeedMessages.h"
#include "publish/PublishTarget.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

namespace {

// How much of a media file a local copy holds in memory at once: media run
// to hundreds of megabytes, and the copy streams them.
constexpr qint64 MediaCopyBlockBytes = 1 << 20;

QString nameOf(const MediaUpload& upload) {
    return QString::fromStdU16String(upload.fileName);
}

// The size of the local file, or -1 when it cannot be read.
long long localSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(size);
}

// Why a file was not stored; nothing when it was.
using StoreFailure = std::optional<QString>;

// Stores each upload the target does not hold with the same size. sizeThere
// gives the size of a file on the target (-1: none, or not told).
MediaPublication publishMedia(const std::vector<MediaUpload>& uploads,
                              const std::function<long long(const MediaUpload&)>& sizeThere,
                              const std::function<StoreFailure(const MediaUpload&)>& store) {
    MediaPublication done;
    for (const MediaUpload& upload : uploads) {
        const long long size = localSize(upload.localPath);
        if (size >= 0 && sizeThere(upload) == size) {
            ++done.present;
            continue;
        }
        if (const StoreFailure failure = store(upload)) {
            done.failedFile = nameOf(upload);
            done.failure = *failure;
            return done;
        }
        ++done.uploaded;
    }
    return done;
}

// Copies source to target through a temporary file beside the target.
StoreFailure copyAtomically(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return FeedMessages::cannotOpenFile(source);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return FeedMessages::cannotCreateFile(target);
    while (!in.atEnd()) {
        const QByteArray block = in.read(MediaCopyBlockBytes);
        if (in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return FeedMessages::cannotOpenFile(source);
        }
        if (out.write(block) != block.size())
            break;
    }
    if (!out.commit())
        return FeedMessages::cannotCreateFile(target);
    return std::nullopt;
}

} // namespace

std::vector<MediaUpload> publicationMedia(const TXmlDocumentPtr& doc, const QString& mediaAddress,
                                          const QString& mediaFolder) {
    if (mediaAddress.trimmed().isEmpty() || mediaFolder.trimmed().isEmpty())
        return {};
    return mediaUploadsOf(doc, mediaAddress.trimmed().toStdU16String(),
                          QFile::encodeName(mediaFolder.trimmed()).toStdString());
}

MediaPublication publishMediaRemotely(const std::vector<MediaUpload>& uploads,
                                      const QString& ftpLocation, const std::string& user,
                                      const std::string& password, const TStoreOptions& options) {
    const auto remote = [&](const MediaUpload& upload) {
        return ftpRemotePath(ftpLocation, nameOf(upload)).toStdString();
    };
    return publishMedia(
        uploads,
        [&](const MediaUpload& upload) {
            return remoteFileSize(remote(upload), user, password, options);
        },
        [&](const MediaUpload& upload) -> StoreFailure {
            const TStoreResult r =
                storeFile(remote(upload), user, password, upload.localPath, options);
            if (r.stored)
                return std::nullopt;
            return QString::fromStdString(r.detail);
        });
}

MediaPublication publishMediaLocally(const std::vector<MediaUpload>& uploads,
                                     const QString& directory) {
    const auto target = [&](const MediaUpload& upload) {
        return localPublicationPath(directory, nameOf(upload));
    };
    return publishMedia(
        uploads,
        [&](const MediaUpload& upload) {
            const QFileInfo there(target(upload));
            return there.isFile() ? static_cast<long long>(there.size()) : -1LL;
        },
        [&](const MediaUpload& upload) {
            return copyAtomically(QFile::decodeName(upload.localPath.c_str()), target(upload));
        });
}
