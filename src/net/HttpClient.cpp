#include "net/HttpClient.h"
#include "net/NetMessages.h"

#include <QCoreApplication>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

// The fixed fields of every request.
constexpr char kAccept[] = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
constexpr char kUserAgent[] = "Mozilla/3.0 (compatible)";
// The system picks the local address of every connection.
constexpr char kAnyLocalAddress[] = "0.0.0.0";

// Text that fits in 8 bits goes out as those bytes, as the pages and headers we read come
// in; anything wider is sent as UTF-8 rather than mangled.
QByteArray toWire(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return text.toUtf8();
    return text.toLatin1();
}

bool isSchemeChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' ||
           c == u'.';
}

// A request target always starts with "/", also when the address held only a query.
QString requestPath(const QString& path) {
    if (path.isEmpty())
        return QStringLiteral("/");
    if (path.startsWith(u'?'))
        return u'/' + path;
    return path;
}

QString msg(const char* text) {
    return QLatin1String(text);
}

bool sameHost(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

THttpAddress splitHttpAddress(const QString& address) {
    THttpAddress parts;
    QString rest;
    const qsizetype separator = address.indexOf(QLatin1String("://"));
    bool hasScheme = separator >= 0;
    for (qsizetype i = 0; hasScheme && i < separator; ++i)
        hasScheme = isSchemeChar(address[i]);
    if (hasScheme) {
        parts.Scheme = address.left(separator);
        rest = address.mid(separator + 3);
    } else if (address.startsWith(u'/') && !address.startsWith(QLatin1String("//"))) {
        parts.Path = address;
        return parts;
    } else if (address.left(5).compare(QLatin1String("http:"), Qt::CaseInsensitive) == 0) {
        return parts;
    } else {
        rest = address;
    }

    qsizetype end = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'/' || rest[i] == u'?') {
            end = i;
            break;
        }
    }
    const QString authority = rest.left(end);
    parts.Path = rest.mid(end);

    const qsizetype at = authority.lastIndexOf(u'@');
    const qsizetype colon = authority.lastIndexOf(u':');
    const qsizetype hostStart = at + 1;
    if (colon > at) {
        parts.Port = authority.mid(colon + 1);
        parts.Host = authority.mid(hostStart, colon - hostStart);
    } else {
        parts.Host = authority.mid(hostStart);
    }
    if (at >= 0) {
        const QString userPart = authority.left(at);
        const qsizetype passwordColon = userPart.indexOf(u':');
        if (passwordColon >= 0) {
            parts.User = userPart.left(passwordColon);
            parts.Password = userPart.mid(passwordColon + 1);
        } else {
            parts.User = userPart;
        }
    }
    return parts;
}

THttpClient::THttpClient(QObject* parent) : QObject(parent) {
    buffer_[0] = 0;
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] { guard([this] { onTimeout(); }); });
    totalTimeout_.setSingleShot(true);
    connect(&totalTimeout_, &QTimer::timeout, this,
            [this] { guard([this] { onTotalTimeout(); }); });
}

THttpClient::~THttpClient() {
    timeout_.stop();
    totalTimeout_.stop();
    if (socket_)
        socket_->abort();
}

THttpState THttpClient::State() const {
    return phase_ == Phase::Idle || phase_ == Phase::Reporting ? httpReady : httpBusy;
}

void THttpClient::Get() {
    if (phase_ != Phase::Idle)
        throw EHttpException(msg(netmsg::kBusy), 1);
    failure_ = nullptr;
    guard([this] { startRequest(); });
    while (phase_ != Phase::Idle)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void THttpClient::Abort() {
    if (requestOver() || intake_ == Intake::Aborted)
        return;
    intake_ = Intake::Aborted;
    next_.reset();
    retireSocket();
    // Inside the receive path the end waits until the data in hand has been let go of;
    // anywhere else it comes from the event loop, after the caller has returned.
    if (inData_) {
        closeDeferred_ = 0;
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            guard([this] {
                timeout_.stop();
                finishRequest();
            });
        },
        Qt::QueuedConnection);
}

void THttpClient::guard(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        handlerFailed(std::current_exception());
    }
}

void THttpClient::handlerFailed(std::exception_ptr failure) {
    if (!failure_)
        failure_ = failure;
    if (readyPosted())
        return;
    fail(sockConnectionAborted, TAsyncSocket::errorDescription(sockConnectionAborted));
    intake_ = Intake::Aborted;
    next_.reset();
    closeDeferred_.reset();
    timeout_.stop();
    retireSocket();
    try {
        finishRequest();
    } catch (...) {
        // A second failure (OnDocEnd, say) adds nothing to the first.
    }
    becomeReady();
}

void THttpClient::startRequest() {
    phase_ = Phase::Connecting;
    intake_ = Intake::Reading;
    statusCode_ = 0;
    contentLength_ = -1;
    contentType_.clear();
    acceptRanges_.clear();
    rcvdHeader_.clear();
    errorCode_ = 0;
    reasonPhrase_.clear();
    rcvdCount_ = 0;
    chunkCount_ = 0;
    relocations_ = 0;
    location_ = URL;
    if (TotalTimeoutMs > 0)
        totalTimeout_.start(TotalTimeoutMs);

    const THttpAddress parts = splitHttpAddress(URL);
    target_.tls = parts.Scheme == QLatin1String("https");
    target_.host = parts.Host;
    target_.hostHeader = parts.Host;
    target_.port = !parts.Port.isEmpty() ? parts.Port
                   : target_.tls         ? QStringLiteral("443")
                                         : QStringLiteral("80");
    target_.path = requestPath(parts.Path);
    target_.user = parts.User;
    target_.password = parts.Password;
    startConnection();
}

void THttpClient::startConnection() {
    // An Abort() or a failure may come between a relocation and its new connection.
    if (requestOver() || intake_ == Intake::Aborted)
        return;
    retired_.clear();
    phase_ = Phase::Connecting;
    intake_ = Intake::Reading;
    readDeferred_ = false;
    closeDeferred_.reset();
    bufferLen_ = 0;
    buffer_[0] = 0;
    headerBytes_ = 0;
    next_.reset();
    framing_ = Framing::Plain;
    chunkPart_ = ChunkPart::Size;
    chunkLeft_ = 0;
    chunkLine_.clear();

    if (target_.tls)
        socket_ = std::make_unique<TSslAsyncSocket>(target_.host);
    else
        socket_ = std::make_unique<TAsyncSocket>();
    socket_->OnDnsLookupDone = [this](int error) { guard([=, this] { dnsLookupDone(error); }); };
    socket_->OnSessionConnected = [this](int error) {
        guard([=, this] { sessionConnected(error); });
    };
    socket_->OnDataAvailable = [this] { guard([this] { dataAvailable(); }); };
    socket_->OnSessionClosed = [this](int error) { guard([=, this] { sessionClosed(error); }); };
    armTimeout();
    socket_->dnsLookup(target_.host);
}

void THttpClient::retireSocket() {
    // The socket may be the one whose notification is running, so it lives on until the
    // next connection starts.
    if (!socket_)
        return;
    socket_->abort();
    retired_.push_back(std::move(socket_));
}

void THttpClient::closeConnection() {
    // A handler's nested event loop may have timed the request out already.
    if (socket_)
        socket_->close();
}

void THttpClient::armTimeout() {
    if (TimeoutMs > 0)
        timeout_.start(TimeoutMs);
}

void THttpClient::onTimeout() {
    if (requestOver() || phase_ == Phase::Closed)
        return;
    // A handler of ours holding the data (a message box, say) is no stall of the server.
    if (inData_) {
        armTimeout();
        return;
    }
    timedOut();
}

void THttpClient::onTotalTimeout() {
    if (requestOver())
        return;
    timedOut();
}

void THttpClient::timedOut() {
    retireSocket();
    if (!failed())
        statusCode_ = 404;
    fail(sockTimedOut, msg(netmsg::kTimedOut));
    next_.reset();
    stopReading();
    if (phase_ == Phase::Closed) {
        // Between a relocation and its new connection: nothing is left to close.
        finishRequest();
        return;
    }
    sessionClosed(sockTimedOut);
}

void THttpClient::dnsLookupDone(int error) {
    if (error != 0) {
        statusCode_ = 404;
        fail(error, msg(netmsg::kCantResolve));
        retireSocket();
        sessionClosed(error);
        return;
    }
    armTimeout();
    const int refused =
        socket_->connectTo(socket_->dnsResult(), target_.port, QLatin1String(kAnyLocalAddress));
    if (refused != 0) {
        statusCode_ = 404;
        fail(refused, socket_->tlsFailure().isEmpty()
                          ? msg(netmsg::kCantConnect) + TAsyncSocket::errorDescription(refused)
                          : msg(netmsg::kCantConnect) + socket_->tlsFailure());
        retireSocket();
        sessionClosed(refused);
    }
}

void THttpClient::sessionConnected(int error) {
    if (error != 0) {
        statusCode_ = 404;
        fail(error, socket_ && !socket_->tlsFailure().isEmpty()
                        ? msg(netmsg::kCantConnect) + socket_->tlsFailure()
                        : TAsyncSocket::errorDescription(error));
        retireSocket();
        sessionClosed(error);
        return;
    }
    phase_ = Phase::Requested;
    armTimeout();
    sendRequest();
}

void THttpClient::sendRequest() {
    QStringList lines{QStringLiteral("GET ") + target_.path + QStringLiteral(" HTTP/1.0"),
                      QStringLiteral("Accept: ") + QLatin1String(kAccept),
                      QStringLiteral("User-Agent: ") + QLatin1String(kUserAgent),
                      QStringLiteral("Host: ") + target_.hostHeader};
    if (!target_.user.isEmpty())
        lines << QStringLiteral("Authorization: Basic ") +
                     QString::fromLatin1(toWire(target_.user + u':' + target_.password).toBase64());
    if (!ContentRangeBegin.isEmpty() || !ContentRangeEnd.isEmpty())
        lines << QStringLiteral("Range: bytes=") + ContentRangeBegin + u'-' + ContentRangeEnd;
    QByteArray request;
    for (const QString& line : lines) {
        request += toWire(line);
        request += "\r\n";
    }
    request += "\r\n";
    socket_->send(request);
}

void THttpClient::dataAvailable() {
    if (requestOver() || phase_ == Phase::Closed)
        return;
    // A handler that runs a nested event loop must not see this buffer change under it.
    if (inData_) {
        readDeferred_ = true;
        return;
    }
    {
        struct Holding {
            bool& flag;
            explicit Holding(bool& f) : flag(f) { flag = true; }
            ~Holding() { flag = false; }
        } holding(inData_);
        takeData();
    }
    if (closeDeferred_) {
        const int error = *closeDeferred_;
        closeDeferred_.reset();
        sessionClosed(error);
    } else if (readDeferred_ && socket_) {
        socket_->resumeReading();
    }
    readDeferred_ = false;
}

void THttpClient::takeData() {
    armTimeout();
    if (bufferLen_ >= kMaxLineBytes) {
        brokenResponse(msg(netmsg::kLineTooLong));
        return;
    }
    const qint64 n = socket_->receive(buffer_ + bufferLen_, kMaxLineBytes - bufferLen_);
    if (n <= 0)
        return;
    bufferLen_ += static_cast<int>(n);
    buffer_[bufferLen_] = 0;

    if (phase_ == Phase::Body) {
        deliverBuffer();
        return;
    }
    while (intake_ == Intake::Reading) {
        // A zero byte ends what is searched for a line end, as in the zero-terminated buffer.
        const int searched = static_cast<int>(::strnlen(buffer_, bufferLen_));
        const char* lf = static_cast<const char*>(std::memchr(buffer_, '\n', searched));
        if (!lf)
            break;
        const int lineLen = static_cast<int>(lf - buffer_);
        const int textLen = lineLen > 0 && buffer_[lineLen - 1] == '\r' ? lineLen - 1 : lineLen;
        const QByteArray line(buffer_, textLen);
        bufferLen_ -= lineLen + 1;
        std::memmove(buffer_, lf + 1, bufferLen_ + 1);
        // The rest of a header-less page's first read comes line by line.
        if (phase_ == Phase::Body) {
            deliverBody(line.constData(), static_cast<int>(line.size()));
            continue;
        }
        headerBytes_ += lineLen + 1;
        if (headerBytes_ > kMaxHeaderBytes) {
            brokenResponse(msg(netmsg::kHeaderTooLarge));
            return;
        }
        headerLine(line);
    }
}

void THttpClient::headerLine(const QByteArray& line) {
    phase_ = Phase::Header;
    if (line.left(6).toUpper() == "<HTML>")
        startHeaderlessBody(line);
    else if (line.isEmpty())
        endOfHeader();
    else
        headerField(line);
}

void THttpClient::headerField(const QByteArray& line) {
    if (rcvdHeader_.size() >= kMaxHeaderLines) {
        brokenResponse(msg(netmsg::kHeaderTooLarge));
        return;
    }
    const QString text = QString::fromLatin1(line);
    rcvdHeader_ << text;
    if (line.startsWith("HTTP/1.0") || line.startsWith("HTTP/1.1")) {
        readStatusLine(text);
    } else if (const qsizetype colon = text.indexOf(u':'); colon >= 0) {
        using Reader = void (THttpClient::*)(const QString& value);
        static constexpr struct {
            QLatin1StringView name;
            Reader read;
        } kReaders[] = {
            {QLatin1StringView("location"), &THttpClient::readLocation},
            {QLatin1StringView("content-length"), &THttpClient::readContentLength},
            {QLatin1StringView("content-type"), &THttpClient::readContentType},
            {QLatin1StringView("content-range"), &THttpClient::readContentRange},
            {QLatin1StringView("transfer-encoding"), &THttpClient::readTransferEncoding},
            {QLatin1StringView("accept-ranges"), &THttpClient::readAcceptRanges},
        };
        const QString name = text.left(colon).toLower();
        qsizetype start = colon + 1;
        while (start < text.size() && text[start] == u' ')
            ++start;
        for (const auto& reader : kReaders)
            if (name == reader.name)
                (this->*reader.read)(text.mid(start));
    }
    // A line that could not be read has ended the request.
    if (intake_ == Intake::Reading && OnHeaderData)
        OnHeaderData(this);
}

// "HTTP/1.1 200 OK": the status code and the reason phrase.
void THttpClient::readStatusLine(const QString& line) {
    bool ok = false;
    const int status = line.mid(9, 3).trimmed().toInt(&ok);
    if (!ok) {
        brokenResponse(msg(netmsg::kBadStatus));
        return;
    }
    statusCode_ = status;
    reasonPhrase_ = line.mid(13);
}

// An absolute address, a path on this server or one relative to the requested path.
void THttpClient::readLocation(const QString& value) {
    Target next = target_;
    auto origin = [&next] {
        const QString scheme = next.tls ? QStringLiteral("https://") : QStringLiteral("http://");
        const QString defaultPort = next.tls ? QStringLiteral("443") : QStringLiteral("80");
        const QString port = next.port == defaultPort ? QString() : u':' + next.port;
        return scheme + next.hostHeader + port;
    };
    const bool toHttps = value.startsWith(QLatin1String("https://"));
    if (value.startsWith(u'/')) {
        next.path = value;
        location_ = origin() + next.path;
    } else if (toHttps || value.startsWith(QLatin1String("http://"))) {
        const THttpAddress parts = splitHttpAddress(value);
        next.tls = toHttps;
        next.host = parts.Host;
        next.port = !parts.Port.isEmpty() ? parts.Port
                    : toHttps             ? QStringLiteral("443")
                                          : QStringLiteral("80");
        // Credentials go only to the host they were given for.
        if (!sameHost(next.host, target_.host)) {
            next.user.clear();
            next.password.clear();
        }
        if (!parts.User.isEmpty() && !parts.Password.isEmpty()) {
            next.user = parts.User;
            next.password = parts.Password;
        }
        if (!parts.Host.isEmpty())
            next.hostHeader = parts.Host;
        next.path = requestPath(parts.Path);
        location_ = value;
    } else {
        const QString current = target_.path.left(target_.path.indexOf(u'?'));
        const qsizetype cut = std::max(current.lastIndexOf(u'/'), current.lastIndexOf(u':'));
        next.path = (cut >= 0 ? current.left(cut + 1) : QStringLiteral("/")) + value;
        location_ = origin() + next.path;
    }
    next_ = next;
}

void THttpClient::readContentLength(const QString& value) {
    bool ok = false;
    const qint64 length = value.trimmed().toLongLong(&ok);
    if (!ok) {
        brokenResponse(msg(netmsg::kBadContentLength));
        return;
    }
    contentLength_ = length;
}

// Kept whole ("text/html; charset=utf-8"), in lower case.
void THttpClient::readContentType(const QString& value) {
    contentType_ = value.toLower();
}

// "bytes 0-499/1234": the range the body holds.
void THttpClient::readContentRange(const QString& value) {
    const qsizetype dash = value.indexOf(u'-');
    const qsizetype slash = value.indexOf(u'/');
    ContentRangeBegin = dash >= 6 ? value.mid(6, dash - 6) : QString();
    ContentRangeEnd = dash >= 0 && slash > dash ? value.mid(dash + 1, slash - dash - 1) : QString();
}

// Sent to HTTP/1.0 clients too by some servers; the body is then in chunks.
void THttpClient::readTransferEncoding(const QString& value) {
    framing_ = value.contains(QLatin1String("chunked"), Qt::CaseInsensitive) ? Framing::Chunked
                                                                             : Framing::Plain;
}

void THttpClient::readAcceptRanges(const QString& value) {
    acceptRanges_ = value;
}

void THttpClient::endOfHeader() {
    if (next_) {
        // Nothing of a relocating response is wanted beyond its header.
        endHeader();
        bufferLen_ = 0;
        buffer_[0] = 0;
        chunkCount_ = 0;
        stopReading();
        closeConnection();
        return;
    }
    // A chunked body has no length beforehand, whatever else the header says.
    if (framing_ == Framing::Chunked)
        contentLength_ = -1;
    if (contentLength_ == 0) {
        endHeader();
        stopReading();
        timeout_.stop();
        finishRequest();
        return;
    }
    enterBody();
    if (intake_ != Intake::Reading)
        return;
    // A body announced longer than the limit is refused before any of it is read; an error
    // page is cut to its first read below whatever it announces.
    if (statusCode_ < 400 && contentLength_ > 0 && !bodyHasRoom(contentLength_))
        return;
    deliverBuffer();
    if (statusCode_ >= 400 && intake_ == Intake::Reading) {
        // An error page is cut to what came with its header.
        stopReading();
        closeConnection();
    }
}

void THttpClient::startHeaderlessBody(const QByteArray& firstLine) {
    if (contentType_.isEmpty())
        contentType_ = QStringLiteral("text/html");
    framing_ = Framing::Headerless;
    enterBody();
    if (intake_ != Intake::Reading)
        return;
    deliverBody(firstLine.constData(), static_cast<int>(firstLine.size()));
}

void THttpClient::endHeader() {
    phase_ = Phase::Body;
    if (OnHeaderEnd)
        OnHeaderEnd(this);
}

void THttpClient::enterBody() {
    endHeader();
    if (HeaderOnly)
        Abort();
}

void THttpClient::deliverBuffer() {
    if (bufferLen_ > 0)
        deliverBody(buffer_, bufferLen_);
    bufferLen_ = 0;
    buffer_[0] = 0;
}

void THttpClient::deliverBody(const char* data, int len) {
    if (framing_ == Framing::Chunked) {
        deliverChunked(data, len);
        return;
    }
    // Bytes past the announced length are no part of this body.
    if (contentLength_ >= 0 && len > contentLength_ - rcvdCount_) {
        const int room = static_cast<int>(std::max<qint64>(contentLength_ - rcvdCount_, 0));
        if (room > 0 && bodyHasRoom(room)) {
            const QByteArray part(data, room);
            bodyChunk(part.constData(), room);
        }
    } else if (bodyHasRoom(len)) {
        bodyChunk(data, len);
    }
    // A server that keeps the connection open after the whole body (an HTTP/1.1 answer
    // to our HTTP/1.0 request) must not hold the request: the body has ended.
    if (contentLength_ >= 0 && rcvdCount_ >= contentLength_ && intake_ == Intake::Reading)
        bodyComplete();
}

namespace {

// The size of a chunk-size line ("1a2b", "1a2b;name=value", with blanks around): -1 when it
// is no hexadecimal number, or one too large to count.
qint64 chunkSize(const QByteArray& line) {
    const qsizetype semicolon = line.indexOf(';');
    const QByteArray digits = (semicolon >= 0 ? line.left(semicolon) : line).trimmed();
    // Fifteen hexadecimal digits cannot overflow a qint64.
    if (digits.isEmpty() || digits.size() > 15)
        return -1;
    qint64 size = 0;
    for (char c : digits) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return -1;
        size = size * 16 + digit;
    }
    return size;
}

} // namespace

void THttpClient::deliverChunked(const char* data, int len) {
    const char* p = data;
    const char* const end = data + len;
    while (p < end && intake_ == Intake::Reading) {
        if (chunkPart_ == ChunkPart::Data) {
            const int n = static_cast<int>(std::min<qint64>(chunkLeft_, end - p));
            // A copy, for the zero byte OnDocData's reader may look for after the data.
            const QByteArray part(p, n);
            p += n;
            chunkLeft_ -= n;
            if (chunkLeft_ == 0)
                chunkPart_ = ChunkPart::DataEnd;
            bodyChunk(part.constData(), n);
            continue;
        }
        // A chunk-size line, or the line end after a chunk's data.
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* stop = lf ? lf : end;
        chunkLine_.append(p, stop - p);
        p = lf ? lf + 1 : end;
        if (chunkLine_.size() > kMaxChunkLineBytes) {
            brokenResponse(msg(netmsg::kBadChunkSize));
            return;
        }
        if (!lf)
            return;
        const QByteArray line = std::exchange(chunkLine_, QByteArray());
        if (chunkPart_ == ChunkPart::DataEnd) {
            if (!line.trimmed().isEmpty()) {
                brokenResponse(msg(netmsg::kBadChunkSize));
                return;
            }
            chunkPart_ = ChunkPart::Size;
            continue;
        }
        const qint64 size = chunkSize(line);
        if (size < 0) {
            brokenResponse(msg(netmsg::kBadChunkSize));
            return;
        }
        if (size == 0) {
            // The last chunk; trailer fields that may follow are not wanted.
            chunkPart_ = ChunkPart::Done;
            bodyComplete();
            return;
        }
        if (!bodyHasRoom(size))
            return;
        chunkLeft_ = size;
        chunkPart_ = ChunkPart::Data;
    }
}

void THttpClient::bodyComplete() {
    stopReading();
    closeConnection();
}

bool THttpClient::bodyHasRoom(qint64 len) {
    if (len <= MaxBodyBytes - rcvdCount_)
        return true;
    fail(httpBodyTooLarge, netmsg::bodyTooLarge(MaxBodyBytes));
    stopReading();
    bufferLen_ = 0;
    buffer_[0] = 0;
    closeConnection();
    return false;
}

void THttpClient::bodyChunk(const char* data, int len) {
    if (chunkCount_ == 0 && OnDocBegin) {
        OnDocBegin(this);
        if (intake_ == Intake::Aborted)
            return;
    }
    ++chunkCount_;
    rcvdCount_ += len;
    if (ReceiveStream)
        ReceiveStream->write(data, len);
    if (OnDocData)
        OnDocData(this, data, len);
}

bool THttpClient::relocate() {
    const Target next = *std::exchange(next_, std::nullopt);
    if (relocations_ >= kMaxRelocations) {
        fail(httpTooManyRelocations, msg(netmsg::kTooManyRelocations));
        return false;
    }
    ++relocations_;
    // What went wrong with the relocating response is no failure of the next one.
    errorCode_ = 0;
    retireSocket();
    if (const qsizetype hash = location_.indexOf(u'#'); hash >= 0)
        location_.truncate(hash);
    if (OnLocationChange)
        OnLocationChange(this);
    rcvdHeader_.clear();
    chunkCount_ = 0;
    rcvdCount_ = 0;
    contentLength_ = -1;
    contentType_.clear();
    statusCode_ = 0;
    target_ = next;
    QMetaObject::invokeMethod(
        this, [this] { guard([this] { startConnection(); }); }, Qt::QueuedConnection);
    return true;
}

void THttpClient::stopReading() {
    if (intake_ == Intake::Reading)
        intake_ = Intake::Unwanted;
}

void THttpClient::brokenResponse(const QString& reason) {
    fail(httpBrokenResponse, reason);
    stopReading();
    bufferLen_ = 0;
    buffer_[0] = 0;
    closeConnection();
}

void THttpClient::sessionClosed(int error) {
    if (requestOver() || phase_ == Phase::Closed)
        return;
    if (inData_) {
        closeDeferred_ = error;
        return;
    }
    // Nothing is left to wait for on this connection, also while a handler below runs its
    // own event loop.
    const Phase at = std::exchange(phase_, Phase::Closed);
    timeout_.stop();
    if (error != 0)
        fail(error, TAsyncSocket::errorDescription(error));
    if (at == Phase::Header && OnHeaderEnd)
        OnHeaderEnd(this);
    if (next_ && relocate())
        return;
    checkComplete(at);
    finishRequest(at == Phase::Body);
}

void THttpClient::checkComplete(Phase at) {
    // A request this side ended (a whole body, an error page cut short, Abort) is no
    // concern here, nor one that has already failed.
    if (intake_ != Intake::Reading || failed())
        return;
    if (at == Phase::Requested || at == Phase::Header) {
        fail(httpBrokenResponse, msg(netmsg::kHeaderIncomplete));
        return;
    }
    // A page sent without a header has no length to fall short of.
    if (at != Phase::Body || framing_ == Framing::Headerless)
        return;
    const bool cutShort = framing_ == Framing::Chunked
                              ? chunkPart_ != ChunkPart::Done
                              : contentLength_ >= 0 && rcvdCount_ < contentLength_;
    if (cutShort)
        fail(httpBodyIncomplete, msg(netmsg::kBodyIncomplete));
}

void THttpClient::fail(int error, const QString& reason) {
    if (failed())
        return;
    errorCode_ = static_cast<quint16>(error);
    reasonPhrase_ = reason;
}

void THttpClient::finishRequest(bool restOfBody) {
    if (requestOver())
        return;
    phase_ = Phase::Ending;
    stopReading();
    totalTimeout_.stop();
    // A header-less page can leave its last line without a line end in the buffer.
    if (restOfBody && bufferLen_ > 0 && intake_ != Intake::Aborted)
        deliverBuffer();
    bufferLen_ = 0;
    buffer_[0] = 0;
    if (chunkCount_ > 0 && OnDocEnd)
        OnDocEnd(this);
    becomeReady();
}

void THttpClient::becomeReady() {
    if (readyPosted())
        return;
    phase_ = Phase::Readying;
    stopReading();
    timeout_.stop();
    totalTimeout_.stop();
    retireSocket();
    QMetaObject::invokeMethod(
        this,
        [this] {
            phase_ = Phase::Reporting;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    phase_ = Phase::Idle;
                    guard([this] {
                        if (OnRequestDone)
                            OnRequestDone(this, httpGET, errorCode_);
                    });
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
