#pragma once
// Storing a file on an FTP server with libcurl.
//
// Blocking: a call returns when the server has the file or the store has
// failed; it never throws. Failures are reported as message lines (appended
// to the caller's error list, when one is given) and, by storeByFtp, as the
// kind of failure with one line in words. Readers of the remote file
// never see it half-written: the bytes go to a temporary name in the target
// directory first and are renamed over the remote name when they are all
// there; a server that refuses the rename gets the file stored directly under
// its name. A transfer that makes no progress for the limit ends as a failure
// of the step it was in.

#include "xml/XmlTypes.h"

#include <string>
#include <string_view>

// How long an FTP conversation may make no progress at all (no command
// answered, no byte moved) before it is given up. Long enough for a slow
// server to open a file, short enough that an unattended run never hangs.
inline constexpr long FtpNoProgressLimitSeconds = 30;

struct TXmlFtpOptions {
    long noProgressLimitSeconds = FtpNoProgressLimitSeconds;
};

// What kept a file from a server (here and in the secure stores).
enum class TStoreFailure {
    None,
    Location,       // the location cannot be read
    Connection,     // no connection, or the server stopped answering before the login
    HostKeyUnknown, // the SFTP server's key is not in known_hosts and was not trusted
    HostKeyChanged, // the SFTP server's key differs from the one in known_hosts
    HostKeyRevoked, // known_hosts marks the SFTP server's key "@revoked"
    Certificate,    // the FTPS server's certificate failed verification, or it offers no TLS
    Login,          // user ID and password, or every key, refused
    Directory,      // the directory does not exist on the server
    Upload,         // storing or renaming the file failed
};

struct TFtpStoreResult {
    bool stored = false;
    TStoreFailure failure = TStoreFailure::None;
    // One line saying what failed, in the secure stores' words ("Login to
    // <server> refused", "Directory <dir> not found on <server>"); empty when
    // stored.
    std::string detail;
    // The messages putFileByFtp reports.
    TXmlErrorList messages;
};

// Stores localFile on a server. hostAndPath is a host (optionally with
// ":port"; the FTP port otherwise), "/", and the file's path on the server;
// the path's directories are relative to the login directory. Logs in with
// user and password, changes to the directory, stores the file in binary
// mode under the last name of the path. Stored when the server holds the
// whole file under that name. A directory that does not exist is a failure:
// the file is never stored in the login directory instead. Messages:
// "Cannot open WININET, Microsoft IE required", "Invalid ftp location" (no
// "/"), "Unable to open Internet", "Unable to make Internet connection"
// (connect or login failed), "Invalid ftp directory", "Could not save file
// via ftp to <hostAndPath>".
TFtpStoreResult storeByFtp(const std::string& hostAndPath, const std::string& user,
                           const std::string& password, const std::string& localFile,
                           const TXmlFtpOptions& options = {});

// The size of the file at hostAndPath (as storeByFtp takes it) on the
// server, asked with SIZE; -1 when there is no such file or the server did
// not tell (no connection, login refused, no answer within the limit).
long long ftpFileSize(const std::string& hostAndPath, const std::string& user,
                      const std::string& password, const TXmlFtpOptions& options = {});

// storeByFtp, its messages appended to errorList (when one is given); true
// when stored.
bool putFileByFtp(const std::string& hostAndPath, const std::string& user,
                  const std::string& password, TXmlErrorList* errorList,
                  const std::string& localFile, const TXmlFtpOptions& options = {});

// Writes bytes to a new temporary file "QuilloXML..." in the temporary
// directory, stores it with putFileByFtp and removes it again.
bool putBytesByFtp(std::string_view bytes, const std::string& hostAndPath, const std::string& user,
                   const std::string& password, TXmlErrorList* errorList,
                   const TXmlFtpOptions& options = {});
