#include "net/HttpClient.h"
#include "ScriptedServer.h"

#include <QBuffer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using S = ScriptedServer;

const QByteArray kAccept = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
const QByteArray kAgent = "User-Agent: Mozilla/3.0 (compatible)\r\n";

// Runs one client against a scripted server and writes down every event in order.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        client.TimeoutMs = 5000;
        client.OnDocBegin = [this](THttpClient*) { log.push_back("begin"); };
        client.OnDocData = [this](THttpClient*, const char* buffer, int len) {
            EXPECT_EQ(buffer[len], '\0');
            log.push_back("data:" + std::string(buffer, len));
        };
        client.OnDocEnd = [this](THttpClient*) { log.push_back("end"); };
        client.OnRequestDone = [this](THttpClient* sender, THttpRequest kind, quint16 error) {
            EXPECT_EQ(sender, &client);
            EXPECT_EQ(sender->State(), httpReady);
            log.push_back("done:" + std::to_string(kind) + ":" + std::to_string(error));
        };
    }

    void get(const QString& path) {
        client.URL = server.url(path);
        client.Get();
    }

    using Log = std::vector<std::string>;
    ScriptedServer server;
    THttpClient client;
    Log log;
};

TEST_F(HttpClientTest, BodyChunksArriveInOrderAndAreDoneBeforeGetReturns) {
    server.addScript({S::send("HTTP/1.0 200 OK\r\nServer: t\r\n\r\nfirst"), S::pause(60),
                      S::send("second"), S::pause(60), S::send("third"), S::close()});
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    client.ReceiveStream = &sink;
    get("/page");

    EXPECT_EQ(log, (Log{"begin", "data:first", "data:second", "data:third", "end", "done:1:0"}));
    EXPECT_EQ(sink.data(), "firstsecondthird");
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.ReasonPhrase(), "OK");
    EXPECT_EQ(client.ContentLength(), -1);
    EXPECT_EQ(client.RcvdCount(), 16);
    EXPECT_EQ(client.RcvdHeader(), (QStringList{"HTTP/1.0 200 OK", "Server: t"}));
    EXPECT_EQ(client.State(), httpReady);
}

TEST_F(HttpClientTest, RequestBytesAreExact) {
    struct Case {
        QString url;
        QByteArray expected; // %1 stands for the port
    };
    ScriptedServer* s = &server;
    const QString port = QString::number(s->port());
    const std::vector<Case> cases = {
        {"http://127.0.0.1:%1",
         "GET / HTTP/1.0\r\n" + kAccept + kAgent + "Host: 127.0.0.1\r\n\r\n"},
        {"http://127.0.0.1:%1/a/b.php?x=1&y=2#frag",
         "GET /a/b.php?x=1&y=2#frag HTTP/1.0\r\n" + kAccept + kAgent + "Host: 127.0.0.1\r\n\r\n"},
        {"http://127.0.0.1:%1?q",
         "GET /?q HTTP/1.0\r\n" + kAccept + kAgent + "Host: 127.0.0.1\r\n\r\n"},
        {"127.0.0.1:%1/noscheme",
         "GET /noscheme HTTP/1.0\r\n" + kAccept + kAgent + "Host: 127.0.0.1\r\n\r\n"},
        {"http://localhost:%1/named",
         "GET /named HTTP/1.0\r\n" + kAccept + kAgent + "Host: localhost\r\n\r\n"},
        {"http://Aladdin:open sesame@127.0.0.1:%1/secret",
         "GET /secret HTTP/1.0\r\n" + kAccept + kAgent +
             "Host: 127.0.0.1\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n"},
    };
    server.addScript({S::send("HTTP/1.0 204 No Content\r\nContent-Length: 0\r\n\r\n")});
    for (size_t i = 0; i < cases.size(); ++i) {
        client.URL = cases[i].url.arg(port);
        client.Get();
        ASSERT_EQ(server.connectionCount(), static_cast<int>(i + 1)) << cases[i].url.toStdString();
        EXPECT_EQ(server.request(static_cast<int>(i)), cases[i].expected)
            << cases[i].url.toStdString();
    }
    // Credentials of one address do not leak into the next request.
    client.URL = server.url("/after");
    client.Get();
    EXPECT_FALSE(server.request(server.connectionCount() - 1).contains("Authorization"));
}

TEST_F(HttpClientTest, HeaderFieldsAreTaken) {
    server.addScript({S::send("HTTP/1.1 200 Fine Thanks\nContent-Type: Text/HTML; Charset=UTF-8\n"
                              "content-LENGTH:   5 \nLocationless: x\n\nhello"),
                      S::close()});
    get("/");
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.ReasonPhrase(), "Fine Thanks");
    EXPECT_EQ(client.ContentType(), "text/html; charset=utf-8");
    EXPECT_EQ(client.ContentLength(), 5);
    EXPECT_EQ(log, (Log{"begin", "data:hello", "end", "done:1:0"}));
}

TEST_F(HttpClientTest, ZeroContentLengthEndsWithoutDocumentEventsOrClose) {
    // The server keeps the connection open: the announced length alone ends the request.
    server.addScript({S::send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"), S::pause(10000)});
    get("/empty");
    EXPECT_EQ(log, (Log{"done:1:0"}));
    EXPECT_EQ(client.ContentLength(), 0);
}

TEST_F(HttpClientTest, CloseRightAfterHeaderGivesNoDocumentEvents) {
    server.addScript({S::send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"), S::close()});
    get("/");
    EXPECT_EQ(log, (Log{"done:1:0"}));
    EXPECT_EQ(client.StatusCode(), 200);
}

TEST_F(HttpClientTest, ErrorPageIsCutToWhatCameWithItsHeader) {
    server.addScript({S::send("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>gone"),
                      S::pause(60), S::send(" and more</p>"), S::close()});
    get("/missing");
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_EQ(client.ReasonPhrase(), "Not Found");
    EXPECT_EQ(client.ErrorCode(), 0);
    EXPECT_EQ(log, (Log{"begin", "data:<p>gone", "end", "done:1:0"}));
}

TEST_F(HttpClientTest, RelocationsFollowPathRules) {
    const QString port = QString::number(server.port());
    server.addScript(
        {S::send("HTTP/1.0 302 Found\r\nLocation: /dir/first\r\n\r\nnot this"), S::close()});
    server.addScript({S::send("HTTP/1.0 301 Moved\r\nLocation: second?x=/y\r\n\r\n"), S::close()});
    server.addScript({S::send("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" +
                              port.toLatin1() + "/final#top\r\nContent-Length: 3\r\n\r\nno!"),
                      S::pause(3000), S::close()});
    server.addScript({S::send("HTTP/1.0 200 OK\r\n\r\nthe page"), S::close()});
    std::vector<QString> locations;
    client.OnLocationChange = [&](THttpClient* c) { locations.push_back(c->Location()); };
    get("/start/here");

    ASSERT_EQ(server.connectionCount(), 4);
    EXPECT_EQ(server.requestLine(0), "GET /start/here HTTP/1.0");
    EXPECT_EQ(server.requestLine(1), "GET /dir/first HTTP/1.0");
    EXPECT_EQ(server.requestLine(2), "GET /dir/second?x=/y HTTP/1.0");
    EXPECT_EQ(server.requestLine(3), "GET /final#top HTTP/1.0");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(server.request(i).contains("\r\nHost: 127.0.0.1\r\n"));
    const QString origin = "http://127.0.0.1:" + port;
    EXPECT_EQ(locations, (std::vector<QString>{origin + "/dir/first", origin + "/dir/second?x=/y",
                                               origin + "/final"}));
    EXPECT_EQ(client.Location(), origin + "/final");
    EXPECT_EQ(log, (Log{"begin", "data:the page", "end", "done:1:0"}));
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.RcvdHeader(), QStringList{"HTTP/1.0 200 OK"});
}

TEST_F(HttpClientTest, RelocationIsFollowedWhenTheHeaderIsCutShort) {
    server.addScript({S::send("HTTP/1.0 302 Found\r\nLocation: /b\r\n"), S::close()});
    server.addScript({S::send("HTTP/1.0 200 OK\r\n\r\nhere"), S::close()});
    get("/a");
    ASSERT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(server.requestLine(1), "GET /b HTTP/1.0");
    EXPECT_EQ(log, (Log{"begin", "data:here", "end", "done:1:0"}));
}

TEST_F(HttpClientTest, RelocationLoopIsCutAfterTwentyHops) {
    server.addScript({S::send("HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n"), S::close()});
    int hops = 0;
    client.OnLocationChange = [&](THttpClient*) { ++hops; };
    get("/loop");
    EXPECT_EQ(server.connectionCount(), THttpClient::MaxRelocations + 1);
    EXPECT_EQ(hops, THttpClient::MaxRelocations);
    EXPECT_EQ(client.StatusCode(), 302);
    EXPECT_EQ(client.ReasonPhrase(), "too many relocations");
    EXPECT_EQ(log, (Log{"done:1:0"}));
}

TEST_F(HttpClientTest, HeaderlessPageIsTakenAsBody) {
    server.addScript({S::send("<HTML><head></head>\n<body>x</body>\r\n</html>"), S::pause(60),
                      S::send("\ntail"), S::close()});
    get("/");
    EXPECT_EQ(client.ContentType(), "text/html");
    EXPECT_EQ(client.StatusCode(), 0);
    // Lines of the first read come one by one; the partial last line joins the next read.
    EXPECT_EQ(log, (Log{"begin", "data:<HTML><head></head>", "data:<body>x</body>",
                        "data:</html>\ntail", "end", "done:1:0"}));
}

TEST_F(HttpClientTest, HeaderlessPageKeepsItsLastLineWhenTheServerCloses) {
    server.addScript({S::send("<html>\nlast line"), S::close()});
    get("/");
    EXPECT_EQ(log, (Log{"begin", "data:<html>", "data:last line", "end", "done:1:0"}));
}

TEST_F(HttpClientTest, BrokenResponsesEndQuietly) {
    struct Case {
        QByteArray response;
        int status;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.0 200 OK\r\nX-Long: " + QByteArray(8192, 'a') + "\r\n\r\nbody", 200,
         "HTTP line too long"},
        {"HTTP/1.0 2x0 Odd\r\n\r\nbody", 0, "HTTP status code is not a number"},
        {"HTTP/1.0 200 OK\r\nContent-Length: lots\r\n\r\nbody", 200,
         "Content-Length is not a number"},
        {"HTTP/1.0 200 Cut\r\nContent-Type: text/pl", 200, "Cut"},
    };
    for (const Case& c : cases) {
        ScriptedServer peer;
        peer.addScript({S::send(c.response), S::close()});
        log.clear();
        client.URL = peer.url("/");
        client.Get();
        EXPECT_EQ(log, (Log{"done:1:0"})) << c.reason.toStdString();
        EXPECT_EQ(client.StatusCode(), c.status) << c.reason.toStdString();
        EXPECT_EQ(client.ReasonPhrase(), c.reason);
        EXPECT_EQ(client.ErrorCode(), 0);
    }
}

TEST_F(HttpClientTest, LongestHeaderLineThatFitsIsAccepted) {
    // 8190 characters and CR LF fill the receive buffer exactly.
    const QByteArray line = "X-Fill: " + QByteArray(8190 - 8, 'b');
    server.addScript({S::send("HTTP/1.0 200 OK\r\n"), S::pause(60), S::send(line + "\r\n"),
                      S::pause(60), S::send("\r\nok"), S::close()});
    get("/");
    EXPECT_EQ(log, (Log{"begin", "data:ok", "end", "done:1:0"}));
    EXPECT_EQ(client.RcvdHeader().value(1), QString::fromLatin1(line));
}

TEST_F(HttpClientTest, StalledServerTimesOut) {
    client.TimeoutMs = 300;
    server.addScript({S::pause(10000)});
    get("/stall");
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_EQ(client.ReasonPhrase(), "timed out");
    EXPECT_EQ(client.ErrorCode(), 10060);
    EXPECT_EQ(log, (Log{"done:1:10060"}));
}

TEST_F(HttpClientTest, StallInTheBodyTimesOutAndClosesTheDocument) {
    client.TimeoutMs = 300;
    server.addScript({S::send("HTTP/1.0 200 OK\r\n\r\npart"), S::pause(10000)});
    get("/stall");
    EXPECT_EQ(client.ErrorCode(), 10060);
    EXPECT_EQ(client.ReasonPhrase(), "timed out");
    EXPECT_EQ(log, (Log{"begin", "data:part", "end", "done:1:10060"}));
}

TEST_F(HttpClientTest, FailuresAreReportedNotThrown) {
    QTcpServer closed;
    closed.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    const quint16 refusingPort = closed.serverPort();
    closed.close();
    struct Case {
        QString url;
        quint16 error;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"HTTP://127.0.0.1/", 10022, "can't resolve hostname to IP address"},
        {"/just/a/path", 10022, "can't resolve hostname to IP address"},
        {QString("http://127.0.0.1:%1/").arg(refusingPort), 10061,
         "Connection refused (Error #10061)"},
        {"http://127.0.0.1:0/", 10049,
         "can't connect: Cannot assign requested address (Error #10049)"},
        {"http://127.0.0.1:http/", 10022, "can't connect: Invalid argument (Error #10022)"},
    };
    for (const Case& c : cases) {
        log.clear();
        client.URL = c.url;
        EXPECT_NO_THROW(client.Get());
        EXPECT_EQ(client.StatusCode(), 404) << c.url.toStdString();
        EXPECT_EQ(client.ErrorCode(), c.error) << c.url.toStdString();
        EXPECT_EQ(client.ReasonPhrase(), c.reason);
        EXPECT_EQ(log, (Log{"done:1:" + std::to_string(c.error)})) << c.url.toStdString();
    }
}

TEST_F(HttpClientTest, GetWhileBusyThrowsAndTheRequestGoesOn) {
    ScriptedServer other;
    other.addScript({S::send("HTTP/1.0 200 OK\r\n\r\ninner"), S::close()});
    THttpClient second;
    std::string innerBody;
    second.OnDocData = [&](THttpClient*, const char* b, int n) { innerBody.append(b, n); };
    server.addScript({S::send("HTTP/1.0 200 OK\r\n\r\nouter"), S::close()});
    int busyCode = 0;
    client.OnDocData = [&](THttpClient* sender, const char* b, int n) {
        log.push_back("data:" + std::string(b, n));
        try {
            sender->Get();
        } catch (const EHttpException& e) {
            busyCode = e.Code;
            EXPECT_STREQ(e.what(), "HTTP component is busy");
        }
        // Another client runs to its end inside this handler.
        second.URL = other.url("/");
        second.Get();
    };
    get("/");
    EXPECT_EQ(busyCode, 1);
    EXPECT_EQ(innerBody, "inner");
    EXPECT_EQ(log, (Log{"begin", "data:outer", "end", "done:1:0"}));
}

TEST_F(HttpClientTest, HandlerWithANestedEventLoopMissesNothing) {
    // Like a message box shown from a handler while the rest of the page and the close arrive.
    server.addScript({S::send("HTTP/1.0 200 OK\r\n\r\none"), S::pause(30), S::send("two"),
                      S::pause(30), S::send("three"), S::close()});
    client.TimeoutMs = 100;
    bool first = true;
    client.OnDocData = [&](THttpClient*, const char* b, int n) {
        log.push_back("data:" + std::string(b, n));
        if (std::exchange(first, false)) {
            QEventLoop modal;
            QTimer::singleShot(300, &modal, &QEventLoop::quit);
            modal.exec();
        }
    };
    get("/");
    EXPECT_EQ(log, (Log{"begin", "data:one", "data:twothree", "end", "done:1:0"}));
}

TEST_F(HttpClientTest, GetRunsInsideARunningEventLoop) {
    server.addScript({S::send("HTTP/1.0 200 OK\r\n\r\nfrom the loop"), S::close()});
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        get("/");
        log.push_back("returned");
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(log, (Log{"begin", "data:from the loop", "end", "done:1:0", "returned"}));
}

TEST_F(HttpClientTest, OptionalEventsFollowTheRequest) {
    server.addScript({S::send("HTTP/1.0 200 OK\r\nSet-Cookie: a=b\r\n\r\nx"), S::close()});
    client.OnSessionConnected = [this](THttpClient*) { log.push_back("connected"); };
    client.OnRequestHeaderBegin = [this](THttpClient*) { log.push_back("rqbegin"); };
    client.OnBeforeHeaderSend = [this](THttpClient*, const QString& method, QStringList& lines) {
        log.push_back("before:" + method.toStdString());
        lines << "X-Extra: 1";
    };
    client.OnCommand = [](THttpClient*, QString& line) {
        if (line.startsWith("User-Agent"))
            line = "User-Agent: changed";
    };
    client.OnRequestHeaderEnd = [this](THttpClient*) { log.push_back("rqend"); };
    client.OnHeaderBegin = [this](THttpClient*) { log.push_back("hbegin"); };
    client.OnHeaderData = [this](THttpClient* c) {
        log.push_back("hdata:" + c->RcvdHeader().last().toStdString());
    };
    client.OnCookie = [this](THttpClient*, const QString& v) {
        log.push_back("cookie:" + v.toStdString());
    };
    client.OnHeaderEnd = [this](THttpClient*) { log.push_back("hend"); };
    std::vector<THttpState> states;
    client.OnStateChange = [&](THttpClient* c) { states.push_back(c->State()); };
    get("/");
    EXPECT_EQ(log, (Log{"connected", "rqbegin", "before:GET", "rqend", "hbegin",
                        "hdata:HTTP/1.0 200 OK", "cookie:a=b", "hdata:Set-Cookie: a=b", "hend",
                        "begin", "data:x", "end", "done:1:0"}));
    EXPECT_EQ(states, (std::vector<THttpState>{httpNotConnected, httpDnsLookup, httpConnecting,
                                               httpConnected, httpWaitingHeader, httpWaitingBody,
                                               httpReady}));
    EXPECT_TRUE(server.request(0).contains("\r\nUser-Agent: changed\r\nHost: 127.0.0.1\r\n"
                                           "X-Extra: 1\r\n\r\n"));
}

TEST(HttpAddressSplit, PartsOfAnAddress) {
    struct Case {
        QString address, scheme, user, password, host, port, path;
    };
    const std::vector<Case> cases = {
        {"http://example.com", "http", "", "", "example.com", "", ""},
        {"http://u:p@h:81/a?b#c", "http", "u", "p", "h", "81", "/a?b#c"},
        {"http://h?q=/x", "http", "", "", "h", "", "?q=/x"},
        {"https://h/x", "https", "", "", "h", "", "/x"},
        {"HTTP://h/x", "", "", "", "", "", ""},
        {"/bare/path", "", "", "", "", "", "/bare/path"},
        {"host.org/page", "", "", "", "host.org", "", "/page"},
        {"http://a@b@h", "http", "a@b", "", "h", "", ""},
        {"http://u:p@h", "http", "u", "p", "h", "", ""},
    };
    for (const Case& c : cases) {
        const THttpAddress a = splitHttpAddress(c.address);
        const std::string where = c.address.toStdString();
        EXPECT_EQ(a.Scheme, c.scheme) << where;
        EXPECT_EQ(a.User, c.user) << where;
        EXPECT_EQ(a.Password, c.password) << where;
        EXPECT_EQ(a.Host, c.host) << where;
        EXPECT_EQ(a.Port, c.port) << where;
        EXPECT_EQ(a.Path, c.path) << where;
    }
}

} // namespace
