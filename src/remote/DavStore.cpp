#include "remote/DavStore.h"

#include "remote/Curl.h"
#include "remote/RemoteMessages.h"
#include "remote/StoreParts.h"
#include "remote/Transfer.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace remote;
using namespace remotemsg;

namespace {

// The parts of a WebDAV location.
struct DavTarget {
    std::string base;      // "http://server:port" or "https://server:port"
    std::string server;    // as written, for the messages
    std::string directory; // "/dir/" (at least "/")
    std::string name;      // the file's name
    std::string url(const std::string& file) const { return base + urlPath(directory + file); }
};

bool parseDav(const std::string& location, DavTarget& t) {
    const bool secure = startsWithNoCase(location, "davs://");
    const std::string rest = location.substr(secure ? 7 : 6);
    const std::size_t slash = rest.find('/');
    // A location with no "/" after the server names no file. Any control character anywhere
    // rejects the whole location.
    if (slash == std::string::npos || hasControlCharacter(location))
        return false;
    t.server = rest.substr(0, slash);
    const std::string path = rest.substr(slash);
    const std::size_t last = path.rfind('/');
    t.directory = path.substr(0, last + 1);
    t.name = path.substr(last + 1);
    t.base = (secure ? "https://" : "http://") + t.server;
    // A location that ends in "/" leaves the name empty and is refused, as are "." and "..".
    return plausibleHost(t.server) && !t.name.empty() && t.name != "." && t.name != "..";
}

// Answer bodies are accepted and dropped, so they are not written to libcurl's default output.
std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// One request of the conversation; the status, or 0 with rc telling why none came.
struct Request {
    CURLcode rc = CURLE_OK;
    long status = 0;
    bool stalled = false;
    // Stays -1 when the answer gives no length.
    curl_off_t length = -1; // the Content-Length of a HEAD answer
};

Request send(const std::string& method, const std::string& url, const std::string& user,
             const std::string& password, long limit, Transfer* upload,
             const std::string& destination = {}) {
    const curlapi::Api& curl = curlapi::api();
    Request r;
    CURL* h = curl.easy_init();
    if (!h) {
        r.rc = CURLE_FAILED_INIT;
        return r;
    }
    Transfer quiet;
    Transfer& watched = upload ? *upload : quiet;
    // A request without an upload still gets a Transfer with the limit; a limit of 0 or less
    // becomes 1.
    watched.limit = limit > 0 ? limit : 1;
    prepareWebRequest(h, url, watched);
    if (!user.empty() || !password.empty()) {
        // Sent with the first request: a probe for the method would send
        // the upload twice.
        curl.easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl.easy_setopt(h, CURLOPT_USERNAME, user.c_str());
        curl.easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
    }
    curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, discardBody);
    curl_slist* headers = nullptr;
    if (upload) {
        struct stat st {};
        ::fstat(upload->fd, &st);
        curl.easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl.easy_setopt(h, CURLOPT_READFUNCTION, readTransferBlock);
        curl.easy_setopt(h, CURLOPT_READDATA, upload);
        // The upload's length is announced from the open file's size before any data is read.
        curl.easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
        // Asking first would cost a round trip for every feed.
        headers = curl.slist_append(headers, "Expect:");
    } else if (method == "HEAD") {
        // NOBODY turns the request into a HEAD; MOVE and DELETE go through CUSTOMREQUEST below.
        curl.easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (!destination.empty()) {
        headers = curl.slist_append(headers, ("Destination: " + destination).c_str());
        // Overwrite: T lets the MOVE replace a feed already published under the name.
        headers = curl.slist_append(headers, "Overwrite: T");
    }
    curl.easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    r.rc = curl.easy_perform(h);
    // Status stays 0 when no HTTP answer came; callers test for 0 rather than rc.
    curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    curl.easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &r.length);
    curl.easy_cleanup(h);
    // The header list is freed only after the handle that points to it is cleaned up.
    curl.slist_free_all(headers);
    // Either an abort from a callback or a timeout counts as a stall.
    r.stalled = r.rc == CURLE_ABORTED_BY_CALLBACK || r.rc == CURLE_OPERATION_TIMEDOUT;
    return r;
}

bool success(long status) {
    return status >= 200 && status <= 299;
}

// The failure of a request that got no answer.
void failWithoutAnswer(const Request& r, const DavTarget& t, long limit, bool uploading,
                       TStoreResult& result) {
    if (r.stalled) {
        result.failure = TStoreFailure::Upload;
        // The same stall reads as a stalled upload during PUT and as no answer during the later
        // requests; both name the server and the limit.
        result.detail = uploading ? fill(kStoreStalled, {t.server, std::to_string(limit)})
                                  : fill(kStoreNoAnswer, {t.server, std::to_string(limit)});
    } else if (r.rc == CURLE_PEER_FAILED_VERIFICATION || r.rc == CURLE_SSL_CACERT_BADFILE) {
        result.failure = TStoreFailure::Certificate;
        result.detail = fill(kStoreCertificate, {t.server});
    } else if (r.rc == CURLE_SSL_CONNECT_ERROR) {
        result.failure = TStoreFailure::Certificate;
        result.detail = fill(kStoreTlsFailed, {t.server});
    } else if (r.rc == CURLE_READ_ERROR) {
        result.failure = TStoreFailure::Upload;
        result.detail = fill(kStoreUpload, {t.server});
    } else {
        result.failure = TStoreFailure::Connection;
        result.detail = fill(kStoreNoConnection, {t.server});
    }
}

} // namespace

bool isDavLocation(std::string_view location) {
    return startsWithNoCase(location, "dav://") || startsWithNoCase(location, "davs://");
}

TStoreResult storeByDav(const std::string& location, const std::string& user,
                        const std::string& password, const std::string& localFile,
                        const TStoreOptions& options) {
    TStoreResult result;
    DavTarget t;
    // isDavLocation must come first: parseDav strips the scheme by length without checking it.
    if (!isDavLocation(location) || !parseDav(location, t)) {
        result.failure = TStoreFailure::Location;
        result.detail = fill(kStoreBadLocation, {location});
        return result;
    }
    FileDescriptor file(::open(localFile.c_str(), O_RDONLY | O_CLOEXEC));
    // An unreadable local file and a libcurl that cannot be loaded are both reported as an upload
    // failure.
    if (file.get() < 0 || !curlapi::load()) {
        result.failure = TStoreFailure::Upload;
        result.detail = fill(kStoreUpload, {t.server});
        return result;
    }
    const long limit = options.noProgressLimitSeconds;
    // The temporary name sits in the same collection as the target, so the MOVE only renames
    // within it.
    const std::string temporary = t.url(temporaryNameFor(t.name));
    Transfer upload;
    upload.fd = file.get();
    const Request put = send("PUT", temporary, user, password, limit, &upload);
    // A status of 0 means no HTTP answer came at all.
    if (put.status == 0 || put.stalled) {
        // A server that stalled is not asked to delete what it got: that
        // would double the wait.
        failWithoutAnswer(put, t, limit, true, result);
        return result;
    }
    if (!success(put.status)) {
        if (put.status == 401) {
            result.failure = TStoreFailure::Login;
            result.detail = fill(kStoreLogin, {t.server});
        } else if (put.status == 404 || put.status == 409) {
            // The collection the file would go into does not exist.
            result.failure = TStoreFailure::Directory;
            result.detail = fill(kStoreDirectory, {t.directory, t.server});
        } else {
            result.failure = TStoreFailure::Upload;
            result.detail = fill(kStoreUpload, {t.server});
        }
        return result;
    }
    // The Destination is the full URL of the final name.
    const Request move = send("MOVE", temporary, user, password, limit, nullptr, t.url(t.name));
    // 207 Multi-Status: the server could not replace everything under the
    // name (a collection stands there), and the upload kept its temporary name.
    if (!success(move.status) || move.status == 207) {
        // The DELETE's own result is ignored; the failure reported is the move's.
        send("DELETE", temporary, user, password, limit, nullptr);
        // With no answer to the MOVE, uploading is false, so a stall reads as no answer rather
        // than a stalled upload.
        if (move.status == 0)
            failWithoutAnswer(move, t, limit, false, result);
        else {
            result.failure = TStoreFailure::Upload;
            result.detail = fill(kStoreRename, {t.name});
        }
        return result;
    }
    result.stored = true;
    return result;
}

long long davFileSize(const std::string& location, const std::string& user,
                      const std::string& password, const TStoreOptions& options) {
    DavTarget t;
    // -1 stands for a bad location, no libcurl, no answer, a non-2xx status such as 404, or an
    // answer without Content-Length.
    if (!isDavLocation(location) || !parseDav(location, t) || !curlapi::load())
        return -1;
    const Request head =
        send("HEAD", t.url(t.name), user, password, options.noProgressLimitSeconds, nullptr);
    return head.rc == CURLE_OK && success(head.status) ? head.length : -1;
}
