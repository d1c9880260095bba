// storeByFtp and storeBytesByFtp (remote/Remote.h).

#include "remote/Curl.h"
#include "remote/Remote.h"
#include "remote/RemoteMessages.h"
#include "remote/StoreParts.h"
#include "remote/Transfer.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace remotemsg;

namespace {

using namespace remote;
using Clock = std::chrono::steady_clock;

// The steps of a store, in the order the server sees them; a failure is
// reported with the message of the step it happened in.
enum class Step { Connect, Login, Directory, Store, Rename, Remove };

// One request on the connection: what it sends, and where it has got to.
struct Conversation : Transfer {
    // CWD commands take this step. store passes Directory when there is a directory to enter, so a
    // refused CWD reads as a missing directory.
    Step cwdStep;  // what a directory change belongs to
    // Commands other than the login, session and rename ones, such as STOR, SIZE or DELE, take
    // this step.
    Step workStep; // what the commands after the login belong to
    // The step stays Connect until curl sends a command that names a step, so a failure before any
    // such command is a connection failure.
    Step step = Step::Connect;
};

// Follows the commands curl sends to know which step a failure belongs to;
// every line to or from the server also counts as progress.
int onConversation(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    // Only header lines matter: incoming replies just mark progress, and outgoing lines are the
    // commands. Returning 0 lets curl go on in every case.
    auto* c = static_cast<Conversation*>(user);
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    c->lastProgress = Clock::now();
    if (type == CURLINFO_HEADER_IN)
        return 0;
    std::string_view line(data, size);
    // The command is the first word, so "RNFR .x" gives "RNFR"; a line with no space or line end
    // is taken whole.
    std::string_view command = line.substr(0, line.find_first_of(" \r\n"));
    if (command == "USER" || command == "PASS" || command == "ACCT") {
        c->step = Step::Login;
        return 0;
    }
    // Session housekeeping leaves the step as it was. A failed PWD after login therefore still
    // counts as Login, and AUTH before USER still counts as Connect.
    static const std::string_view session[] = {"PWD",  "AUTH", "PBSZ", "PROT",
                                               "SYST", "FEAT", "OPTS", "QUIT"};
    for (std::string_view l : session)
        if (command == l)
            return 0;
    if (command == "CWD")
        c->step = c->cwdStep;
    else if (command == "RNFR" || command == "RNTO")
        c->step = Step::Rename;
    else
        c->step = c->workStep;
    return 0;
}

// A server that stopped answering is not asked for anything more.
bool stoppedAnswering(CURLcode rc) {
    // These are the two codes read as silence. Both also keep storeByFtp from sending the cleanup
    // DELE.
    return rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_ABORTED_BY_CALLBACK;
}

struct Outcome {
    CURLcode code = CURLE_OK;
    Step step = Step::Connect;
    bool ok() const { return code == CURLE_OK; }
};

// One easy handle, so that the requests of a store share one login.
class FtpSession {
public:
    // easy_init may return null, so callers check operator bool before making any request.
    FtpSession(std::string host, std::string user, std::string password, long limit)
        : handle_(curlapi::api().easy_init()), host_(std::move(host)), user_(std::move(user)),
          password_(std::move(password)), limit_(limit) {}
    ~FtpSession() {
        if (handle_)
            curlapi::api().easy_cleanup(handle_);
    }
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }

    // Uploads fd as dir/name, then sends the commands (in dir).
    Outcome store(const std::string& dir, const std::string& name, int fd, Step cwdStep,
                  const std::vector<std::string>& commands) {
        // The descriptor is rewound so the fallback in storeByFtp can send the same descriptor a
        // second time from its start.
        if (::lseek(fd, 0, SEEK_SET) != 0)
            return {CURLE_READ_ERROR, Step::Store};
        // The size comes from the open descriptor, so curl knows how many bytes to expect.
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return {CURLE_READ_ERROR, Step::Store};
        Conversation c;
        c.fd = fd;
        c.cwdStep = cwdStep;
        c.workStep = Step::Store;
        prepare(url(dir, name), c);
        curlapi::api().easy_setopt(handle_, CURLOPT_UPLOAD, 1L);
        curlapi::api().easy_setopt(handle_, CURLOPT_READFUNCTION, readTransferBlock);
        // The Transfer base is passed, so that is the pointer curl hands back to
        // readTransferBlock.
        curlapi::api().easy_setopt(handle_, CURLOPT_READDATA, static_cast<Transfer*>(&c));
        curlapi::api().easy_setopt(handle_, CURLOPT_INFILESIZE_LARGE,
                                   static_cast<curl_off_t>(st.st_size));
        // The commands are set as post-transfer commands, so they are sent only after the upload,
        // within the same request.
        return run(c, commands);
    }

    // The size of dir/name as the server answers SIZE, or -1 when it has no
    // such file or does not tell.
    long long size(const std::string& dir, const std::string& name) {
        Conversation c;
        c.cwdStep = Step::Directory;
        c.workStep = Step::Store;
        prepare(url(dir, name), c);
        // With no body, curl asks for the size without transferring the file. The length stays -1
        // when the server reports none.
        curlapi::api().easy_setopt(handle_, CURLOPT_NOBODY, 1L);
        curl_off_t length = -1;
        if (!run(c, {}).ok() ||
            curlapi::api().easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
                CURLE_OK)
            return -1;
        return length;
    }

    // Removes dir/name; nothing is reported, the caller has failed already.
    void remove(const std::string& dir, const std::string& name) {
        Conversation c;
        c.cwdStep = Step::Remove;
        c.workStep = Step::Remove;
        // An empty name gives the directory URL, so curl changes into dir, transfers nothing and
        // then sends DELE name there. The outcome is dropped.
        prepare(url(dir, ""), c);
        curlapi::api().easy_setopt(handle_, CURLOPT_NOBODY, 1L);
        run(c, {"DELE " + name});
    }

private:
    std::string url(const std::string& dir, const std::string& name) const {
        std::string path = dir.empty() ? name : dir + "/" + name;
        return "ftp://" + host_ + "/" + urlPath(path);
    }

    void prepare(const std::string& url, Conversation& c) {
        c.limit = limit_;
        c.lastProgress = Clock::now();
        // Reset clears the previous request's options, but curl keeps the open connection, which
        // is how the requests of a store share one login.
        curlapi::api().easy_reset(handle_);
        curlapi::api().easy_setopt(handle_, CURLOPT_URL, url.c_str());
        curlapi::api().easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "ftp");
        curlapi::api().easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        curlapi::api().easy_setopt(handle_, CURLOPT_USERAGENT, "Quillo XML");
        if (!user_.empty()) {
            curlapi::api().easy_setopt(handle_, CURLOPT_USERNAME, user_.c_str());
            curlapi::api().easy_setopt(handle_, CURLOPT_PASSWORD, password_.c_str());
        }
        // curl sends one CWD to the whole directory, so that single command decides a Directory
        // failure.
        curlapi::api().easy_setopt(handle_, CURLOPT_FTP_FILEMETHOD,
                                   static_cast<long>(CURLFTPMETHOD_SINGLECWD));
        // Binary mode is set, so the file's bytes are sent unaltered.
        curlapi::api().easy_setopt(handle_, CURLOPT_TRANSFERTEXT, 0L);
        // Each server reply is waited for at most limit seconds.
        curlapi::api().easy_setopt(handle_, CURLOPT_SERVER_RESPONSE_TIMEOUT, limit_);
        watchTransfer(handle_, c, onConversation, &c);
    }

    Outcome run(Conversation& c, const std::vector<std::string>& commands) {
        // An empty command list leaves after null, so no command follows the transfer.
        curl_slist* after = nullptr;
        for (const auto& command : commands)
            after = curlapi::api().slist_append(after, command.c_str());
        curlapi::api().easy_setopt(handle_, CURLOPT_POSTQUOTE, after);
        CURLcode rc = curlapi::api().easy_perform(handle_);
        // The list must outlive every use of the handle that could send it.
        curlapi::api().easy_setopt(handle_, CURLOPT_POSTQUOTE, nullptr);
        curlapi::api().slist_free_all(after);
        // A local read failure takes precedence over curl's code and is reported as a Store
        // failure.
        if (c.readFailed)
            return {CURLE_READ_ERROR, Step::Store};
        return {rc, c.step};
    }

    CURL* handle_;
    std::string host_;
    std::string user_;
    std::string password_;
    long limit_;
};

// The failure of a store in words, by curl's code and the step it was in.
struct Failure {
    // These members are references, so a Failure must not outlive the strings it was made from, as
    // storeByFtp ensures.
    const std::string& server;
    const std::string& dir;
    long limit;

    // A refused login is a Login failure whatever step it arrived in. Otherwise, silence during
    // login or CWD counts as a connection failure, and any failure after those steps counts as an
    // upload failure.
    TStoreFailure kind(const Outcome& o) const {
        if (o.code == CURLE_LOGIN_DENIED)
            return TStoreFailure::Login;
        switch (o.step) {
        case Step::Connect:
            return TStoreFailure::Connection;
        case Step::Login:
            return stoppedAnswering(o.code) ? TStoreFailure::Connection : TStoreFailure::Login;
        case Step::Directory:
            return stoppedAnswering(o.code) ? TStoreFailure::Connection : TStoreFailure::Directory;
        default:
            return TStoreFailure::Upload;
        }
    }

    std::string detail(TStoreFailure failure, const Outcome& o) const {
        // limit supplies the seconds in the no-answer and stalled messages.
        const std::string seconds = std::to_string(limit);
        switch (failure) {
        case TStoreFailure::Connection:
            return stoppedAnswering(o.code) ? fill(kStoreNoAnswer, {server, seconds})
                                            : fill(kStoreNoConnection, {server});
        case TStoreFailure::Login:
            return fill(kStoreLogin, {server});
        case TStoreFailure::Directory:
            return fill(kStoreDirectory, {dir, server});
        default:
            return stoppedAnswering(o.code) ? fill(kStoreStalled, {server, seconds})
                                            : fill(kStoreUpload, {server});
        }
    }
};

} // namespace

TFtpStoreResult storeByFtp(const std::string& hostAndPath, const std::string& user,
                           const std::string& password, const std::string& localFile,
                           const TFtpOptions& options) {
    TFtpStoreResult result;
    // fail records the kind, the detail and one message, then returns a copy of result for the
    // caller.
    auto fail = [&result](TStoreFailure failure, std::string detail, std::string_view message) {
        result.failure = failure;
        result.detail = std::move(detail);
        result.messages.emplace_back(message);
        return result;
    };
    const std::string cannotStore = fill(kFtpSaveFailed, {hostAndPath});
    if (!curlapi::load())
        return fail(TStoreFailure::Connection, std::string(kNoInternetLibrary), kNoInternetLibrary);
    // "host/pub/feed.xml" gives host "host", dir "pub" and name "feed.xml". "host/feed.xml" gives
    // an empty dir, and a location with no slash is refused.
    const std::size_t slash = hostAndPath.find('/');
    if (slash == std::string::npos)
        return fail(TStoreFailure::Location, fill(kStoreBadLocation, {hostAndPath}),
                    kInvalidFtpLocation);
    const std::string host = hostAndPath.substr(0, slash);
    const std::string rest = hostAndPath.substr(slash + 1);
    const std::size_t last = rest.rfind('/');
    const std::string dir = last == std::string::npos ? std::string() : rest.substr(0, last);
    const std::string name = last == std::string::npos ? rest : rest.substr(last + 1);

    // A limit of 0 or below becomes 1 second.
    const long limit = options.noProgressLimitSeconds > 0 ? options.noProgressLimitSeconds : 1;
    FtpSession session(host, user, password, limit);
    // The checks run in order: the curl handle, then the host, the login, the name and the
    // directory. All of them happen before anything is sent.
    if (!session)
        return fail(TStoreFailure::Connection, std::string(kNoInternet), kNoInternet);
    if (!plausibleHost(host))
        return fail(TStoreFailure::Location, fill(kStoreBadLocation, {hostAndPath}), kNoConnection);
    if (hasControlCharacter(user) || hasControlCharacter(password))
        return fail(TStoreFailure::Login, fill(kStoreLogin, {host}), kNoConnection);
    // A name that cannot be sent as one FTP command argument is not sent at all.
    if (name.empty() || hasControlCharacter(name))
        return fail(TStoreFailure::Location, fill(kStoreBadLocation, {hostAndPath}), cannotStore);
    if (hasControlCharacter(dir))
        return fail(TStoreFailure::Directory, fill(kStoreDirectory, {dir, host}),
                    kInvalidFtpDirectory);
    FileDescriptor file(::open(localFile.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // Only an open regular file is uploaded; a directory or a device is refused as an upload
    // failure.
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(TStoreFailure::Upload, fill(kStoreUpload, {host}), cannotStore);

    const std::string temporary = temporaryNameFor(name);
    // The file is uploaded under the temporary name and renamed over name in the same request, so
    // the old file stays in place until the rename.
    const std::vector<std::string> renameOver = {"RNFR " + temporary, "RNTO " + name};
    const Failure failure{host, dir, limit};
    // This maps an outcome to its kind, its detail and the short message that kind gets.
    auto failed = [&](const Outcome& o) {
        const TStoreFailure kind = failure.kind(o);
        const std::string_view message =
            kind == TStoreFailure::Connection || kind == TStoreFailure::Login ? kNoConnection
            : kind == TStoreFailure::Directory                                ? kInvalidFtpDirectory
                                               : std::string_view(cannotStore);
        return fail(kind, failure.detail(kind, o), message);
    };
    // With no dir, curl sends no CWD, so Store is given as the CWD step.
    Outcome r = session.store(dir, temporary, file.get(),
                              dir.empty() ? Step::Store : Step::Directory, renameOver);
    if (r.ok()) {
        result.stored = true;
        return result;
    }
    // Here the upload finished but the rename was refused. The temporary is deleted and the file
    // is sent straight to name without a rename. Any CWD failure in that second request counts as
    // Store.
    if (r.step == Step::Rename && r.code == CURLE_QUOTE_ERROR) {
        // The server keeps the upload but will not rename it over the name.
        session.remove(dir, temporary);
        r = session.store(dir, name, file.get(), Step::Store, {});
        if (r.ok()) {
            result.stored = true;
            return result;
        }
        return failed(r);
    }
    // The temporary is deleted only when the upload may have started and the server is still
    // answering.
    if (r.step != Step::Connect && r.step != Step::Login && r.step != Step::Directory &&
        !stoppedAnswering(r.code))
        session.remove(dir, temporary);
    return failed(r);
}

// The location is parsed as in storeByFtp. Every failure, from a bad location to a missing file,
// returns -1.
long long ftpFileSize(const std::string& hostAndPath, const std::string& user,
                      const std::string& password, const TFtpOptions& options) {
    const std::size_t slash = hostAndPath.find('/');
    if (slash == std::string::npos || !curlapi::load())
        return -1;
    const std::string host = hostAndPath.substr(0, slash);
    const std::string rest = hostAndPath.substr(slash + 1);
    const std::size_t last = rest.rfind('/');
    const std::string dir = last == std::string::npos ? std::string() : rest.substr(0, last);
    const std::string name = last == std::string::npos ? rest : rest.substr(last + 1);
    // Checking rest covers both dir and name in one control-character test.
    if (!plausibleHost(host) || name.empty() || hasControlCharacter(rest) ||
        hasControlCharacter(user) || hasControlCharacter(password))
        return -1;
    FtpSession session(host, user, password,
                       options.noProgressLimitSeconds > 0 ? options.noProgressLimitSeconds : 1);
    return session ? session.size(dir, name) : -1;
}

TFtpStoreResult storeBytesByFtp(std::string_view bytes, const std::string& hostAndPath,
                                const std::string& user, const std::string& password,
                                const TFtpOptions& options) {
    // The bytes go through a local temporary file so that storeByFtp can upload from a descriptor
    // and rewind it.
    int fd = -1;
    const std::string path = makeTemporaryFile(fd);
    bool written = fd >= 0 && writeAll(fd, bytes);
    // A failed close counts as a failed write.
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    TFtpStoreResult result;
    if (written)
        result = storeByFtp(hostAndPath, user, password, path, options);
    else
        result.messages.push_back(fill(kFtpSaveFailed, {hostAndPath}));
    // The file is removed only if it was created; fd still holds its number after close.
    if (fd >= 0)
        ::unlink(path.c_str());
    return result;
}
