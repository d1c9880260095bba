// The client over TLS, against loopback TLS servers presenting the test certificates.
#include "net/HttpClient.h"
#include "support/ScriptedServer.h"
#include "support/ServerProcess.h"
#include "support/TestCertificates.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSslError>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using S = ScriptedServer;

// Fixture that turns each client callback into a string in log, so a test can compare the whole
// order of document begin, data chunks, end and completion against one expected list.
class HttpsClientTest : public ::testing::Test {
protected:
    // Points SSL_CERT_FILE at the test authority's file once for the suite, so certificates it
    // issued verify; if the authority could not be made, the variable stays unset and SetUp fails
    // each test with the reason.
    static void SetUpTestSuite() {
        if (testsupport::testAuthority().ok())
            qputenv("SSL_CERT_FILE", testsupport::testAuthority().authorityFile().c_str());
    }
    // Removes the variable so the trust set for this suite does not reach other suites in the same
    // process.
    static void TearDownTestSuite() { qunsetenv("SSL_CERT_FILE"); }

    void SetUp() override {
        // Every test here needs the test certificates; the streamed error text says why they are
        // missing.
        ASSERT_TRUE(testsupport::testAuthority().ok()) << testsupport::testAuthority().error();
        // Each request gets 5000 ms, so a stalled handshake ends the test instead of hanging it.
        client.TimeoutMs = 5000;
        client.OnDocBegin = [this](THttpClient*) { log.push_back("begin"); };
        // Each chunk is logged with its bytes, so the expected log also pins how the body was
        // split between reads.
        client.OnDocData = [this](THttpClient*, const char* buffer, int len) {
            log.push_back("data:" + std::string(buffer, len));
        };
        client.OnDocEnd = [this](THttpClient*) { log.push_back("end"); };
        // Every completion is checked to arrive with the client already back in httpReady; kind
        // and error are logged as numbers, so a Get that succeeded shows as "done:1:0".
        client.OnRequestDone = [this](THttpClient* sender, THttpRequest kind, quint16 error) {
            EXPECT_EQ(sender->State(), httpReady);
            log.push_back("done:" + std::to_string(kind) + ":" + std::to_string(error));
        };
    }

    static QString https(const ScriptedServer& server, const QString& path) {
        return QStringLiteral("https://localhost:%1%2").arg(server.port()).arg(path);
    }

    using Log = std::vector<std::string>;
    THttpClient client;
    // Callback events in arrival order; tests that make more than one request clear it in between.
    Log log;
};

// The 50 ms pause splits the body across two reads, and the log expects two data entries, so each
// read is passed on as it arrives.
TEST_F(HttpsClientTest, PageIsFetchedOverTlsWithThePlainRequestBytes) {
    const QSslConfiguration config = serverTls("localhost");
    ScriptedServer server(&config);
    server.addScript({S::send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>secure"),
                      S::pause(50), S::send(" page</p>"), S::close()});
    client.URL = https(server, "/news/?q=1");
    client.Get();
    EXPECT_EQ(log, (Log{"begin", "data:<p>secure", "data: page</p>", "end", "done:1:0"}));
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.ContentType(), "text/html");
    ASSERT_EQ(server.connectionCount(), 1);
    // The request bytes match a plain HTTP request exactly; Host carries the name without the
    // port.
    EXPECT_EQ(server.request(0),
              "GET /news/?q=1 HTTP/1.0\r\n"
              "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
              "User-Agent: Mozilla/3.0 (compatible)\r\nHost: localhost\r\n\r\n");
}

// The chain is plain /start, 301 to https /s/first, 302 to relative "second", 302 to plain /back,
// then 200, so each server sees two connections and OnLocationChange runs three times.
TEST_F(HttpsClientTest, RelocationsMoveBetweenHttpAndHttps) {
    const QSslConfiguration config = serverTls("localhost");
    ScriptedServer secure(&config);
    ScriptedServer plain;
    const QByteArray securePort = QByteArray::number(secure.port());
    const QByteArray plainPort = QByteArray::number(plain.port());
    plain.addScript({S::send("HTTP/1.0 301 Moved\r\nLocation: https://localhost:" + securePort +
                             "/s/first\r\n\r\n"),
                     S::close()});
    plain.addScript({S::send("HTTP/1.0 200 OK\r\n\r\nback on plain http"), S::close()});
    // A relative Location is resolved against the current https address, giving /s/second on the
    // same secure server.
    secure.addScript({S::send("HTTP/1.0 302 Found\r\nLocation: second\r\n\r\n"), S::close()});
    secure.addScript(
        {S::send("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" + plainPort + "/back\r\n\r\n"),
         S::close()});
    std::vector<QString> locations;
    // Records the client's Location at each relocation, to check the absolute address it resolved.
    client.OnLocationChange = [&](THttpClient* c) { locations.push_back(c->Location()); };
    client.URL = plain.url("/start");
    client.Get();

    // Only the final response reaches the document callbacks; the relocating responses add nothing
    // to the log.
    EXPECT_EQ(log, (Log{"begin", "data:back on plain http", "end", "done:1:0"}));
    ASSERT_EQ(plain.connectionCount(), 2);
    ASSERT_EQ(secure.connectionCount(), 2);
    EXPECT_EQ(secure.requestLine(0), "GET /s/first HTTP/1.0");
    EXPECT_EQ(secure.requestLine(1), "GET /s/second HTTP/1.0");
    EXPECT_EQ(plain.requestLine(1), "GET /back HTTP/1.0");
    // The resolved address keeps the host localhost, and the Host header of the second secure
    // request carries it.
    EXPECT_TRUE(secure.request(1).contains("\r\nHost: localhost\r\n"));
    EXPECT_EQ(locations, (std::vector<QString>{"https://localhost:" + securePort + "/s/first",
                                               "https://localhost:" + securePort + "/s/second",
                                               "http://127.0.0.1:" + plainPort + "/back"}));
}

// A certificate that does not check out ends the request like a failed connection.
TEST_F(HttpsClientTest, CertificateFailuresAreConnectionFailures) {
    struct Case {
        const char* what;
        // serverCertificate names the certificate the TLS server presents; reason is compared in
        // full only when non-empty.
        QString serverCertificate; // empty: the server answers in plain HTTP at once
        quint16 error;
        QString reason; // empty: any description after "can't connect: "
    };
    // One case for each way the handshake can fail: a name mismatch, an issuer outside the trusted
    // file, and a peer that speaks no TLS; only the mismatch has a fixed reason, built from Qt's
    // own error text.
    const std::vector<Case> cases = {
        {"a certificate for another name", "other", 12038,
         "can't connect: " + QSslError(QSslError::HostNameMismatch).errorString()},
        {"a certificate from no trusted authority", "rogue", 12045, ""},
        {"a server without TLS", "", 12157, ""},
    };
    for (const Case& c : cases) {
        // With an empty name the scripted server gets a default configuration, and the URL points
        // at the plain listener instead.
        const QSslConfiguration config =
            c.serverCertificate.isEmpty() ? QSslConfiguration() : serverTls(c.serverCertificate);
        ScriptedServer server(&config);
        server.addScript({S::send("HTTP/1.0 200 OK\r\n\r\nnot for you"), S::close()});
        // Answers before any request, so the handshake meets plain text.
        QTcpServer plain;
        // Port 0 lets the system choose a free port, read back through serverPort.
        plain.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        // Writes a plain response to every pending socket without waiting for the client, then
        // disconnects, so the TLS hello is met by text.
        QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
            while (QTcpSocket* s = plain.nextPendingConnection()) {
                s->write("HTTP/1.0 200 OK\r\n\r\nplain text");
                s->disconnectFromHost();
            }
        });
        // The log is shared across iterations, so it is cleared before each request.
        log.clear();
        client.URL = c.serverCertificate.isEmpty()
                         ? QStringLiteral("https://localhost:%1/").arg(plain.serverPort())
                         : https(server, "/");
        // A failed handshake must come back through OnRequestDone and ErrorCode, not as an
        // exception out of Get.
        EXPECT_NO_THROW(client.Get());
        // No begin, data or end: the failure is reported before any document starts.
        EXPECT_EQ(log, (Log{"done:1:" + std::to_string(c.error)})) << c.what;
        EXPECT_EQ(client.StatusCode(), 404) << c.what;
        EXPECT_EQ(client.ErrorCode(), c.error) << c.what;
        EXPECT_TRUE(client.ReasonPhrase().startsWith("can't connect: ")) << c.what;
        // Whichever case leaves the reason open, some description must follow the prefix.
        EXPECT_GT(client.ReasonPhrase().size(), QString("can't connect: ").size()) << c.what;
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(client.ReasonPhrase(), c.reason) << c.what;
        }
        EXPECT_EQ(client.State(), httpReady);
    }
}

// The client must take trust from SSL_CERT_FILE per request: without it the same server fails with
// 12045, and after it is set again the next Get on the same client succeeds.
TEST_F(HttpsClientTest, TrustComesFromTheFileSslCertFileNames) {
    const QSslConfiguration config = serverTls("localhost");
    ScriptedServer server(&config);
    server.addScript({S::send("HTTP/1.0 200 OK\r\n\r\ntrusted"), S::close()});
    client.URL = https(server, "/");
    // The suite set the variable; removing it leaves the test certificates untrusted for the first
    // Get.
    qunsetenv("SSL_CERT_FILE");
    client.Get();
    EXPECT_EQ(client.ErrorCode(), 12045);
    EXPECT_EQ(log, (Log{"done:1:12045"}));
    // Restored before the second Get, which also leaves the rest of the suite with the trust it
    // expects.
    qputenv("SSL_CERT_FILE", testsupport::testAuthority().authorityFile().c_str());
    log.clear();
    client.Get();
    EXPECT_EQ(log, (Log{"begin", "data:trusted", "end", "done:1:0"}));
}

// openssl's own server presents the certificate for "localhost" only to a client that
// names that host in its hello, and one for another name to any other.
TEST_F(HttpsClientTest, ServerNameIsSentSoTheServerCanPickItsCertificate) {
    // Paths of the test authority's certificate and key for a name, as QStrings for the process
    // arguments.
    const auto file = [](const std::string& name) {
        return QString::fromStdString(testsupport::testAuthority().certificateFile(name));
    };
    const auto key = [](const std::string& name) {
        return QString::fromStdString(testsupport::testAuthority().keyFile(name));
    };
    QProcess server;
    // Output goes to the null device, so no pipe is left unread while the server runs.
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    quint16 port = 0;
    // The lambda builds the server's arguments from a port; startListening reports the port it
    // used through port.
    ASSERT_TRUE(startListening(
        server, QStringLiteral("openssl"),
        [&](quint16 p) {
            QStringList args{"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(p)};
            // The -cert pair, for another name, is the default; the -cert2 pair is presented only
            // when the hello names localhost, so success here means the client sent that name.
            args << "-cert" << file("other") << "-key" << key("other");
            args << "-cert2" << file("localhost") << "-key2" << key("localhost");
            // -www answers each GET with a status page of type text/html.
            return args + QStringList{"-servername", "localhost", "-www"};
        },
        port));
    client.URL = QStringLiteral("https://localhost:%1/").arg(port);
    // The page is not closed after it is sent; its header tells enough.
    client.HeaderOnly = true;
    client.Get();
    // That server keeps the connection open after the page, so it is stopped once the header is
    // in.
    server.kill();
    server.waitForFinished(5000);
    EXPECT_EQ(client.ErrorCode(), 0) << client.ReasonPhrase().toStdString();
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.ContentType(), "text/html");
    EXPECT_EQ(log, (Log{"done:1:0"}));
}

TEST_F(HttpsClientTest, HttpsAddressWithoutAPortGoesToPort443) {
    const QSslConfiguration config = serverTls("localhost");
    // Binds 443 itself, the port an https address without one must reach.
    ScriptedServer server(&config, 443);
    // A port below 1024 often needs privileges, so the test is skipped where it cannot be taken.
    if (!server.listening())
        GTEST_SKIP() << "port 443 of 127.0.0.1 cannot be taken here";
    server.addScript({S::send("HTTP/1.0 200 OK\r\n\r\nthe default port"), S::close()});
    client.URL = QStringLiteral("https://localhost/");
    client.Get();
    EXPECT_EQ(log, (Log{"begin", "data:the default port", "end", "done:1:0"}));
}

} // namespace
