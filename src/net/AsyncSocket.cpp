/*
 * TAsyncSocket puts a Qt TCP socket behind four callback members, and each callback arrives from
 * the event loop, never from inside the call that started the step. A caller runs dnsLookup(),
 * then connectTo() with dnsResult(), then receive() on each data report, and calls resumeReading()
 * after leaving data unread, then close() or abort(). A duplicated descriptor reads the kernel's
 * TCP state so that a reset peer can be told apart from an orderly close. TSslAsyncSocket
 * overrides makeSocket() and startSession() to verify the peer's certificate, report the session
 * only after the handshake, and keep the first certificate error.
 */
#include "net/AsyncSocket.h"
#include "net/NetMessages.h"
#include "remote/CertificateTrust.h"

#include <QFile>
#include <QHostInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTcpSocket>

#include <algorithm>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What Qt may read ahead of us, so that a fast server cannot fill memory with a body.
constexpr qint64 kMaxReadAheadBytes = 64 * 1024;
// Data reports run back to back before other events get their turn: enough to keep a fast
// download off the event queue, few enough that the window stays responsive.
constexpr int kMaxReportsPerTurn = 8;

bool isDottedIPv4(const QString& name) {
    const QStringList parts = name.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

int socketErrorOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return sockConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return sockHostNotFound;
    case QAbstractSocket::SocketAccessError:
        return sockAccessDenied;
    case QAbstractSocket::SocketResourceError:
        return sockNoBufferSpace;
    case QAbstractSocket::SocketTimeoutError:
        return sockTimedOut;
    case QAbstractSocket::NetworkError:
        return sockNetworkUnreachable;
    case QAbstractSocket::AddressInUseError:
        return sockAddressInUse;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return sockAddressNotAvailable;
    default:
        // Anything else unexpected is a lost connection as far as a caller can tell.
        return sockConnectionReset;
    }
}

// Certificate failures fall into three classes (date, name, authority), and any other TLS error is
// sockTlsFailed.
int tlsErrorOf(QSslError::SslError error) {
    switch (error) {
    case QSslError::CertificateNotYetValid:
    case QSslError::CertificateExpired:
        return sockTlsCertificateDate;
    case QSslError::HostNameMismatch:
        return sockTlsCertificateName;
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted:
    case QSslError::InvalidCaCertificate:
        return sockTlsCertificateAuthority;
    default:
        return sockTlsFailed;
    }
}

// The certificate trust rule (remote/CertificateTrust.h): the system's store
// is read once, the file SSL_CERT_FILE names for every connection.
QList<QSslCertificate> trustedCertificates() {
    // A function-local static, so the system store is read on the first call only; a missing extra
    // file is simply skipped below.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    QList<QSslCertificate> trusted = system;
    const QString extra = QString::fromLocal8Bit(certificateTrust().extraFile);
    if (!extra.isEmpty() && QFile::exists(extra))
        trusted += QSslCertificate::fromPath(extra, QSsl::Pem,
                                             QSslCertificate::PatternSyntax::FixedString);
    return trusted;
}

} // namespace

TAsyncSocket::TAsyncSocket(QObject* parent) : QObject(parent) {}

// abort() comes first because it clears the callbacks and disconnects the Qt socket, so nothing is
// reported while the object goes away.
TAsyncSocket::~TAsyncSocket() {
    abort();
    releaseWatch();
}

// This object is the context of the queued call, so a notification still queued when the object is
// destroyed is dropped.
void TAsyncSocket::post(std::function<void()> notification) {
    QMetaObject::invokeMethod(this, std::move(notification), Qt::QueuedConnection);
}

void TAsyncSocket::dnsLookup(const QString& name) {
    dnsResult_.clear();
    auto done = [this](int error) {
        if (OnDnsLookupDone)
            OnDnsLookupDone(error);
    };
    // An empty name fails through post(), so the caller sees the same asynchronous order as for a
    // real lookup.
    if (name.isEmpty()) {
        post([done] { done(sockInvalidArgument); });
        return;
    }
    // A literal address skips the resolver, and the result is QHostAddress's own text form of it.
    if (isDottedIPv4(name)) {
        dnsResult_ = QHostAddress(name).toString();
        post([done] { done(0); });
        return;
    }
    // lookupId_ lets close() and abort() cancel the lookup. Only the first IPv4 address is used,
    // so a host with IPv6 addresses only ends as sockHostNotFound.
    lookupId_ = QHostInfo::lookupHost(name, this, [this, done](const QHostInfo& info) {
        lookupId_ = -1;
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                dnsResult_ = address.toString();
                done(0);
                return;
            }
        }
        done(sockHostNotFound);
    });
}

// The address must be a literal IPv4 address, such as dnsResult(). The port is trimmed first: "
// 8080 " passes, "70000" is an invalid argument, and "0" gives sockAddressNotAvailable.
int TAsyncSocket::connectTo(const QString& address, const QString& port,
                            const QString& localAddress) {
    QHostAddress remote;
    if (!remote.setAddress(address) || remote.protocol() != QAbstractSocket::IPv4Protocol)
        return sockInvalidArgument;
    bool ok = false;
    const uint portNumber = port.trimmed().toUInt(&ok);
    if (!ok || portNumber > 65535)
        return sockInvalidArgument;
    if (portNumber == 0)
        return sockAddressNotAvailable;
    // The TLS failure text is stored before returning so that the caller can read it through
    // tlsFailure().
    if (tls_ && !QSslSocket::supportsSsl()) {
        setTlsFailure(sockTlsFailed, QLatin1String(netmsg::kNoTls));
        return sockTlsFailed;
    }

    socket_ = makeSocket();
    socket_->setReadBufferSize(kMaxReadAheadBytes);
    // watchConnection() runs on the TCP connect for both classes; only the plain startSession()
    // also reports the session on that signal.
    connect(socket_.get(), &QAbstractSocket::connected, this, &TAsyncSocket::watchConnection);
    connect(socket_.get(), &QAbstractSocket::readyRead, this, &TAsyncSocket::scheduleRead);
    connect(socket_.get(), &QAbstractSocket::disconnected, this, &TAsyncSocket::onDisconnected);
    connect(socket_.get(), &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { onError(error); });

    if (!localAddress.isEmpty() && localAddress != QLatin1String("0.0.0.0")) {
        QHostAddress local;
        if (!local.setAddress(localAddress))
            return sockInvalidArgument;
        if (!socket_->bind(local, 0))
            return socketErrorOf(socket_->error());
    }
    // connecting_ is set before the connect starts, so any error from here on takes the connecting
    // branch of onError().
    connecting_ = true;
    startSession(*socket_, remote, static_cast<quint16>(portNumber));
    return 0;
}

std::unique_ptr<QTcpSocket> TAsyncSocket::makeSocket() {
    return std::make_unique<QTcpSocket>();
}

void TAsyncSocket::startSession(QTcpSocket& socket, const QHostAddress& address, quint16 port) {
    connect(&socket, &QAbstractSocket::connected, this, &TAsyncSocket::reportConnected);
    socket.connectToHost(address, port);
}

// connecting_ makes this report happen at most once, and never after onError() has already
// reported a failed connect.
void TAsyncSocket::reportConnected() {
    if (!connecting_)
        return;
    connecting_ = false;
    connected_ = true;
    post([this] {
        if (OnSessionConnected)
            OnSessionConnected(0);
    });
}

// Only the first TLS failure is kept; later ones leave its code and text as they are.
void TAsyncSocket::setTlsFailure(int error, const QString& description) {
    if (tlsError_ != 0)
        return;
    tlsError_ = error;
    tlsFailure_ = description;
}

// Keeps a close-on-exec duplicate of the descriptor, whose TCP state peerWasReset() can still read
// when the peer closes.
void TAsyncSocket::watchConnection() {
    tcpConnected_ = true;
    if (watchFd_ < 0 && socket_->socketDescriptor() >= 0)
        watchFd_ = ::fcntl(static_cast<int>(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
}

void TAsyncSocket::releaseWatch() {
    if (watchFd_ >= 0)
        ::close(watchFd_);
    watchFd_ = -1;
}

bool TAsyncSocket::peerWasReset() const {
    // After an orderly close by the peer the socket waits for ours (CLOSE_WAIT); after a
    // reset it is closed already.
    tcp_info info{};
    socklen_t size = sizeof info;
    // With no watch descriptor, or a failed getsockopt, the close counts as an orderly one.
    if (watchFd_ < 0 || ::getsockopt(watchFd_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return false;
    return info.tcpi_state == TCP_CLOSE;
}

void TAsyncSocket::onError(int qtError) {
    const auto error = static_cast<QAbstractSocket::SocketError>(qtError);
    if (connecting_) {
        connecting_ = false;
        // Whatever ends a TLS connection between the TCP connect and the encrypted session
        // is a failed handshake.
        if (tls_ && tcpConnected_)
            setTlsFailure(sockTlsFailed, socket_->errorString());
        // For TLS after the TCP connect, the code is the certificate class recorded by sslErrors
        // if there was one, or else sockTlsFailed.
        const int code = tls_ && tcpConnected_ ? tlsError_ : socketErrorOf(error);
        post([this, code] {
            if (OnSessionConnected)
                OnSessionConnected(code);
        });
        return;
    }
    // A remote close is left to onDisconnected(). Other errors are recorded as closeError_, and
    // the close path runs at once if the socket is already unconnected; peerClosed_ makes a second
    // run harmless.
    if (!connected_ || error == QAbstractSocket::RemoteHostClosedError)
        return;
    closeError_ = socketErrorOf(error);
    if (socket_->state() == QAbstractSocket::UnconnectedState)
        onDisconnected();
}

void TAsyncSocket::onDisconnected() {
    if (!connected_ || peerClosed_)
        return;
    peerClosed_ = true;
    // Reset detection runs only when no error has been recorded for this close.
    if (closeError_ == 0 && peerWasReset())
        closeError_ = sockConnectionReset;
    releaseWatch();
    // Whatever arrived before the close is still to be read; the close is reported after it.
    if (socket_->bytesAvailable() > 0)
        scheduleRead();
    else
        reportClosed(closeError_);
}

// At most one deliverRead() is pending at a time, and data that arrives meanwhile is picked up by
// it.
void TAsyncSocket::scheduleRead() {
    if (readScheduled_ || !connected_)
        return;
    readScheduled_ = true;
    post([this] { deliverRead(); });
}

void TAsyncSocket::deliverRead() {
    readScheduled_ = false;
    if (!socket_ || !socket_->isOpen() || closeReported_)
        return;
    // Like a level-triggered read notification: report again while data waits, unless the
    // reader left it unread (it calls resumeReading() when it wants more). A few reports
    // run back to back before other events get their turn, which keeps a fast download
    // from paying one trip through the event queue per read.
    for (int report = 0; report < kMaxReportsPerTurn; ++report) {
        const qint64 before = consumed_;
        if (socket_->bytesAvailable() > 0 && OnDataAvailable)
            OnDataAvailable();
        if (!socket_->isOpen() || closeReported_)
            return;
        // The reader left data unread, so reports stop until it calls resumeReading().
        if (consumed_ == before && socket_->bytesAvailable() > 0)
            return;
        if (socket_->bytesAvailable() == 0)
            break;
    }
    // Reached when nothing waits, and then a pending peer close is reported, or after
    // kMaxReportsPerTurn reports, and then another turn is queued.
    resumeReading();
}

// Also the path that reports the peer's close once the reader has taken the last bytes.
void TAsyncSocket::resumeReading() {
    if (!socket_ || !socket_->isOpen() || closeReported_)
        return;
    if (socket_->bytesAvailable() > 0)
        scheduleRead();
    else if (peerClosed_)
        reportClosed(closeError_);
}

// closeReported_ also makes deliverRead() and resumeReading() stop, so no data is reported after
// the close.
void TAsyncSocket::reportClosed(int error) {
    if (closeReported_)
        return;
    closeReported_ = true;
    post([this, error] {
        if (OnSessionClosed)
            OnSessionClosed(error);
    });
}

void TAsyncSocket::send(const QByteArray& bytes) {
    if (socket_)
        socket_->write(bytes);
}

qint64 TAsyncSocket::receive(char* buffer, qint64 maxLen) {
    if (!socket_ || !socket_->isOpen() || maxLen <= 0)
        return 0;
    // A read error of -1 counts as zero bytes; consumed_ is what deliverRead() checks to see
    // whether the reader made progress.
    const qint64 n = std::max<qint64>(socket_->read(buffer, maxLen), 0);
    consumed_ += n;
    return n;
}

void TAsyncSocket::close() {
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    if (!socket_)
        return;
    // The Qt socket is disconnected from this object first, so its own close does not run
    // onDisconnected(). The callbacks are kept, so OnSessionClosed(0) still arrives for a
    // connected session.
    socket_->disconnect(this);
    socket_->close();
    releaseWatch();
    connecting_ = false;
    if (connected_)
        reportClosed(0);
}

void TAsyncSocket::abort() {
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    // Callbacks are cleared before anything else; notifications already queued check their
    // callback when they run, so they find it empty and report nothing.
    OnDnsLookupDone = nullptr;
    OnSessionConnected = nullptr;
    OnDataAvailable = nullptr;
    OnSessionClosed = nullptr;
    if (!socket_)
        return;
    socket_->disconnect(this);
    socket_->abort();
    releaseWatch();
    connecting_ = false;
}

QString TAsyncSocket::errorDescription(int error) {
    // A linear search of the message table; a code it lacks gets the generic unknown-error text.
    for (const netmsg::SocketErrorText& entry : netmsg::kSocketErrors)
        if (entry.error == error)
            return QLatin1String(entry.text);
    return QLatin1String(netmsg::kUnknownSocketError);
}

TSslAsyncSocket::TSslAsyncSocket(const QString& peerName, QObject* parent)
    : TAsyncSocket(parent), peerName_(peerName) {
    // With tls_ set, the base class treats any failure after the TCP connect as a failed
    // handshake.
    tls_ = true;
}

std::unique_ptr<QTcpSocket> TSslAsyncSocket::makeSocket() {
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The trusted list replaces the default CA certificates, and with VerifyPeer an untrusted
    // chain ends the handshake.
    config.setCaCertificates(trustedCertificates());
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(config);
    return socket;
}

void TSslAsyncSocket::startSession(QTcpSocket& socket, const QHostAddress& address, quint16 port) {
    // This cast holds only because this class's makeSocket() creates a QSslSocket.
    auto& ssl = static_cast<QSslSocket&>(socket);
    connect(&ssl, &QSslSocket::encrypted, this, [this] { reportConnected(); });
    connect(&ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        if (!errors.isEmpty())
            setTlsFailure(tlsErrorOf(errors.first().error()), errors.first().errorString());
    });
    // The address is connected to as it was resolved; the name goes out for SNI and is
    // the one the certificate must be for.
    ssl.connectToHostEncrypted(address.toString(), port, peerName_);
}
