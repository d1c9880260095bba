/*
 * Prepares libcurl handles for the stores and fetches: a stall watch that ends a transfer once
 * nothing has moved for its limit, upload bytes read from a Transfer's descriptor, certificate
 * checks, web request defaults, a temporary local file and a complete write. libcurl calls back
 * with the Transfer's address, so the Transfer must outlive the transfer, and its lastProgress
 * must be set just before it starts, as prepareWebRequest does.
 */
#include "remote/Transfer.h"

#include "remote/CertificateTrust.h"
#include "remote/Curl.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace remote {

namespace {

// libcurl's progress callback over a Transfer: ends the transfer once nothing
// has moved for its limit, whatever phase it is in (connecting, waiting for
// an answer, moving bytes).
int watchTransferProgress(void* transfer, curl_off_t, curl_off_t downloaded, curl_off_t,
                          curl_off_t uploaded) {
    auto* t = static_cast<Transfer*>(transfer);
    const auto now = Transfer::Clock::now();
    // A change in either counter restarts the clock. With limit 30 and both counters unchanged for
    // 30 s, the function returns 1, and libcurl ends with CURLE_ABORTED_BY_CALLBACK.
    if (downloaded != t->lastDown || uploaded != t->lastUp) {
        t->lastDown = downloaded;
        t->lastUp = uploaded;
        t->lastProgress = now;
        return 0;
    }
    return now - t->lastProgress >= std::chrono::seconds(t->limit) ? 1 : 0;
}

} // namespace

void watchTransfer(CURL* handle, Transfer& transfer, curl_debug_callback follow,
                   void* conversation) {
    const curlapi::Api& curl = curlapi::api();
    curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, transfer.limit);
    // libcurl's own check as well: under 1 byte/s for the limit's seconds also ends the transfer.
    curl.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, transfer.limit);
    // Progress callbacks are off by default; without this line the watch never runs.
    curl.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, watchTransferProgress);
    curl.easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    if (follow) {
        curl.easy_setopt(handle, CURLOPT_VERBOSE, 1L);
        curl.easy_setopt(handle, CURLOPT_DEBUGFUNCTION, follow);
        curl.easy_setopt(handle, CURLOPT_DEBUGDATA, conversation);
    }
}

std::size_t readTransferBlock(char* buffer, std::size_t size, std::size_t count, void* transfer) {
    auto* t = static_cast<Transfer*>(transfer);
    ssize_t n;
    // Retried on EINTR; a read of 0 at end of file ends the upload.
    do
        n = ::read(t->fd, buffer, size * count);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        t->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<std::size_t>(n);
}

void trustCertificates(CURL* handle) {
    const curlapi::Api& curl = curlapi::api();
    curl.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate's name to match the host.
    curl.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const TCertificateTrust trust = certificateTrust();
    if (!trust.extraFile.empty()) {
        // Without a file of its own the library's built-in store is the
        // system's; naming one replaces it, so the system's is named too.
        curl.easy_setopt(handle, CURLOPT_CAINFO, trust.extraFile.c_str());
        curl.easy_setopt(handle, CURLOPT_CAPATH, trust.systemDirectory.c_str());
    }
}

void prepareWebRequest(CURL* handle, const std::string& url, Transfer& transfer) {
    const curlapi::Api& curl = curlapi::api();
    transfer.lastProgress = Transfer::Clock::now();
    curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    trustCertificates(handle);
    curl.easy_setopt(handle, CURLOPT_USERAGENT, "Quillo");
    watchTransfer(handle, transfer);
}

std::string makeTemporaryFile(int& fd) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    // Without a usable temporary directory, /tmp is used.
    if (ec)
        dir = "/tmp";
    std::string pattern = (dir / "QuilloXMLXXXXXX").string();
    // mkstemp replaces XXXXXX with unique characters and creates the file opened; on failure fd is
    // -1 and the path is empty.
    fd = ::mkstemp(pattern.data());
    return fd >= 0 ? pattern : std::string();
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // Short writes loop until every byte is written; EINTR retries.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace remote
