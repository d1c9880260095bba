#pragma once
// The file a download of a published feed is stored in: named after the last
// part of its URL, in the program directory, and never one of the program's
// own files there; and what a finished request tells about the download.

#include <QString>

// The characters after the last "/" of url; the whole url when it has no "/"
// or nothing follows its last "/". Nothing is decoded or removed (a query
// stays in the name).
QString URLFileName(const QString& url);

// Whether name is a file the program keeps in its directory ("quillo.ini",
// "ftpsites.txt"), ignoring case.
bool isProgramFileName(const QString& name);

// programDir + URLFileName(url), the file the download is written to. Throws
// std::runtime_error "Cannot create file <that path>" when the name is one of
// the program's own files or does not name a file in programDir ("", ".",
// "..", or a name holding "/").
QString downloadFilePath(const QString& programDir, const QString& url);

// The largest feed a download stores. A feed is loaded whole and written
// again at every save, so one this large is no longer a feed anybody edits;
// and a server that sends without end must not fill the disk.
inline constexpr qint64 kMaxFeedBytes = 64 * 1024 * 1024;

// The fields of the download's HTTP client once its request is over.
struct TDownloadResponse {
    // The error the request ended with (THttpClient::ErrorCode), 0 for none.
    quint16 Error = 0;
    int StatusCode = 0;
    // After an error, the client's words for it; else the status line's.
    QString ReasonPhrase;
    bool BodyReceived = false;
};

// Why the request gave no document to check, or empty when it gave one: the
// request failed (a socket error, a response cut short or too large), a
// status other than 2xx (0 is a response without a header, whose body is
// checked like any other), or no body at all. The reason has no full stop of
// its own.
QString downloadFailure(const TDownloadResponse& response);
