#pragma once
// Every text the HTTP client and its socket layer hand to a caller, each written once.
// Reason phrases and exception messages are built from these entries only, so that a
// caller comparing or showing them sees one wording everywhere.

#include <QString>

#include <array>

namespace netmsg {

// Raised by Get() on a client that is still busy (exception code 1).
inline constexpr const char* kBusy = "HTTP component is busy";

// Reason phrases of requests that ended without a complete response.
inline constexpr const char* kCantResolve = "can't resolve hostname to IP address";
inline constexpr const char* kCantConnect = "can't connect: ";
inline constexpr const char* kTimedOut = "timed out";
inline constexpr const char* kLineTooLong = "HTTP line too long";
inline constexpr const char* kHeaderTooLarge = "HTTP header too large";
inline constexpr const char* kBadStatus = "HTTP status code is not a number";
inline constexpr const char* kBadContentLength = "Content-Length is not a number";
inline constexpr const char* kTooManyRelocations = "too many relocations";
inline constexpr const char* kNoTls = "TLS is not available on this system";
inline constexpr const char* kHeaderIncomplete =
    "the connection closed before the response header was complete";
inline constexpr const char* kBodyIncomplete = "the connection closed before the page was complete";
inline constexpr const char* kBadChunkSize = "HTTP chunk size is not a number";

// The reason of a body over the client's limit: "the document is larger than 32 MiB".
inline QString bodyTooLarge(qint64 limit) {
    constexpr qint64 mebibyte = 1024 * 1024;
    const QString size = limit % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(limit / mebibyte)
                                               : QStringLiteral("%1 bytes").arg(limit);
    return QStringLiteral("the document is larger than %1").arg(size);
}

// Descriptions of the socket error numbers (TSocketError) and of the client's own (THttpError).
struct SocketErrorText {
    int error;
    const char* text;
};
inline constexpr std::array kSocketErrors{
    SocketErrorText{0, "No error"},
    SocketErrorText{10013, "Permission denied"},
    SocketErrorText{10022, "Invalid argument"},
    SocketErrorText{10048, "Address already in use"},
    SocketErrorText{10049, "Cannot assign requested address"},
    SocketErrorText{10051, "Network is unreachable"},
    SocketErrorText{10053, "Software caused connection abort"},
    SocketErrorText{10054, "Connection reset by peer"},
    SocketErrorText{10055, "No buffer space available"},
    SocketErrorText{10060, "Connection timed out"},
    SocketErrorText{10061, "Connection refused"},
    SocketErrorText{11001, "Host not found"},
    SocketErrorText{12037, "The server's certificate has expired or is not yet valid"},
    SocketErrorText{12038, "The server's certificate is for another host name"},
    SocketErrorText{12045, "The server's certificate is not from a trusted authority"},
    SocketErrorText{12157, "The secure channel could not be established"},
    SocketErrorText{20001, "Broken HTTP response"},
    SocketErrorText{20002, "Too many relocations"},
    SocketErrorText{20003, "Document too large"},
    SocketErrorText{20004, "Document incomplete"},
};
inline constexpr const char* kUnknownSocketError = "Socket error";

} // namespace netmsg
