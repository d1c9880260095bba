#pragma once
// What the XML engine asks of the transfers: an http(s) or ftp source copied
// into a temporary file, a file or the bytes of a document stored on an FTP
// server, and a local file replaced whole. The rest of remote/ (the secure
// and WebDAV stores, the exchanges around a publication) is for the layers
// above the engine.
//
// Blocking: a call returns when the transfer is done or has failed; none
// throws but by what a caller's fill function throws. Message lines are
// UTF-8 text. libcurl is loaded on the first transfer, so a program that
// reads and writes only local files never loads it.
//
// A store never leaves the remote file half-written: the bytes go to a
// temporary name in the target directory first and are renamed over the
// remote name when they are all there; a server that refuses the rename gets
// the file stored directly under its name. A transfer that makes no progress
// for its limit ends as a failure of the step it was in.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// ---- Sources

enum class TFetchProtocol { Http, Ftp };

struct TFetchSettings {
    std::string userName; // FTP sources
    std::string password;
    // A fetch that makes no progress for this long fails (at least 1).
    long stallTimeoutSeconds = 15;
    // When above 0: a fetch not done within this fails as one that stalled.
    long totalTimeoutMs = 0;
};

// Copies an http(s):// or ftp:// source into a new temporary file named
// "QuilloXML..." in the temporary directory. Returns its path, or an empty
// text after appending the failure's message lines to messages ("Http data
// not available", "Unable to make Internet connection", "Invalid ftp
// location", ...). An ftp source whose directory is refused is looked for in
// the login directory.
std::string fetchSource(const std::string& url, TFetchProtocol protocol,
                        const TFetchSettings& settings, std::vector<std::string>& messages);

// ---- Stores

// How long an FTP conversation may make no progress at all (no command
// answered, no byte moved) before it is given up. Long enough for a slow
// server to open a file, short enough that an unattended run never hangs.
inline constexpr long FtpNoProgressLimitSeconds = 30;

struct TFtpOptions {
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
    // The message lines of the engine's putFileByFtp.
    std::vector<std::string> messages;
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
                           const TFtpOptions& options = {});

// The size of the file at hostAndPath (as storeByFtp takes it) on the
// server, asked with SIZE; -1 when there is no such file or the server did
// not tell (no connection, login refused, no answer within the limit).
long long ftpFileSize(const std::string& hostAndPath, const std::string& user,
                      const std::string& password, const TFtpOptions& options = {});

// Writes bytes to a new temporary file "QuilloXML..." in the temporary
// directory, stores it with storeByFtp and removes it again.
TFtpStoreResult storeBytesByFtp(std::string_view bytes, const std::string& hostAndPath,
                                const std::string& user, const std::string& password,
                                const TFtpOptions& options = {});

// ---- Local files

// Hands the next piece of a file's content on; false on a write error.
using TFileWrite = std::function<bool(std::string_view bytes)>;

// Replaces the file at path, whole or not at all: fill writes the new content
// through write into a temporary file beside the target (false on a write
// error), which is renamed over it, keeping the target's permissions and
// following a symbolic link to the file it names. wholeBytes gives all of the
// content at once for a target that has to be overwritten in place (a folder
// that takes no new files). False when the target or its directory cannot be
// written; the old content then stays. An exception from fill leaves nothing
// behind and travels on.
bool replaceFileWhole(const std::string& path, const std::function<bool(const TFileWrite&)>& fill,
                      const std::function<std::string()>& wholeBytes);
