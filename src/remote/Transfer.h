#pragma once
// The one way remote/ runs a libcurl transfer: the watch that gives it up once
// nothing has moved for its limit, the certificate trust of every TLS peer,
// the setup every http(s) request shares, and the temporary files sources and
// uploads pass through.

#include "remote/Remote.h"

#include <chrono>
#include <cstddef>
#include <curl/curl.h>
#include <string>
#include <string_view>

namespace remote {

// One transfer's side of a conversation with a server: the local file read
// into an upload, and when anything last moved (a byte either way, or a line
// of the conversation, which the stores note themselves).
struct Transfer {
    using Clock = std::chrono::steady_clock;
    int fd = -1; // the file being uploaded, or -1
    bool readFailed = false;
    long limit = FtpNoProgressLimitSeconds; // seconds without progress before it is given up
    curl_off_t lastUp = -1;
    curl_off_t lastDown = -1;
    Clock::time_point lastProgress = Clock::now();
};

// Sets a handle up to give its transfer up once nothing has moved for the
// transfer's limit (the connection, a byte either way, a line answered). With
// follow, every line of the conversation is passed, unprinted, to it with
// conversation.
void watchTransfer(CURL* handle, Transfer& transfer, curl_debug_callback follow = nullptr,
                   void* conversation = nullptr);

// libcurl's read callback over a Transfer: the next block of its file.
std::size_t readTransferBlock(char* buffer, std::size_t size, std::size_t count, void* transfer);

// Sets a handle up to verify its TLS peer by the certificate trust rule
// (remote/CertificateTrust.h).
void trustCertificates(CURL* handle);

// The setup every http(s) request shares: the address, the protocols, the
// certificate check, the user agent "Quillo" and the watch over transfer.
void prepareWebRequest(CURL* handle, const std::string& url, Transfer& transfer);

// A new file "QuilloXML..." in the temporary directory, open for writing in
// fd; its path, or an empty text (and fd -1) when none could be made.
std::string makeTemporaryFile(int& fd);

// Writes all of bytes to fd; false on a write error.
bool writeAll(int fd, std::string_view bytes);

} // namespace remote
