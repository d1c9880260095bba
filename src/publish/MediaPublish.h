#pragma once
// The media files a publication takes to its target with the feed: every
// file an enclosure names under the feed's media address goes beside the
// feed, by the feed's own transport and with the same upload under a
// temporary name, unless the target holds a file of that name and size
// already. The caller stores them before the feed, so that a published feed
// never names a file its readers cannot fetch. Plain functions, blocking as
// the stores are; nothing here throws.

#include "feed/MediaFile.h"
#include "remote/SecureStore.h"

#include <QString>

#include <string>
#include <vector>

// What became of the media files of one publication.
struct MediaPublication {
    int uploaded = 0; // stored now
    int present = 0;  // on the target already, with the same size
    // The file that could not be stored and why (one line); empty when every
    // file is there. The files after it were not tried.
    QString failedFile;
    QString failure;
    bool failed() const { return !failedFile.isEmpty(); }
};

// The media of the feed document as published: mediaUploadsOf under the
// media address, from the media folder. None when either is empty (a folder
// left empty would mean the program's working directory).
std::vector<MediaUpload> publicationMedia(const TXmlDocumentPtr& doc, const QString& mediaAddress,
                                          const QString& mediaFolder);

// Stores the uploads in the folder of an FTP location (as ftpRemotePath
// joins it to a file name: "server/dir", "sftp://server/dir", "davs://..."),
// each by storeFile with the login and options the feed is stored with,
// after remoteFileSize has found it missing or of another size there.
MediaPublication publishMediaRemotely(const std::vector<MediaUpload>& uploads,
                                      const QString& ftpLocation, const std::string& user,
                                      const std::string& password, const TStoreOptions& options);

// Copies the uploads into a local directory, each written under a temporary
// name beside its target and renamed over it (a symbolic link is followed, an
// existing file keeps its permissions), unless a file of that name and size
// is there.
MediaPublication publishMediaLocally(const std::vector<MediaUpload>& uploads,
                                     const QString& directory);
