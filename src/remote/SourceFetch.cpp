// fetchSource (remote/Remote.h): an http(s) or ftp source copied into a
// temporary file for the engine's reader.

#include "remote/Curl.h"
#include "remote/Remote.h"
#include "remote/RemoteMessages.h"
#include "remote/Transfer.h"

#include <algorithm>
#include <optional>
#include <unistd.h>

namespace {

using namespace remotemsg;
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// One fetch into an open file, watched as every transfer is.
struct Fetch : remote::Transfer {
    // Cleared after the first call whether or not the search ran, so only the first block a fetch
    // receives is ever searched for the marker.
    bool firstBlock = true;
    bool notAvailable = false; // the first block said "404 Not Found"
    bool writeFailed = false;
    bool checkNotFound = false;
    // When set, the fetch ends (as one that stalled) at this time.
    Deadline deadline;
};

// libcurl's write callback: appends each block to the Fetch's file. Returning anything other than
// n (here 0) makes libcurl stop the transfer with a write error; this is how a 404 page or a
// failed write ends a fetch, and the flags tell fetchHttp which of the two it was.
size_t writeBlock(char* data, size_t size, size_t count, void* user) {
    auto* f = static_cast<Fetch*>(user);
    size_t n = size * count;
    // For HTTP only, the first block's text is searched. A server's error page is then never saved
    // as the source, even when the status line does not say 404.
    if (f->firstBlock && f->checkNotFound) {
        f->firstBlock = false;
        static const char marker[] = "404 Not Found";
        std::string_view block(data, n);
        if (block.find(marker) != std::string_view::npos) {
            f->notAvailable = true;
            return 0;
        }
    }
    f->firstBlock = false;
    if (!remote::writeAll(f->fd, std::string_view(data, n))) {
        f->writeFailed = true;
        return 0;
    }
    return n;
}

// Sets up one easy handle, runs it to the end and returns libcurl's result, with the response code
// in responseCode. After a successful init, the handle and the header list are freed on every
// path.
CURLcode perform(const std::string& url, TFetchProtocol protocol, const TFetchSettings& settings,
                 Fetch& f, long& responseCode) {
    const curlapi::Api& curl = curlapi::api();
    CURL* h = curl.easy_init();
    if (!h)
        return CURLE_FAILED_INIT;
    const bool http = protocol == TFetchProtocol::Http;
    // A stall timeout of zero or less becomes one second. The same value feeds the progress watch
    // and, for FTP, the server response timeout.
    long stall = settings.stallTimeoutSeconds > 0 ? settings.stallTimeoutSeconds : 1;
    f.limit = stall;
    f.checkNotFound = http;
    f.lastProgress = remote::Transfer::Clock::now();
    curl_slist* headers = nullptr;
    CURLcode rc = curl.easy_setopt(h, CURLOPT_URL, url.c_str());
    if (rc == CURLE_OK) {
        curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, http ? "http,https" : "ftp");
        curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBlock);
        curl.easy_setopt(h, CURLOPT_WRITEDATA, &f);
        remote::watchTransfer(h, f);
        // The time left before the shared deadline, at least 1 ms. A deadline already passed would
        // give 0 or less, and 0 means no timeout to libcurl. For example, 2.5 s left gives 2500.
        if (f.deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *f.deadline - std::chrono::steady_clock::now());
            curl.easy_setopt(h, CURLOPT_TIMEOUT_MS,
                             std::max<long>(1, static_cast<long>(left.count())));
        }
        if (http) {
            curl.easy_setopt(h, CURLOPT_HTTPGET, 1L);
            curl.easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
            curl.easy_setopt(h, CURLOPT_USERAGENT, "QuilloXML");
            // At most 5 redirects, and each may only go to http or https.
            curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
            curl.easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
            curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            remote::trustCertificates(h);
            // Ask caches on the way not to answer from a stored copy.
            headers = curl.slist_append(headers, "Pragma: no-cache");
            curl.easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        } else {
            // One CWD to the whole directory and then the retrieve; TRANSFERTEXT 0 keeps binary
            // mode, so the bytes arrive unchanged.
            curl.easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
            curl.easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
            curl.easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
            // Credentials are sent only when a user name is given; otherwise libcurl logs in
            // anonymously.
            if (!settings.userName.empty()) {
                curl.easy_setopt(h, CURLOPT_USERNAME, settings.userName.c_str());
                curl.easy_setopt(h, CURLOPT_PASSWORD, settings.password.c_str());
            }
        }
        rc = curl.easy_perform(h);
        // Read even when the perform failed; fetchHttp looks at the code only when rc is CURLE_OK.
        curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &responseCode);
    }
    curl.slist_free_all(headers);
    curl.easy_cleanup(h);
    return rc;
}

void addMessage(std::vector<std::string>& messages, std::string_view message) {
    messages.emplace_back(message);
}

// Maps the outcome to one message. Returns true only when libcurl finished and the whole body was
// written to fd.
bool fetchHttp(const std::string& url, const TFetchSettings& settings, int fd,
               std::vector<std::string>& messages, Deadline deadline) {
    Fetch f;
    f.fd = fd;
    f.deadline = deadline;
    long code = 0;
    CURLcode rc = perform(url, TFetchProtocol::Http, settings, f, code);
    // The marker is checked before the switch because it ends the transfer as a write error, which
    // would otherwise be reported as a request not sent. A 404 status whose body lacks the marker
    // still ends with CURLE_OK, hence the code check.
    if (f.notAvailable || (rc == CURLE_OK && code == 404)) {
        addMessage(messages, kHttpNotAvailable);
        return false;
    }
    switch (rc) {
    case CURLE_OK:
        return true;
    case CURLE_FAILED_INIT:
        addMessage(messages, kNoInternet);
        return false;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        addMessage(messages, kNoConnection);
        return false;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        addMessage(messages, kNoHttpRequest);
        return false;
    // This also covers a stall ended by the progress watch, the overall deadline passing and a
    // failed local write.
    default:
        addMessage(messages, kHttpRequestNotSent);
        return false;
    }
}

bool fetchFtp(const std::string& url, const TFetchSettings& settings, int fd,
              std::vector<std::string>& messages, Deadline deadline) {
    std::string rest = url.substr(6);
    std::size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        addMessage(messages, kInvalidFtpLocation);
        return false;
    }
    std::string host = rest.substr(0, slash);
    std::string path = rest.substr(slash + 1);
    std::size_t lastSlash = path.rfind('/');
    std::string file = lastSlash == std::string::npos ? path : path.substr(lastSlash + 1);
    if (host.empty()) {
        addMessage(messages, kInvalidFtpLocation);
        return false;
    }
    if (file.empty()) {
        // A URL ending in "/" would make libcurl list the directory.
        addMessage(messages, kNoFtpFile);
        return false;
    }
    Fetch f;
    f.fd = fd;
    f.deadline = deadline;
    long code = 0;
    CURLcode rc = perform("ftp://" + host + "/" + path, TFetchProtocol::Ftp, settings, f, code);
    // A refusal is retried only when the path has a directory, using the file name alone. The
    // directory message stays in messages even when the retry succeeds.
    if (rc == CURLE_REMOTE_ACCESS_DENIED && lastSlash != std::string::npos) {
        // The directory was refused; look for the file where the login put us.
        addMessage(messages, kInvalidFtpDirectory);
        // The file is emptied and rewound so that bytes from the first attempt cannot precede the
        // second attempt's bytes.
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
            addMessage(messages, kNoFtpFile);
            return false;
        }
        // A fresh Fetch, so that its flags, first-block state and progress counters start over for
        // the retry.
        Fetch again;
        again.fd = fd;
        again.deadline = deadline;
        rc = perform("ftp://" + host + "/" + file, TFetchProtocol::Ftp, settings, again, code);
    }
    switch (rc) {
    case CURLE_OK:
        return true;
    case CURLE_FAILED_INIT:
        addMessage(messages, kNoInternet);
        return false;
    case CURLE_URL_MALFORMAT:
        addMessage(messages, kInvalidFtpLocation);
        return false;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_WEIRD_SERVER_REPLY:
        addMessage(messages, kNoConnection);
        return false;
    default:
        addMessage(messages, kNoFtpFile);
        return false;
    }
}

} // namespace

// Returns the path of a temporary file holding the source, or an empty string with at least one
// message added. On failure the file has already been removed; on success the caller owns it.
std::string fetchSource(const std::string& url, TFetchProtocol protocol,
                        const TFetchSettings& settings, std::vector<std::string>& messages) {
    // Taken before the library is loaded, so totalTimeoutMs counts from this call; a value of 0 or
    // less sets no overall limit.
    Deadline deadline;
    if (settings.totalTimeoutMs > 0)
        deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.totalTimeoutMs);
    if (!curlapi::load()) {
        addMessage(messages, kNoInternetLibrary);
        return std::string();
    }
    int fd = -1;
    std::string path = remote::makeTemporaryFile(fd);
    if (path.empty()) {
        addMessage(messages, kNoInternet);
        return std::string();
    }
    bool ok = protocol == TFetchProtocol::Http ? fetchHttp(url, settings, fd, messages, deadline)
                                               : fetchFtp(url, settings, fd, messages, deadline);
    // A failed close also counts as a failed fetch, so the file is removed.
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        ::unlink(path.c_str());
        return std::string();
    }
    return path;
}
