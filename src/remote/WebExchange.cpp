/*
 * Runs one blocking http(s) exchange through the libcurl API from curlapi and turns its outcome
 * into a TWebReply. fetchWebFile and postWebForm both go through exchange. It checks the address,
 * prepares a handle with the shared web setup and the no-progress watch, and collects the body
 * through keepBlock into an Exchange on its own stack. It then picks one failure line by a fixed
 * order of causes, or hands the body over on a 2xx status.
 */
#include "remote/WebExchange.h"

#include "remote/Curl.h"
#include "remote/RemoteMessages.h"
#include "remote/StoreParts.h"
#include "remote/Transfer.h"

using namespace remotemsg;

namespace {
// A feed address that redirects more often than this loops.
constexpr long kMaxRedirects = 5;

// What the callbacks fill during one perform: the watch's state, the body so far, and whether the
// body would have passed WebFetchLimitBytes.
struct Exchange {
    remote::Transfer transfer;
    std::string body;
    bool tooLarge = false;
};

// libcurl's write callback. Returning 0, fewer bytes than given, makes libcurl end the transfer,
// so a refused block is never partly kept.
std::size_t keepBlock(char* data, std::size_t size, std::size_t count, void* exchange) {
    auto* e = static_cast<Exchange*>(exchange);
    const std::size_t n = size * count;
    if (e->body.size() + n > WebFetchLimitBytes) {
        e->tooLarge = true;
        return 0;
    }
    e->body.append(data, n);
    return n;
}

TWebReply exchange(const std::string& url, const std::string* form, long limit) {
    TWebReply reply;
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web || remote::hasControlCharacter(url)) {
        reply.detail = fill(kWebNotAnAddress, {url});
        return reply;
    }
    const curlapi::Api& curl = curlapi::api();
    CURL* h = curlapi::load() ? curl.easy_init() : nullptr;
    if (!h) {
        reply.detail = kWebNoLibrary;
        return reply;
    }
    Exchange e;
    // A limit of 0 or below becomes one second, so the watch always has a positive limit.
    e.transfer.limit = limit > 0 ? limit : 1;
    remote::prepareWebRequest(h, url, e.transfer);
    curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, keepBlock);
    curl.easy_setopt(h, CURLOPT_WRITEDATA, &e);
    curl_slist* headers = nullptr;
    if (form) {
        // libcurl does not copy CURLOPT_POSTFIELDS data, so form must live until easy_perform
        // returns; as the caller's argument it does.
        curl.easy_setopt(h, CURLOPT_POSTFIELDS, form->data());
        // The size is set explicitly, so a form holding a zero byte is sent whole rather than cut
        // there.
        curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form->size()));
        headers = curl.slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        curl.easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    } else {
        curl.easy_setopt(h, CURLOPT_HTTPGET, 1L);
        // Readers get the file as it is, not a cache's older copy of it.
        headers = curl.slist_append(headers, "Cache-Control: no-cache");
        curl.easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl.easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    const CURLcode rc = curl.easy_perform(h);
    // Read before cleanup. It stays 0 when no HTTP answer came, and that makes answered false.
    curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    curl.easy_cleanup(h);
    // Freed only after cleanup, since the handle refers to the list until then.
    curl.slist_free_all(headers);

    reply.answered = reply.status != 0;
    // tooLarge is tested first because refusing a block also makes easy_perform fail, and that
    // failure would otherwise fall to the generic line. A non-2xx status counts only once the
    // transfer itself succeeded.
    if (e.tooLarge)
        reply.detail = fill(kWebTooLarge, {url, std::to_string(WebFetchLimitBytes)});
    else if (rc == CURLE_ABORTED_BY_CALLBACK || rc == CURLE_OPERATION_TIMEDOUT)
        reply.detail = fill(kWebStalled, {url, std::to_string(e.transfer.limit)});
    else if (rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_CONNECT)
        reply.detail = fill(kWebNoConnection, {url});
    else if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE)
        reply.detail = fill(kWebCertificate, {url});
    else if (rc != CURLE_OK)
        reply.detail = fill(kWebFailed, {url, std::to_string(static_cast<int>(rc))});
    else if (reply.status < 200 || reply.status > 299)
        reply.detail = fill(kWebStatus, {url, std::to_string(reply.status)});
    else
        reply.body = std::move(e.body);
    return reply;
}

} // namespace

TWebReply fetchWebFile(const std::string& url, long noProgressLimitSeconds) {
    return exchange(url, nullptr, noProgressLimitSeconds);
}

TWebReply postWebForm(const std::string& url, const std::string& form,
                      long noProgressLimitSeconds) {
    return exchange(url, &form, noProgressLimitSeconds);
}
