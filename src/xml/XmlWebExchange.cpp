/*
 * Fetches a web file by GET or posts a form by POST, with libcurl loaded at run time, and keeps
 * the answer's body in memory up to WebFetchLimitBytes. Both public functions hand their work to
 * exchange(), which checks the address, sets up the transfer, runs it and turns the outcome into a
 * TWebReply. On failure the reply holds a one-line detail; otherwise it holds the body. Only GET
 * follows redirects.
 */
#include "xml/XmlWebExchange.h"

#include "xml/XmlCurl.h"
#include "xml/XmlSource.h"
#include "xml/XmlStoreParts.h"

#include <cstdlib>

namespace {

// Searched only when SSL_CERT_FILE names a bundle, so the system certificates still count beside
// that file.
constexpr const char* kSystemCertificateDir = "/etc/ssl/certs";
// A feed address that redirects more often than this loops.
constexpr long kMaxRedirects = 5;

// Shared by exchange() and keepBlock() through CURLOPT_WRITEDATA; e.transfer carries the
// no-progress limit that watchTransfer is given.
struct Exchange {
    xmlstore::Transfer transfer;
    std::string body;
    bool tooLarge = false;
};

// Receives each block of the body. Returning 0 instead of n makes libcurl stop the transfer. For
// example, with 1000 bytes kept, a 200-byte block and a limit of 1100, the block is refused and
// tooLarge is set.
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

// The conversation is not followed: nothing of it is reported.
int ignoreConversation(CURL*, curl_infotype, char*, std::size_t, void*) {
    return 0;
}

TWebReply exchange(const std::string& url, const std::string* form, long limit) {
    TWebReply reply;
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web || xmlstore::hasControlCharacter(url)) {
        reply.detail = "Not a web address: " + url;
        return reply;
    }
    if (!curlReady()) {
        reply.detail = "The internet client library could not be loaded";
        return reply;
    }
    const xmlcurl::Api& curl = xmlcurl::api();
    CURL* h = curl.easy_init();
    if (!h) {
        reply.detail = "The internet client library could not be loaded";
        return reply;
    }
    Exchange e;
    // A limit of zero or below becomes one second.
    e.transfer.limit = limit > 0 ? limit : 1;
    curl.easy_setopt(h, CURLOPT_URL, url.c_str());
    curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* extra = std::getenv("SSL_CERT_FILE"); extra && *extra) {
        curl.easy_setopt(h, CURLOPT_CAINFO, extra);
        curl.easy_setopt(h, CURLOPT_CAPATH, kSystemCertificateDir);
    }
    curl.easy_setopt(h, CURLOPT_USERAGENT, "Quillo");
    curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, keepBlock);
    curl.easy_setopt(h, CURLOPT_WRITEDATA, &e);
    xmlstore::watchTransfer(h, e.transfer, ignoreConversation, nullptr);
    curl_slist* headers = nullptr;
    // A form is posted once. Redirects are followed only for GET, and only to http or https.
    if (form) {
        curl.easy_setopt(h, CURLOPT_POSTFIELDS, form->data());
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
    // A status of 0 means no response code was read, which is what answered records.
    curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    curl.easy_cleanup(h);
    curl.slist_free_all(headers);

    reply.answered = reply.status != 0;
    // tooLarge is tested first because keepBlock's refusal surfaces as a libcurl write error, and
    // that would otherwise get the generic message.
    if (e.tooLarge)
        reply.detail = url + " is larger than " + std::to_string(WebFetchLimitBytes) + " bytes";
    else if (rc == CURLE_ABORTED_BY_CALLBACK || rc == CURLE_OPERATION_TIMEDOUT)
        reply.detail =
            url + " made no progress for " + std::to_string(e.transfer.limit) + " seconds";
    else if (rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_CONNECT)
        reply.detail = "Cannot connect to " + url;
    else if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE)
        reply.detail = "The certificate of " + url + " could not be verified";
    else if (rc != CURLE_OK)
        reply.detail = url + " could not be reached (libcurl error " +
                       std::to_string(static_cast<int>(rc)) + ")";
    else if (reply.status < 200 || reply.status > 299)
        reply.detail = url + " answered with status " + std::to_string(reply.status);
    else
        reply.body = std::move(e.body);
    return reply;
}

} // namespace

// Each call starts its own handle; nothing is kept between calls.
TWebReply fetchWebFile(const std::string& url, long noProgressLimitSeconds) {
    return exchange(url, nullptr, noProgressLimitSeconds);
}

TWebReply postWebForm(const std::string& url, const std::string& form,
                      long noProgressLimitSeconds) {
    return exchange(url, &form, noProgressLimitSeconds);
}
