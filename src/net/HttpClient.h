#pragma once
// HTTP/1.0 GET client that lives on the user-interface thread.
//
// Get() starts a request and keeps dispatching the thread's events until the client is
// ready again, so every handler of the request (and any other event of the program) runs
// nested inside the caller of Get(). Outcomes of the request itself are reported through
// the response fields and OnRequestDone; only a Get() on a busy client throws.
//
// Every request is "GET <path> HTTP/1.0" with the fields Accept, User-Agent and Host, then
// Authorization for credentials in the address and Range when one is set.
//
// Addresses whose scheme is "https" are fetched over TLS (port 443 unless given); every
// other address is plain HTTP, whatever its scheme.
//
// A handler may throw. The client then stops reading, closes the connection and ends the
// request as for a close (OnDocEnd when a chunk was delivered, ready, OnRequestDone once)
// with ErrorCode sockConnectionAborted, and Get() rethrows the first exception after that
// clean end: an exception never travels through Qt's event loop.
//
// Every limit below bounds what a server can make the client hold or wait for, so that no
// response can grow memory without bound or keep Get() from returning.
//
// A request that gives no complete response ends with a non-zero ErrorCode, and ReasonPhrase
// then says why in words (the status line's phrase gives way to it): a socket error, a
// response cut short (a header or a body shorter than announced, a chunked body without its
// last chunk), a body over MaxBodyBytes, a broken header, too many relocations. An HTTP error
// status is a complete response: ErrorCode stays 0.

#include "net/AsyncSocket.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QIODevice;

class EHttpException : public std::runtime_error {
public:
    EHttpException(const QString& message, int code)
        : std::runtime_error(message.toStdString()), Code(code) {}
    int Code;
};

// The kind of request OnRequestDone reports; the client sends only GET.
enum THttpRequest { httpGET = 1 };

// httpReady once a request has ended (OnRequestDone may still be queued), httpBusy before.
enum THttpState { httpReady, httpBusy };

// Errors of the response itself, reported beside the socket errors (TSocketError).
enum THttpError : int {
    httpBrokenResponse = 20001,     // a header that cannot be read, or one cut short
    httpTooManyRelocations = 20002, // kMaxRelocations followed without reaching a document
    httpBodyTooLarge = 20003,       // the body is longer than MaxBodyBytes
    httpBodyIncomplete = 20004,     // the connection closed before the whole body came
};

// The parts of an address as the client reads it (no decoding of any kind).
struct THttpAddress {
    QString Scheme;
    QString User;
    QString Password;
    QString Host;
    QString Port;
    QString Path;
};
THttpAddress splitHttpAddress(const QString& address);

class THttpClient;
using TNotifyEvent = std::function<void(THttpClient* Sender)>;
using TDocDataEvent = std::function<void(THttpClient* Sender, const char* Buffer, int Len)>;
using THttpRequestDone =
    std::function<void(THttpClient* Sender, THttpRequest RqType, quint16 Error)>;

class THttpClient : public QObject {
    Q_OBJECT
public:
    // The receive buffer: a header line must fit in it; a body chunk is at most this long.
    static constexpr int kMaxLineBytes = 8192;
    // A header beyond these (line ends included) is a broken response.
    static constexpr int kMaxHeaderBytes = 64 * 1024;
    static constexpr int kMaxHeaderLines = 1000;
    // Relocations followed for one request; a loop of them would never end otherwise.
    static constexpr int kMaxRelocations = 20;
    // Default of MaxBodyBytes: the most of one body a reader holding it whole in memory (a
    // page to capture) is given. Far above any real page, far below what would exhaust the
    // machine when a server sends a body without end.
    static constexpr qint64 kMaxBodyBytes = 32 * 1024 * 1024;
    // A chunk-size line of a chunked body, extensions included; real ones are a few bytes.
    static constexpr int kMaxChunkLineBytes = 1024;
    // Defaults of TimeoutMs and TotalTimeoutMs.
    static constexpr int kMaxStallMs = 30 * 1000;
    static constexpr int kMaxRequestMs = 5 * 60 * 1000;

    explicit THttpClient(QObject* parent = nullptr);
    ~THttpClient() override;

    // Configuration.
    // Sent as "Range: bytes=Begin-End" when either is set; a Content-Range field of the
    // response sets both to the range it holds.
    QString ContentRangeBegin;
    QString ContentRangeEnd;
    // Name resolution, connecting and receiving each give up after this long without
    // progress, so that no request waits forever.
    int TimeoutMs = kMaxStallMs;
    // A request that has not ended after this long ends as timed out, so that a server
    // trickling bytes cannot hold an unattended run for ever. 0: no bound.
    int TotalTimeoutMs = kMaxRequestMs;
    // A body longer than this (announced, or counted as it comes) ends the request as
    // httpBodyTooLarge; what was delivered before stays delivered, nothing more follows.
    qint64 MaxBodyBytes = kMaxBodyBytes;
    // When set, a request ends as soon as the header of its final response (after any
    // relocation) has been read: the connection is closed, no body is read and no document
    // event is raised; the header fields (ContentType, ContentLength, StatusCode) hold.
    bool HeaderOnly = false;

    // Per request.
    QString URL; // credentials, if any, go in it: "http://user:password@host/path"
    QIODevice* ReceiveStream = nullptr; // not owned; every body chunk is written to it

    // Events.
    TNotifyEvent OnDocBegin;
    TDocDataEvent OnDocData;
    TNotifyEvent OnDocEnd;
    THttpRequestDone OnRequestDone;
    // After each header line has been taken into the response fields.
    TNotifyEvent OnHeaderData;
    // Once per header that began: at its blank line, at a page sent without one, or at the
    // close that cut it short.
    TNotifyEvent OnHeaderEnd;
    // Before a relocation is followed; Location() holds the address it goes to.
    TNotifyEvent OnLocationChange;

    // Fetches URL and returns once the client is ready again and OnRequestDone has run.
    // Throws EHttpException "HTTP component is busy" (code 1) while a request is in
    // progress, and rethrows what a handler of this request threw.
    void Get();
    // Ends the request in progress without an error: the connection is closed, nothing more
    // of the response is read or delivered, and the request ends as for a close (OnDocEnd
    // when a chunk was delivered, ready, OnRequestDone once). Meant for the handlers of the
    // response (OnHeaderData, OnHeaderEnd, OnDocBegin, OnDocData) and for anything else that
    // runs while Get() waits; does nothing when no request is in progress.
    void Abort();

    // Response fields; they keep their values after the request until the next one.
    THttpState State() const;
    int StatusCode() const { return statusCode_; }
    const QString& ReasonPhrase() const { return reasonPhrase_; }
    qint64 ContentLength() const { return contentLength_; }
    const QString& ContentType() const { return contentType_; }
    const QString& Location() const { return location_; }
    const QString& AcceptRanges() const { return acceptRanges_; }
    const QStringList& RcvdHeader() const { return rcvdHeader_; }
    quint16 ErrorCode() const { return errorCode_; }
    qint64 RcvdCount() const { return rcvdCount_; }

private:
    struct Target {
        QString host; // to connect to
        QString port;
        QString hostHeader;
        QString path;
        QString user;
        QString password;
        bool tls = false;
    };

    // Where the request stands. A request goes down this list from Connecting and back to
    // Idle, skipping what it does not need; each relocation goes back to Connecting.
    enum class Phase {
        Idle,       // no request in progress: Get() may start one
        Connecting, // the host's name is looked up, then connected to
        Requested,  // the request is sent; nothing of the response has come
        Header,     // header lines are read; their end is still to be announced
        Body,       // the header has ended; what follows it is the body
        Closed,     // this connection's close is taken; a relocation's next one may follow
        Ending,     // the request is over: its last document event runs
        Readying,   // ready is queued, OnRequestDone after it
        Reporting,  // ready, with OnRequestDone still queued
    };
    // Whether the connection's bytes are still wanted. Reading stops in any phase up to
    // Body, and the close then owes what that phase left (a header's end, the last line of
    // a page sent without a header), so this stands beside the phase.
    enum class Intake {
        Reading,
        Unwanted, // the rest is not wanted (whole, relocating, refused, broken, timed out)
        Aborted,  // Abort() or a failed handler: nothing more is delivered or followed
    };
    // How the end of the body is known.
    enum class Framing {
        Plain,      // at the announced Content-Length, else at the close
        Chunked,    // at the last chunk
        Headerless, // a page sent without a header: at the close
    };
    // Which part of a chunked body comes next.
    enum class ChunkPart { Size, Data, DataEnd, Done };

    // No request in progress, or its end has begun: late reports and Abort() do nothing.
    bool requestOver() const { return phase_ == Phase::Idle || phase_ >= Phase::Ending; }
    // The way to ready has started.
    bool readyPosted() const { return phase_ == Phase::Idle || phase_ >= Phase::Readying; }
    // fail() has recorded this request's failure.
    bool failed() const { return errorCode_ != 0; }

    // Runs one step that Qt's event loop (or Get) called; a handler's exception is kept for
    // Get() and ends the request.
    void guard(const std::function<void()>& step);
    void handlerFailed(std::exception_ptr failure);

    void startRequest();
    void startConnection();
    void retireSocket();
    void closeConnection();
    void armTimeout();
    void onTimeout();
    void onTotalTimeout();
    void timedOut();

    void dnsLookupDone(int error);
    void sessionConnected(int error);
    void sendRequest();
    void dataAvailable();
    void takeData();
    void sessionClosed(int error);

    // One line of the header, its line end cut off.
    void headerLine(const QByteArray& line);
    void headerField(const QByteArray& line);
    void readStatusLine(const QString& line);
    void readLocation(const QString& value);
    void readContentLength(const QString& value);
    void readContentType(const QString& value);
    void readContentRange(const QString& value);
    void readTransferEncoding(const QString& value);
    void readAcceptRanges(const QString& value);
    // The blank line that ends the header.
    void endOfHeader();
    // A page sent without a header: its first line is the first of the body.
    void startHeaderlessBody(const QByteArray& firstLine);
    // The header has ended: OnHeaderEnd, and what follows is the body.
    void endHeader();
    // Ends the header and, for HeaderOnly, the request.
    void enterBody();

    // Delivers what the buffer holds of the body.
    void deliverBuffer();
    // Hands body bytes on up to the announced length, and ends the body there.
    void deliverBody(const char* data, int len);
    // Decodes a piece of a chunked body and hands its data on.
    void deliverChunked(const char* data, int len);
    void bodyChunk(const char* data, int len);
    // Whether the body may grow by len more bytes; ends the request as too large if not.
    bool bodyHasRoom(qint64 len);
    // The body has all its bytes: nothing more is read.
    void bodyComplete();

    // Returns false when the relocation limit stops it.
    bool relocate();
    void stopReading();
    void brokenResponse(const QString& reason);
    // Records why the request failed; the first failure of a request is the one reported.
    void fail(int error, const QString& reason);
    // After the server's close in the given phase: a header or body it cut short fails the
    // request.
    void checkComplete(Phase at);
    // The end of the request: the last document event and the way to ready, once. With
    // restOfBody, what the buffer holds of the body is delivered first.
    void finishRequest(bool restOfBody = false);
    void becomeReady();

    Phase phase_ = Phase::Idle;
    Intake intake_ = Intake::Reading;
    Framing framing_ = Framing::Plain;
    Target target_;
    std::optional<Target> next_; // where the response's Location field relocates to
    int statusCode_ = 0;
    QString reasonPhrase_;
    qint64 contentLength_ = -1;
    QString contentType_;
    QString location_;
    QString acceptRanges_;
    QStringList rcvdHeader_;
    quint16 errorCode_ = 0;
    qint64 rcvdCount_ = 0;
    int chunkCount_ = 0;
    int relocations_ = 0;
    int headerBytes_ = 0;

    ChunkPart chunkPart_ = ChunkPart::Size;
    qint64 chunkLeft_ = 0; // of the current chunk's data
    QByteArray chunkLine_;

    char buffer_[kMaxLineBytes + 1];
    int bufferLen_ = 0;
    bool inData_ = false;              // a nested event loop must not re-enter the receive buffer
    bool readDeferred_ = false;        // data reported while inData_, to be read afterwards
    std::optional<int> closeDeferred_; // likewise for the end of the connection
    std::exception_ptr failure_;       // the first exception of a handler, for Get()

    std::unique_ptr<TAsyncSocket> socket_;
    std::vector<std::unique_ptr<TAsyncSocket>> retired_;
    QTimer timeout_;
    QTimer totalTimeout_;
};
