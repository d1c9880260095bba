#pragma once
// Every message text the transfers report, each once. The fetch and FTP
// lines are the engine's (they reach its error list); the store lines say in
// one line what kept a file from a server; the exchange lines what became of
// a request around a publication. fill() puts the arguments of a text in
// place.

#include <initializer_list>
#include <string>
#include <string_view>

namespace remotemsg {

// Sources and the FTP store.
inline constexpr std::string_view kHttpNotAvailable = "Http data not available";
inline constexpr std::string_view kNoInternetLibrary = "Cannot open WININET, Microsoft IE required";
inline constexpr std::string_view kNoInternet = "Unable to open Internet";
inline constexpr std::string_view kNoConnection = "Unable to make Internet connection";
inline constexpr std::string_view kNoHttpRequest = "Unable to open http request";
inline constexpr std::string_view kHttpRequestNotSent = "Unable to send http request";
inline constexpr std::string_view kInvalidFtpLocation = "Invalid ftp location";
inline constexpr std::string_view kInvalidFtpDirectory = "Invalid ftp directory";
inline constexpr std::string_view kNoFtpFile = "Unable to open ftp file";
inline constexpr std::string_view kFtpSaveFailed = "Could not save file via ftp to %s";

// Stores (FTP, SFTP, FTPS, WebDAV): the one line that says what failed.
inline constexpr std::string_view kStoreBadLocation =
    "Unknown publishing address %s: write it as server/directory, ftps://server/directory or "
    "sftp://server/directory";
inline constexpr std::string_view kStoreNoConnection = "Could not connect to %s";
inline constexpr std::string_view kStoreNoAnswer = "No answer from %s for %s seconds";
inline constexpr std::string_view kStoreHostKeyUnknown = "Host key of %s is not known: %s";
inline constexpr std::string_view kStoreHostKeyNotTrusted = "Host key of %s not trusted: %s";
inline constexpr std::string_view kStoreHostKeyChanged =
    "Host key of %s refused: %s differs from the key known for it in %s";
inline constexpr std::string_view kStoreHostKeyRevoked =
    "Host key of %s refused: %s is marked revoked in %s";
inline constexpr std::string_view kStoreCertificate = "Certificate of %s could not be verified";
inline constexpr std::string_view kStoreNoTls = "%s does not offer TLS";
inline constexpr std::string_view kStoreTlsFailed = "TLS connection to %s failed";
inline constexpr std::string_view kStoreLogin = "Login to %s refused";
inline constexpr std::string_view kStoreDirectory = "Directory %s not found on %s";
inline constexpr std::string_view kStoreUpload = "Upload to %s failed";
inline constexpr std::string_view kStoreStalled =
    "Upload to %s stopped: no progress for %s seconds";
inline constexpr std::string_view kStoreRename = "Could not rename the upload to %s";

// Exchanges around a publication (fetching it back, a WebSub ping).
inline constexpr std::string_view kWebNotAnAddress = "Not a web address: %s";
inline constexpr std::string_view kWebNoLibrary = "The internet client library could not be loaded";
inline constexpr std::string_view kWebTooLarge = "%s is larger than %s bytes";
inline constexpr std::string_view kWebStalled = "%s made no progress for %s seconds";
inline constexpr std::string_view kWebNoConnection = "Cannot connect to %s";
inline constexpr std::string_view kWebCertificate = "The certificate of %s could not be verified";
inline constexpr std::string_view kWebFailed = "%s could not be reached (libcurl error %s)";
inline constexpr std::string_view kWebStatus = "%s answered with status %s";

// text with each "%s" in turn replaced by the next of args.
inline std::string fill(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next != args.end()) {
            out += *next++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace remotemsg
