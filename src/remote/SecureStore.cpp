/*
 * Stores a local file on an FTPS or SFTP server through libcurl, and asks such a server for a
 * file's size; WebDAV and plain FTP locations are handed to their own stores. storeFile and
 * remoteFileSize check the location's scheme, parse "server[:port]/directory/name" into a
 * Location, and drive a SecureSession, whose every public call is one whole libcurl connection on
 * a reused handle. An upload sends the file under a temporary name and renames it over the target
 * with post-transfer commands in the same connection. onConversation records the Step the
 * conversation reached and onHostKey records what the SFTP host key check saw, so Report::of can
 * turn curl's code into a TStoreFailure and one message line. An unknown host key ends the
 * transfer, the caller is asked afterwards, and the upload is repeated; SFTP logins are tried in
 * turn while each one is refused.
 */
#include "remote/SecureStore.h"

#include "remote/Curl.h"
#include "remote/DavStore.h"
#include "remote/Fingerprint.h"
#include "remote/KnownHosts.h"
#include "remote/RemoteMessages.h"
#include "remote/StoreParts.h"
#include "remote/Transfer.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace remote;
using namespace remotemsg;
using Clock = std::chrono::steady_clock;

// The FTPS port whose servers speak TLS from the first byte (implicit TLS).
constexpr int kImplicitFtpsPort = 990;
// The largest port number a location may name.
constexpr long kMaxPort = 65535;

// The private keys an empty SFTP password stands for, in the order OpenSSH's
// client offers them.
constexpr const char* kKeyFiles[] = {"id_ed25519", "id_ecdsa", "id_rsa"};

// ---- Locations

struct Location {
    TStoreScheme scheme = TStoreScheme::Ftp;
    std::string server; // host and port as written, for messages
    std::string host;   // lower case; an IPv6 address keeps its brackets
    long port = 0;      // 0: the scheme's own
    std::string dir;    // "" for the login directory; absolute when it begins with "/"
    // The last name of the path; parseLocation refuses an empty one, so "host/site/" is not a
    // location.
    std::string name;
};

// Accepts one to five decimal digits whose value lies in 1..65535: "21" gives 21, while "", "0",
// "65536" and "+21" fail. Five digits at most keep the sum well inside a long before the range
// check.
bool parsePort(std::string_view digits, long& port) {
    if (digits.empty() || digits.size() > 5)
        return false;
    port = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= kMaxPort;
}

// rest: what follows the scheme, "server[:port]/directory/name".
bool parseLocation(TStoreScheme scheme, const std::string& rest, Location& out) {
    // Example: "Example.com:2222/site/docs/a.xml" gives server "Example.com:2222", host
    // "example.com", port 2222, dir "site/docs" and name "a.xml".
    out.scheme = scheme;
    // The first "/" ends the server part; without one there is no path on the server and the
    // location fails.
    std::size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return false;
    out.server = rest.substr(0, slash);
    std::string host = out.server;
    std::string_view port;
    // A bracketed IPv6 address: "[::1]:22" gives host "[::1]" and port "22"; anything after "]"
    // other than ":" fails, and an unclosed "[" fails.
    if (!host.empty() && host[0] == '[') {
        std::size_t close = host.find(']');
        if (close == std::string::npos)
            return false;
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':')
                return false;
            port = std::string_view(out.server).substr(close + 2);
        }
        host = host.substr(0, close + 1);
    } else if (std::size_t colon = host.find(':'); colon != std::string::npos) {
        port = std::string_view(out.server).substr(colon + 1);
        host = host.substr(0, colon);
    }
    // An empty host, "[]", or a host that plausibleHost refuses makes the location fail before the
    // port is read.
    if (host.empty() || host == "[]" || !plausibleHost(host) ||
        (host.find(':') != std::string::npos && host[0] != '['))
        return false;
    // A default string_view has no data, so this tells "no port written" apart from "host:" with
    // nothing after the colon, which reaches parsePort empty and fails.
    if (port.data() && !parsePort(port, out.port))
        return false;
    // Only host is lower-cased; server keeps the spelling as written, for messages.
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.host = host;
    std::string path = rest.substr(slash + 1);
    std::size_t last = path.rfind('/');
    // Everything before the last "/" of the path is the directory, the rest the name: "a.xml"
    // alone gives dir "" (the login directory), and "host//abs/a.xml" gives the absolute dir
    // "/abs".
    out.dir = last == std::string::npos ? std::string() : path.substr(0, last);
    out.name = last == std::string::npos ? path : path.substr(last + 1);
    // Trailing slashes are trimmed ("d//a.xml" gives dir "d"), but a dir that is just "/" is kept.
    while (out.dir.size() > 1 && out.dir.back() == '/')
        out.dir.pop_back();
    // The path goes into URLs and quoted server commands, so any control character in it refuses
    // the location.
    return !out.name.empty() && !hasControlCharacter(path);
}

// ---- One conversation with the server

enum class Step { Connect, Tls, Login, Directory, Upload, Rename };

// What the host key check of the last connection saw.
enum class KeyCheck { None, Known, Trusted, Unknown, Changed, Revoked };

// Shared between a SecureSession and onHostKey through Conversation::key. check is reset before
// each SFTP connection; revoked and trusted stay for the whole store, so a repeated upload passes
// a key the caller trusted in between.
struct HostKeySeen {
    KeyCheck check = KeyCheck::None;
    std::vector<std::string> revoked; // keys known_hosts marks "@revoked"
    std::string blob;                 // the server's key
    std::string keyType;              // as a known_hosts line names it
    std::string trusted;              // a key the caller trusted during this store
};

// A Transfer that also carries the step the conversation last reached, which decides how a failure
// is reported, and the session's host key record for onHostKey.
struct Conversation : Transfer {
    Step step = Step::Connect;
    HostKeySeen* key = nullptr;
};

// FTPS: the commands curl sends tell which step a failure belongs to; every
// line to or from the server also counts as progress. SFTP: libcurl's own
// notes tell when the login is over.
int onConversation(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* c = static_cast<Conversation*>(user);
    std::string_view line(data, size);
    // libcurl's informational notes: one beginning "Authentication complete" marks the SFTP login
    // as over, so a later failure counts as one of the upload.
    if (type == CURLINFO_TEXT) {
        if (line.rfind("Authentication complete", 0) == 0)
            c->step = Step::Upload;
        return 0;
    }
    // Only FTP command and reply lines count; data and other kinds of debug output are ignored.
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    c->lastProgress = Clock::now();
    // Replies only refresh the progress time; the step moves only with commands sent, so a failure
    // is blamed on the command waiting for its answer.
    if (type == CURLINFO_HEADER_IN)
        return 0;
    // The command word runs to the first space or line end: "STOR a.tmp\r\n" gives "STOR".
    std::string_view command = line.substr(0, line.find_first_of(" \r\n"));
    // The post-transfer commands RNFR, RNTO and DELE mark the rename; the data connection
    // commands, TYPE and STOR mark the upload.
    if (command == "AUTH" || command == "PBSZ" || command == "PROT")
        c->step = Step::Tls;
    else if (command == "USER" || command == "PASS" || command == "ACCT")
        c->step = Step::Login;
    else if (command == "CWD")
        c->step = Step::Directory;
    else if (command == "RNFR" || command == "RNTO" || command == "DELE")
        c->step = Step::Rename;
    else if (command == "EPSV" || command == "PASV" || command == "EPRT" || command == "PORT" ||
             command == "TYPE" || command == "STOR")
        c->step = Step::Upload;
    // The debug callback must return 0, so every path does.
    return 0;
}

// The key type a blob begins with (an SSH string), else the one curl names.
std::string keyTypeOf(const std::string& blob, int curlType) {
    // An SSH string starts with a four-byte big-endian length: bytes 00 00 00 0B followed by
    // "ssh-ed25519" give n = 11 and that type.
    if (blob.size() >= 4) {
        uint32_t n = (uint32_t(uint8_t(blob[0])) << 24) | (uint32_t(uint8_t(blob[1])) << 16) |
                     (uint32_t(uint8_t(blob[2])) << 8) | uint8_t(blob[3]);
        // The length must be 1..64, fit inside the blob, and name only printable ASCII without
        // spaces; anything else falls back to curl's type.
        if (n > 0 && n <= 64 && 4 + n <= blob.size()) {
            std::string type = blob.substr(4, n);
            bool printable = true;
            for (unsigned char ch : type)
                printable = printable && ch > 0x20 && ch < 0x7F;
            if (printable)
                return type;
        }
    }
    // curl's ECDSA type is written with the nistp256 name; a type not listed becomes
    // "ssh-unknown".
    switch (curlType) {
    case CURLKHTYPE_RSA:
        return "ssh-rsa";
    case CURLKHTYPE_DSS:
        return "ssh-dss";
    case CURLKHTYPE_ECDSA:
        return "ecdsa-sha2-nistp256";
    case CURLKHTYPE_ED25519:
        return "ssh-ed25519";
    default:
        return "ssh-unknown";
    }
}

// Known keys pass; a changed key is refused; an unknown one passes only when
// the caller has trusted it during this store, and is otherwise refused so
// that the question is asked outside the transfer.
int onHostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* user) {
    // user is the Conversation that prepare set with CURLOPT_SSH_KEYDATA.
    auto* c = static_cast<Conversation*>(user);
    HostKeySeen& key = *c->key;
    // libcurl gives raw key bytes when len is nonzero and base64 text when it is zero; both end up
    // as the raw blob.
    key.blob = found->len ? std::string(found->key, found->len) : unbase64(found->key);
    key.keyType = keyTypeOf(key.blob, found->keytype);
    // The key is checked as the login begins, so a failure from here on counts as the login's
    // until the authentication note moves the step on.
    c->step = Step::Login;
    // The library reads no markers; a revoked key is refused whatever else
    // known_hosts says of it, as OpenSSH does.
    for (const auto& revoked : key.revoked)
        if (revoked == key.blob) {
            key.check = KeyCheck::Revoked;
            return CURLKHSTAT_REJECT;
        }
    // Any other match (no entry for the host, or a failure reading known_hosts) is treated as an
    // unknown key.
    switch (match) {
    case CURLKHMATCH_OK:
        key.check = KeyCheck::Known;
        return CURLKHSTAT_FINE;
    case CURLKHMATCH_MISMATCH:
        key.check = KeyCheck::Changed;
        return CURLKHSTAT_REJECT;
    default:
        // Only the exact blob the caller trusted passes; a different unknown key offered later is
        // refused again.
        if (!key.trusted.empty() && key.trusted == key.blob) {
            key.check = KeyCheck::Trusted;
            return CURLKHSTAT_FINE;
        }
        // Rejecting ends the connection; storeSecurely sees Unknown and asks the caller before it
        // tries again.
        key.check = KeyCheck::Unknown;
        return CURLKHSTAT_REJECT;
    }
}

// A path as one argument of a quoted SFTP command.
std::string sftpArgument(const std::string& path) {
    // Wraps the path in double quotes and puts a backslash before each quote and backslash: a"b
    // becomes "a\"b".
    std::string out = "\"";
    for (char ch : path) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + "\"";
}

// curl's result of one connection together with the step it had reached; only CURLE_OK counts as
// success.
struct Outcome {
    CURLcode code = CURLE_OK;
    Step step = Step::Connect;
    bool ok() const { return code == CURLE_OK; }
};

// How the SFTP login is made: a password, the agent, or one key file.
struct Login {
    // The default is password and keyboard-interactive; prepare reads these fields only for SFTP,
    // so FTPS also uses this default.
    long authTypes = CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
    std::string keyFile;
};

// Owns one curl easy handle, which is why it cannot be copied; each public call resets the handle
// and runs a whole connection of its own. Test it with operator bool before use, since easy_init
// may have failed.
class SecureSession {
public:
    SecureSession(const Location& where, std::string user, std::string password, long limit,
                  std::string knownHosts)
        : handle_(curlapi::api().easy_init()), where_(where), user_(std::move(user)),
          password_(std::move(password)), limit_(limit), knownHosts_(std::move(knownHosts)) {}
    ~SecureSession() {
        if (handle_)
            curlapi::api().easy_cleanup(handle_);
    }
    SecureSession(const SecureSession&) = delete;
    SecureSession& operator=(const SecureSession&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    void useLogin(Login login) { login_ = std::move(login); }
    HostKeySeen& hostKey() { return key_; }

    // Uploads fd under name in the directory, then renames it over target.
    Outcome upload(const std::string& name, const std::string& target, int fd) {
        // Rewinds the file so that a retry after a refused login or a newly trusted key sends it
        // from its first byte; the size taken here is the upload's announced length.
        struct stat st;
        if (::lseek(fd, 0, SEEK_SET) != 0 || ::fstat(fd, &st) != 0)
            return {CURLE_READ_ERROR, Step::Upload};
        Conversation c;
        c.fd = fd;
        prepare(url(name), c);
        curlapi::api().easy_setopt(handle_, CURLOPT_UPLOAD, 1L);
        curlapi::api().easy_setopt(handle_, CURLOPT_READFUNCTION, readTransferBlock);
        // Passed as the Transfer base, the type readTransferBlock is given.
        curlapi::api().easy_setopt(handle_, CURLOPT_READDATA, static_cast<Transfer*>(&c));
        curlapi::api().easy_setopt(handle_, CURLOPT_INFILESIZE_LARGE,
                                   static_cast<curl_off_t>(st.st_size));
        // The rename runs as post-transfer commands, only once the upload has succeeded; if the
        // server refuses it, curl reports CURLE_QUOTE_ERROR, which storeSecurely reads as "the
        // whole file is there under the temporary name".
        return run(c, {}, renameCommands(name, target));
    }

    // Removes target, then renames name over it: for servers that do not
    // rename over an existing file.
    Outcome replace(const std::string& name, const std::string& target) {
        // Remove first, then rename, in one connection: the removal clears the name the rename
        // would not overwrite.
        std::vector<std::string> commands = removeCommands(target);
        for (auto& command : renameCommands(name, target))
            commands.push_back(command);
        return command(commands);
    }

    // Removes name; nothing is reported, the store has failed already.
    void remove(const std::string& name) { command(removeCommands(name)); }

    // Asks for the size of name in the directory (FTPS: SIZE; SFTP: stat).
    Outcome size(const std::string& name, curl_off_t& length) {
        Conversation c;
        prepare(url(name), c);
        // No body is transferred; curl only asks for the file's size.
        curlapi::api().easy_setopt(handle_, CURLOPT_NOBODY, 1L);
        const Outcome o = run(c, {}, {});
        // The length curl gives is -1 when the server told no size.
        if (o.ok() && curlapi::api().easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                                                  &length) != CURLE_OK)
            return {CURLE_READ_ERROR, o.step};
        return o;
    }

private:
    bool sftp() const { return where_.scheme == TStoreScheme::Sftp; }

    std::string url(const std::string& name) const {
        std::string out;
        if (sftp())
            out = "sftp://";
        else
            out = where_.port == kImplicitFtpsPort ? "ftps://" : "ftp://";
        out += where_.host;
        // Port 0 is left out so curl uses the scheme's own port.
        if (where_.port)
            out += ":" + std::to_string(where_.port);
        out += "/";
        // An SFTP path is absolute; "~/" puts it in the login directory as
        // an FTP path is.
        if (sftp() && (where_.dir.empty() || where_.dir[0] != '/'))
            out += "~/";
        if (!where_.dir.empty())
            out += urlPath(where_.dir) + "/";
        return out + urlPath(name);
    }

    // An SFTP server resolves a relative path against the login directory.
    std::string sftpPath(const std::string& name) const {
        // SFTP commands need the directory in the path; FTP commands get bare names because curl
        // has already changed to the directory.
        return sftpArgument(where_.dir.empty() ? name : where_.dir + "/" + name);
    }

    // Example for SFTP with dir "site": rename "site/a.tmp" "site/a.xml", both quoted by
    // sftpArgument; for FTP: RNFR a.tmp, then RNTO a.xml.
    std::vector<std::string> renameCommands(const std::string& from, const std::string& to) const {
        if (sftp())
            return {"rename " + sftpPath(from) + " " + sftpPath(to)};
        return {"RNFR " + from, "RNTO " + to};
    }

    std::vector<std::string> removeCommands(const std::string& name) const {
        if (sftp())
            return {"rm " + sftpPath(name)};
        return {"DELE " + name};
    }

    // Commands alone, in the directory (FTP changes to it first).
    Outcome command(const std::vector<std::string>& commands) {
        Conversation c;
        c.step = Step::Rename;
        prepare(url(""), c);
        curlapi::api().easy_setopt(handle_, CURLOPT_NOBODY, 1L);
        // SFTP runs the commands before any transfer; FTP runs them after curl's CWD, so they act
        // inside the directory.
        return sftp() ? run(c, commands, {}) : run(c, {}, commands);
    }

    // easy_reset drops every option of the previous connection (upload, no body, command lists),
    // so each option needed is set again here.
    void prepare(const std::string& url, Conversation& c) {
        c.limit = limit_;
        c.key = &key_;
        c.lastProgress = Clock::now();
        curlapi::api().easy_reset(handle_);
        curlapi::api().easy_setopt(handle_, CURLOPT_URL, url.c_str());
        curlapi::api().easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        if (sftp()) {
            curlapi::api().easy_setopt(handle_, CURLOPT_USERNAME, user_.c_str());
            // This handle speaks only SFTP.
            curlapi::api().easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "sftp");
            curlapi::api().easy_setopt(handle_, CURLOPT_SSH_AUTH_TYPES, login_.authTypes);
            // The password is handed over only when password or keyboard-interactive login is
            // chosen; agent and key-file logins never send it.
            if (login_.authTypes & (CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD))
                curlapi::api().easy_setopt(handle_, CURLOPT_PASSWORD, password_.c_str());
            if (!login_.keyFile.empty()) {
                curlapi::api().easy_setopt(handle_, CURLOPT_SSH_PRIVATE_KEYFILE,
                                           login_.keyFile.c_str());
                // Key files are opened with an empty passphrase.
                curlapi::api().easy_setopt(handle_, CURLOPT_KEYPASSWD, "");
            }
            curlapi::api().easy_setopt(handle_, CURLOPT_SSH_KNOWNHOSTS, knownHosts_.c_str());
            curlapi::api().easy_setopt(handle_, CURLOPT_SSH_KEYFUNCTION, onHostKey);
            curlapi::api().easy_setopt(handle_, CURLOPT_SSH_KEYDATA, &c);
        } else {
            curlapi::api().easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
            if (!user_.empty()) {
                curlapi::api().easy_setopt(handle_, CURLOPT_USERNAME, user_.c_str());
                curlapi::api().easy_setopt(handle_, CURLOPT_PASSWORD, password_.c_str());
            }
            // TLS is required on both control and data connections; a server without TLS fails
            // with CURLE_USE_SSL_FAILED, reported as kStoreNoTls.
            curlapi::api().easy_setopt(handle_, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            curlapi::api().easy_setopt(handle_, CURLOPT_FTPSSLAUTH,
                                       static_cast<long>(CURLFTPAUTH_TLS));
            trustCertificates(handle_);
            // One CWD to the whole directory, so a missing directory shows up as a failure at
            // Step::Directory.
            curlapi::api().easy_setopt(handle_, CURLOPT_FTP_FILEMETHOD,
                                       static_cast<long>(CURLFTPMETHOD_SINGLECWD));
            // Binary mode: the file's bytes arrive unchanged.
            curlapi::api().easy_setopt(handle_, CURLOPT_TRANSFERTEXT, 0L);
            // Each server reply has to come within the no-progress limit.
            curlapi::api().easy_setopt(handle_, CURLOPT_SERVER_RESPONSE_TIMEOUT, limit_);
        }
        watchTransfer(handle_, c, onConversation, &c);
    }

    // before goes out as CURLOPT_QUOTE (ahead of the transfer), after as CURLOPT_POSTQUOTE (once
    // it has succeeded).
    Outcome run(Conversation& c, const std::vector<std::string>& before,
                const std::vector<std::string>& after) {
        auto list = [](const std::vector<std::string>& commands) {
            curl_slist* l = nullptr;
            for (const auto& command : commands)
                l = curlapi::api().slist_append(l, command.c_str());
            return l;
        };
        curl_slist* pre = list(before);
        curl_slist* post = list(after);
        curlapi::api().easy_setopt(handle_, CURLOPT_QUOTE, pre);
        curlapi::api().easy_setopt(handle_, CURLOPT_POSTQUOTE, post);
        // Resetting the check keeps a previous connection's verdict from being read as this one's;
        // FTPS never touches it.
        if (sftp())
            key_.check = KeyCheck::None;
        CURLcode rc = curlapi::api().easy_perform(handle_);
        // The lists must outlive every use of the handle that could send them.
        curlapi::api().easy_setopt(handle_, CURLOPT_QUOTE, nullptr);
        curlapi::api().easy_setopt(handle_, CURLOPT_POSTQUOTE, nullptr);
        curlapi::api().slist_free_all(pre);
        curlapi::api().slist_free_all(post);
        // A failed read of the local file is reported as a read error at the upload, whatever code
        // curl returned.
        if (c.readFailed)
            return {CURLE_READ_ERROR, Step::Upload};
        return {rc, c.step};
    }

    // Null when easy_init failed; every other member is used only when it is set.
    CURL* handle_;
    Location where_;
    std::string user_;
    std::string password_;
    long limit_;
    std::string knownHosts_;
    Login login_;
    HostKeySeen key_;
};

// A server that stopped answering is not asked for anything more.
bool stoppedAnswering(CURLcode rc) {
    // A timeout and a transfer ended by a callback both count as the server having stopped, so
    // storeSecurely does not send it a removal afterwards.
    return rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_ABORTED_BY_CALLBACK;
}

// The configured directory, else $HOME/.ssh, else ./.ssh when HOME is unset or empty.
std::string sshDirectoryOf(const TStoreOptions& options) {
    if (!options.sshDirectory.empty())
        return options.sshDirectory;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.ssh";
}

// Holds what every failure message needs: the location, the limit in seconds and the known_hosts
// path.
struct Report {
    const Location& where;
    long limit;
    std::string knownHosts;

    TStoreResult fail(TStoreFailure failure, std::string detail,
                      std::string fingerprint = {}) const {
        TStoreResult r;
        r.failure = failure;
        r.detail = std::move(detail);
        r.fingerprint = std::move(fingerprint);
        return r;
    }

    // The failure of an upload, by curl's code and the step it was in.
    TStoreResult of(const Outcome& o, const HostKeySeen& key) const {
        const std::string& server = where.server;
        const std::string seconds = std::to_string(limit);
        // Host key verdicts come before curl's code, which on its own does not say that a key was
        // refused; Revoked is tested ahead of Changed. An unknown key never gets here, since
        // storeSecurely handles it first.
        if (key.check == KeyCheck::Revoked)
            return fail(TStoreFailure::HostKeyRevoked,
                        fill(kStoreHostKeyRevoked, {knownHostsName(where.host, where.port),
                                                    hostKeyFingerprint(key.blob), knownHosts}),
                        hostKeyFingerprint(key.blob));
        if (key.check == KeyCheck::Changed)
            return fail(TStoreFailure::HostKeyChanged,
                        fill(kStoreHostKeyChanged, {knownHostsName(where.host, where.port),
                                                    hostKeyFingerprint(key.blob), knownHosts}),
                        hostKeyFingerprint(key.blob));
        // These codes name the failure whatever step the conversation was in.
        switch (o.code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return fail(TStoreFailure::Connection, fill(kStoreNoConnection, {server}));
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return fail(TStoreFailure::Certificate, fill(kStoreCertificate, {server}));
        case CURLE_USE_SSL_FAILED:
            return fail(TStoreFailure::Certificate, fill(kStoreNoTls, {server}));
        case CURLE_SSL_CONNECT_ERROR:
            return fail(TStoreFailure::Certificate, fill(kStoreTlsFailed, {server}));
        case CURLE_LOGIN_DENIED:
            return fail(TStoreFailure::Login, fill(kStoreLogin, {server}));
        default:
            break;
        }
        // A failure during CWD, or "file not found" during the upload when a directory was named,
        // means a missing directory; with the login directory the same code stays an upload
        // failure.
        if (o.step == Step::Directory ||
            (o.code == CURLE_REMOTE_FILE_NOT_FOUND && o.step == Step::Upload && !where.dir.empty()))
            return fail(TStoreFailure::Directory, fill(kStoreDirectory, {where.dir, server}));
        // With a limit of 30: a stall during the upload or rename gives "Upload to host stopped:
        // no progress for 30 seconds", and one earlier gives "No answer from host for 30 seconds"
        // as a connection failure.
        if (stoppedAnswering(o.code)) {
            if (o.step == Step::Upload || o.step == Step::Rename)
                return fail(TStoreFailure::Upload, fill(kStoreStalled, {server, seconds}));
            return fail(TStoreFailure::Connection, fill(kStoreNoAnswer, {server, seconds}));
        }
        // Otherwise the step decides; a failure at any later step is an upload failure.
        switch (o.step) {
        case Step::Connect:
            return fail(TStoreFailure::Connection, fill(kStoreNoConnection, {server}));
        case Step::Tls:
            return fail(TStoreFailure::Certificate, fill(kStoreTlsFailed, {server}));
        case Step::Login:
            return fail(TStoreFailure::Login, fill(kStoreLogin, {server}));
        default:
            return fail(TStoreFailure::Upload, fill(kStoreUpload, {server}));
        }
    }
};

// The logins an SFTP store tries in turn.
std::vector<Login> sftpLogins(const std::string& password, const std::string& sshDir) {
    // A non-empty password means password login only. Otherwise the agent comes first when
    // SSH_AUTH_SOCK is set, then each readable key file in kKeyFiles order: an agent plus only
    // id_rsa gives [agent, id_rsa]. An empty list means no login can be tried.
    if (!password.empty())
        return {Login{}};
    std::vector<Login> logins;
    const char* agent = std::getenv("SSH_AUTH_SOCK");
    if (agent && *agent)
        logins.push_back({CURLSSH_AUTH_AGENT, {}});
    for (const char* name : kKeyFiles) {
        std::string path = sshDir + "/" + name;
        if (::access(path.c_str(), R_OK) == 0)
            logins.push_back({CURLSSH_AUTH_PUBLICKEY, path});
    }
    return logins;
}

TStoreResult storeSecurely(const Location& where, const std::string& user,
                           const std::string& password, const std::string& localFile,
                           const TStoreOptions& options) {
    // A limit of zero or less becomes one second.
    const long limit = options.noProgressLimitSeconds > 0 ? options.noProgressLimitSeconds : 1;
    const std::string sshDir = sshDirectoryOf(options);
    const std::string knownHosts = sshDir + "/known_hosts";
    const Report report{where, limit, knownHosts};

    if (!curlapi::load())
        return report.fail(TStoreFailure::Connection, std::string(kNoInternetLibrary));
    // User and password are refused before any connection, since they would go into protocol
    // commands.
    if (hasControlCharacter(user) || hasControlCharacter(password))
        return report.fail(TStoreFailure::Login, fill(kStoreLogin, {where.server}));
    FileDescriptor file(::open(localFile.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // Only a readable regular file is uploaded; a directory or a missing file fails as an upload.
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return report.fail(TStoreFailure::Upload, fill(kStoreUpload, {where.server}));

    SecureSession session(where, user, password, limit, knownHosts);
    if (!session)
        return report.fail(TStoreFailure::Connection, std::string(kNoInternet));

    // FTPS has a single login: the user and password as given.
    std::vector<Login> logins{Login{}};
    if (where.scheme == TStoreScheme::Sftp) {
        logins = sftpLogins(password, sshDir);
        if (logins.empty())
            return report.fail(TStoreFailure::Login, fill(kStoreLogin, {where.server}));
    }

    // The upload goes to this name in the target directory, and is renamed over where.name only
    // when complete.
    const std::string temporary = temporaryNameFor(where.name);
    HostKeySeen& key = session.hostKey();
    if (where.scheme == TStoreScheme::Sftp)
        key.revoked = revokedKeys(knownHosts);
    Outcome r;
    for (std::size_t i = 0; i < logins.size(); ++i) {
        session.useLogin(logins[i]);
        r = session.upload(temporary, where.name, file.get());
        if (key.check == KeyCheck::Unknown) {
            // Asked here, not while the connection waits for an answer.
            const std::string fingerprint = hostKeyFingerprint(key.blob);
            const std::string server = knownHostsName(where.host, where.port);
            THostKeyQuestion question{server, key.keyType, fingerprint};
            if (!options.trustUnknownHostKey)
                return report.fail(TStoreFailure::HostKeyUnknown,
                                   fill(kStoreHostKeyUnknown, {server, fingerprint}), fingerprint);
            if (!options.trustUnknownHostKey(question))
                return report.fail(TStoreFailure::HostKeyUnknown,
                                   fill(kStoreHostKeyNotTrusted, {server, fingerprint}),
                                   fingerprint);
            // Set before the retry so onHostKey passes this very key; it is also written to
            // known_hosts so later stores know it.
            key.trusted = key.blob;
            addKnownHost(sshDir, knownHosts, server, key.keyType, key.blob);
            r = session.upload(temporary, where.name, file.get());
        }
        // An agent that cannot be reached fails as the session, not as the login.
        const bool loginFailed =
            r.code == CURLE_LOGIN_DENIED || (r.code == CURLE_SSH && r.step == Step::Login);
        // Only a refused login moves on to the next one; the last outcome is reported even when it
        // is a refused login.
        if (!loginFailed || i + 1 == logins.size())
            break;
    }
    if (r.ok()) {
        TStoreResult stored;
        stored.stored = true;
        return stored;
    }
    if (r.code == CURLE_QUOTE_ERROR) {
        // The whole file is there under the temporary name; the server would
        // not rename it over the old file.
        if (session.replace(temporary, where.name).ok()) {
            TStoreResult stored;
            stored.stored = true;
            return stored;
        }
        // Both renames failed: the temporary file is removed so that no stray upload is left
        // behind.
        session.remove(temporary);
        return report.fail(TStoreFailure::Upload, fill(kStoreRename, {where.name}));
    }
    TStoreResult failed = report.of(r, key);
    // A failure at any other step leaves no temporary file to remove, and a server that stopped
    // answering is not asked to remove it.
    if (r.step == Step::Upload && !stoppedAnswering(r.code))
        session.remove(temporary);
    return failed;
}

// The size of the file on an FTPS or SFTP server, or -1. Only a known host
// key is taken: a key nobody has trusted yet is asked about by the store.
long long secureFileSize(const Location& where, const std::string& user,
                         const std::string& password, const TStoreOptions& options) {
    if (!curlapi::load() || hasControlCharacter(user) || hasControlCharacter(password))
        return -1;
    const long limit = options.noProgressLimitSeconds > 0 ? options.noProgressLimitSeconds : 1;
    const std::string sshDir = sshDirectoryOf(options);
    const std::string knownHosts = sshDir + "/known_hosts";
    SecureSession session(where, user, password, limit, knownHosts);
    if (!session)
        return -1;
    std::vector<Login> logins{Login{}};
    if (where.scheme == TStoreScheme::Sftp) {
        logins = sftpLogins(password, sshDir);
        // With an empty login list the loop below does not run and the size is -1.
        session.hostKey().revoked = revokedKeys(knownHosts);
    }
    for (const Login& login : logins) {
        session.useLogin(login);
        curl_off_t length = -1;
        // An unknown key is refused here, because nothing set key.trusted; that outcome is not a
        // refused login, so the loop ends with -1.
        const Outcome r = session.size(where.name, length);
        if (r.ok())
            return length;
        const bool loginFailed =
            r.code == CURLE_LOGIN_DENIED || (r.code == CURLE_SSH && r.step == Step::Login);
        if (!loginFailed)
            break;
    }
    return -1;
}

} // namespace

namespace {

// Whether the location is written with a scheme the stores know, or none. A
// name and ":" begin a scheme unless a port number follows ("host:21/dir");
// a scheme's name followed by "//" is a scheme whose ":" was left out.
bool schemeKnown(std::string_view location) {
    const std::size_t colon = location.find(':');
    const std::size_t slash = location.find('/');
    bool schemeName = colon != std::string_view::npos && colon > 0 && colon < slash &&
                      std::isalpha(static_cast<unsigned char>(location[0]));
    for (std::size_t i = 0; schemeName && i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(location[i]);
        // A scheme name allows letters, digits, "+", "-" and ".".
        schemeName = std::isalnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (schemeName && !(colon + 1 < location.size() &&
                        std::isdigit(static_cast<unsigned char>(location[colon + 1]))))
        return startsWithNoCase(location, "ftp://") || startsWithNoCase(location, "ftps://") ||
               startsWithNoCase(location, "sftp://");
    // "ftp//host/dir" and the like look like schemes with the colon left out and are refused; any
    // other text counts as a bare server location.
    for (std::string_view scheme : {"ftp//", "ftps//", "sftp//", "ftpes//", "http//", "https//"})
        if (startsWithNoCase(location, scheme))
            return false;
    return true;
}

} // namespace

// Matched case-insensitively; any other location, a bare "server/dir" among them, is plain FTP.
TStoreScheme storeSchemeOf(std::string_view location) {
    if (startsWithNoCase(location, "sftp://"))
        return TStoreScheme::Sftp;
    if (startsWithNoCase(location, "ftps://"))
        return TStoreScheme::Ftps;
    return TStoreScheme::Ftp;
}

// Routes a location to the store its scheme names: WebDAV first, then plain FTP through
// storeByFtp, then FTPS and SFTP through storeSecurely.
TStoreResult storeFile(const std::string& remotePath, const std::string& user,
                       const std::string& password, const std::string& localFile,
                       const TStoreOptions& options) {
    if (isDavLocation(remotePath))
        return storeByDav(remotePath, user, password, localFile, options);
    // r is preset to the bad-location failure, which every early return below hands back as it
    // stands.
    TStoreResult r;
    r.failure = TStoreFailure::Location;
    r.detail = fill(kStoreBadLocation, {remotePath});
    if (!schemeKnown(remotePath))
        return r;
    const TStoreScheme scheme = storeSchemeOf(remotePath);
    if (scheme == TStoreScheme::Ftp) {
        const std::string hostAndPath =
            startsWithNoCase(remotePath, "ftp://") ? remotePath.substr(6) : remotePath;
        TFtpOptions ftp;
        ftp.noProgressLimitSeconds = options.noProgressLimitSeconds;
        TFtpStoreResult stored = storeByFtp(hostAndPath, user, password, localFile, ftp);
        r.stored = stored.stored;
        r.failure = stored.failure;
        // A location FTP cannot read is named as written, scheme and all.
        if (stored.failure != TStoreFailure::Location)
            r.detail = std::move(stored.detail);
        // A stored file reports no detail line.
        if (r.stored)
            r.detail.clear();
        return r;
    }
    Location where;
    if (!parseLocation(scheme, remotePath.substr(7), where))
        return r;
    return storeSecurely(where, user, password, localFile, options);
}

// The same routing as storeFile, giving -1 for an unknown scheme or a location that cannot be
// parsed.
long long remoteFileSize(const std::string& remotePath, const std::string& user,
                         const std::string& password, const TStoreOptions& options) {
    if (isDavLocation(remotePath))
        return davFileSize(remotePath, user, password, options);
    if (!schemeKnown(remotePath))
        return -1;
    const TStoreScheme scheme = storeSchemeOf(remotePath);
    if (scheme == TStoreScheme::Ftp) {
        TFtpOptions ftp;
        ftp.noProgressLimitSeconds = options.noProgressLimitSeconds;
        return ftpFileSize(startsWithNoCase(remotePath, "ftp://") ? remotePath.substr(6)
                                                                  : remotePath,
                           user, password, ftp);
    }
    Location where;
    if (!parseLocation(scheme, remotePath.substr(7), where))
        return -1;
    return secureFileSize(where, user, password, options);
}
