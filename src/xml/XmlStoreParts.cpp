/*
 * Checks the host and path text that upload code puts into URLs and server commands, makes a
 * random temporary name for an upload, and ties a libcurl handle to a Transfer. watchTransfer must
 * run before the transfer starts: it points libcurl's progress callback at the Transfer.
 * watchTransferProgress then stamps each change in the byte counts and aborts once nothing has
 * moved for limit seconds. readTransferBlock, when set as the read callback, feeds the upload from
 * the Transfer's descriptor. libcurl keeps the Transfer's address, so the Transfer must outlive
 * the transfer.
 */
#include "xml/XmlStoreParts.h"

#include "xml/XmlCurl.h"

#include <cctype>
#include <cerrno>
#include <random>
#include <unistd.h>

namespace xmlstore {

// Tab, CR, LF and DEL all count, so a name holding "\r\n" is refused before it could end a
// command.
bool hasControlCharacter(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

namespace {

// The longest host name DNS can carry, and the longest label within one.
constexpr std::size_t kMaxHostNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

// More than five digits are refused before summing, so port cannot overflow; "0" and "65536" fail
// the range, while "080" passes as 80.
bool plausiblePort(const std::string& digits) {
    if (digits.empty() || digits.size() > 5)
        return false;
    long port = 0;
    for (unsigned char c : digits) {
        if (!std::isdigit(c))
            return false;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535;
}

bool plausibleHostName(const std::string& name) {
    if (name.empty() || name.size() > kMaxHostNameLength)
        return false;
    std::size_t label = 0;
    for (unsigned char c : name) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
        } else if (std::isalnum(c) || c == '-' || c == '_') {
            if (++label > kMaxLabelLength)
                return false;
        } else {
            return false;
        }
    }
    return label > 0;
}

// Checks only that a colon is present and that every character is a hex digit, a colon or a dot
// (for embedded IPv4), not how the groups are arranged.
bool plausibleIpv6(const std::string& address) {
    if (address.find(':') == std::string::npos)
        return false;
    for (unsigned char c : address)
        if (!(std::isxdigit(c) || c == ':' || c == '.'))
            return false;
    return true;
}

} // namespace

bool plausibleHost(const std::string& host) {
    std::string name = host;
    std::string port;
    // "[::1]" alone passes; "[::1]:8080" needs a valid port after the bracket, "[::1]:" fails on
    // the empty port, and any other character after "]" fails.
    if (!host.empty() && host[0] == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos || !plausibleIpv6(host.substr(1, close - 1)))
            return false;
        if (close + 1 == host.size())
            return true;
        if (host[close + 1] != ':')
            return false;
        return plausiblePort(host.substr(close + 2));
    }
    // The first colon splits name from port, so "host:21" checks "21"; an unbracketed "::1" fails
    // because its port part ":1" holds a non-digit.
    if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        if (!plausiblePort(port))
            return false;
    }
    return plausibleHostName(name);
}

// Keeps unreserved characters and "/", and writes every other byte as %XX in upper-case hex, one
// escape per UTF-8 byte: "a b/é" becomes "a%20b/%C3%A9".
std::string urlPath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// sizeof alphabet - 1 leaves out the terminating null, giving 36 choices per character;
// "report.xml" gives a name such as "report.xml.upload-k3f9a0zq".
std::string temporaryNameFor(const std::string& name) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += alphabet[random() % (sizeof alphabet - 1)];
    return name + ".upload-" + suffix;
}

FileDescriptor::~FileDescriptor() {
    // -1 marks no descriptor, so only a real one is closed.
    if (fd_ >= 0)
        ::close(fd_);
}

// limit is used three ways: as the connect timeout, as libcurl's own low-speed window (below one
// byte per second for limit seconds), and in the progress callback's stall check. NOPROGRESS must
// be 0 or the progress function is never called, and VERBOSE must be on for the debug function to
// receive the conversation.
void watchTransfer(CURL* handle, Transfer& transfer, curl_debug_callback follow,
                   void* conversation) {
    const xmlcurl::Api& curl = xmlcurl::api();
    curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, transfer.limit);
    curl.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, transfer.limit);
    curl.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, watchTransferProgress);
    curl.easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl.easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl.easy_setopt(handle, CURLOPT_DEBUGFUNCTION, follow);
    curl.easy_setopt(handle, CURLOPT_DEBUGDATA, conversation);
}

// Any change in either counter restarts the clock; otherwise it returns 1, which makes libcurl
// abort, once limit seconds pass with no change. lastUp and lastDown start at -1, so the first
// call, with counts of 0, always counts as progress.
int watchTransferProgress(void* transfer, curl_off_t, curl_off_t downloaded, curl_off_t,
                          curl_off_t uploaded) {
    auto* t = static_cast<Transfer*>(transfer);
    const auto now = Transfer::Clock::now();
    if (downloaded != t->lastDown || uploaded != t->lastUp) {
        t->lastDown = downloaded;
        t->lastUp = uploaded;
        t->lastProgress = now;
        return 0;
    }
    return now - t->lastProgress >= std::chrono::seconds(t->limit) ? 1 : 0;
}

// Reads interrupted by a signal are retried. A real error sets readFailed and returns
// CURL_READFUNC_ABORT, so the abort can be traced to the local file, and a read of 0 at end of
// file tells libcurl the upload is complete.
std::size_t readTransferBlock(char* buffer, std::size_t size, std::size_t count, void* transfer) {
    auto* t = static_cast<Transfer*>(transfer);
    ssize_t n;
    do
        n = ::read(t->fd, buffer, size * count);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        t->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<std::size_t>(n);
}

} // namespace xmlstore
