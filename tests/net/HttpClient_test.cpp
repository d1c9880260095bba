#include "net/HttpClient.h"
#include "support/ScriptedServer.h"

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
    EXPECT_EQ(server.connectionCount(), THttpClient::kMaxRelocations + 1);
    EXPECT_EQ(hops, THttpClient::kMaxRelocations);
    EXPECT_EQ(client.StatusCode(), 302);
    EXPECT_EQ(client.ReasonPhrase(), "too many relocations");
    EXPECT_EQ(log, (Log{"done:1:20002"}));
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

// No document can be had from these: the request fails with the reason in words.
TEST_F(HttpClientTest, BrokenResponsesAreFailures) {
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
        {"HTTP/1.0 200 Cut\r\nContent-Type: text/pl", 200,
         "the connection closed before the response header was complete"},
        {"", 0, "the connection closed before the response header was complete"},
    };
    for (const Case& c : cases) {
        ScriptedServer peer;
        peer.addScript({S::send(c.response), S::close()});
        log.clear();
        client.URL = peer.url("/");
        client.Get();
        EXPECT_EQ(log, (Log{"done:1:20001"})) << c.reason.toStdString();
        EXPECT_EQ(client.StatusCode(), c.status) << c.reason.toStdString();
        EXPECT_EQ(client.ReasonPhrase(), c.reason);
        EXPECT_EQ(client.ErrorCode(), httpBrokenResponse);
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
        {QString("http://127.0.0.1:%1/").arg(refusingPort), 10061, "Connection refused"},
        {"http://127.0.0.1:0/", 10049, "can't connect: Cannot assign requested address"},
        {"http://127.0.0.1:http/", 10022, "can't connect: Invalid argument"},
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
    client.OnHeaderData = [this](THttpClient* c) {
        log.push_back("hdata:" + c->RcvdHeader().last().toStdString());
    };
    client.OnHeaderEnd = [this](THttpClient*) { log.push_back("hend"); };
    get("/");
    EXPECT_EQ(log, (Log{"hdata:HTTP/1.0 200 OK", "hdata:Set-Cookie: a=b", "hend", "begin", "data:x",
                        "end", "done:1:0"}));
}

TEST(HttpClientAddressSplitTest, PartsOfAnAddress) {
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

// A header that never ends, or ends too late, is refused before it can fill memory.
TEST_F(HttpClientTest, HeaderFloodsAreBrokenResponses) {
    auto lines = [](int count, int width) {
        QByteArray header = "HTTP/1.0 200 OK\r\n";
        for (int i = 1; i < count; ++i)
            header += "X-" + QByteArray::number(i) + ": " + QByteArray(width, 'f') + "\r\n";
        return header;
    };
    struct Case {
        const char* what;
        QByteArray response;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"as many lines as allowed", lines(THttpClient::kMaxHeaderLines, 4) + "\r\nok", true},
        {"one line too many", lines(THttpClient::kMaxHeaderLines + 1, 4) + "\r\nok", false},
        {"just under the size bound", lines(60, 1000) + "\r\nok", true},
        {"over the size bound", lines(70, 1000) + "\r\nok", false},
        {"a stream of lines that never ends", lines(30000, 60), false},
    };
    for (const Case& c : cases) {
        ScriptedServer peer;
        // A refused header gets no close from the server: only the client's bound ends it.
        peer.addScript({S::send(c.response), c.accepted ? S::close() : S::pause(10000)});
        log.clear();
        client.URL = peer.url("/");
        client.Get();
        if (c.accepted) {
            EXPECT_EQ(log, (Log{"begin", "data:ok", "end", "done:1:0"})) << c.what;
            continue;
        }
        EXPECT_EQ(log, (Log{"done:1:20001"})) << c.what;
        EXPECT_EQ(client.ReasonPhrase(), "HTTP header too large") << c.what;
        EXPECT_EQ(client.ErrorCode(), httpBrokenResponse) << c.what;
        EXPECT_LE(client.RcvdHeader().size(), THttpClient::kMaxHeaderLines) << c.what;
        EXPECT_LE(client.RcvdHeader().join("\r\n").size(), THttpClient::kMaxHeaderBytes) << c.what;
    }
}

TEST_F(HttpClientTest, RequestThatTricklesEndsAtItsTotalBound) {
    client.TimeoutMs = 5000;
    client.TotalTimeoutMs = 400;
    S::Script trickle{S::send("HTTP/1.0 200 OK\r\n\r\n")};
    for (int i = 0; i < 200; ++i) {
        trickle.push_back(S::pause(50));
        trickle.push_back(S::send("x"));
    }
    server.addScript(trickle);
    get("/slow");
    EXPECT_EQ(client.ReasonPhrase(), "timed out");
    EXPECT_EQ(client.ErrorCode(), 10060);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "begin");
    EXPECT_EQ(log[log.size() - 2], "end");
    EXPECT_EQ(log.back(), "done:1:10060");
    EXPECT_LT(client.RcvdCount(), 200);
}

// A handler that keeps its own event loop running past both bounds (a message box left
// open) still gets every end event once.
TEST_F(HttpClientTest, EndOfRequestIsRaisedOnceWhenAHandlerOutlastsTheTimeouts) {
    struct Case {
        const char* what;
        QByteArray response;
        std::string waitIn; // the event whose handler runs the loop
        Log expected;
    };
    const std::vector<Case> cases = {
        {"the end of the document",
         "HTTP/1.0 200 OK\r\n\r\npage",
         "end",
         {"begin", "data:page", "end", "done:1:0"}},
        {"the last line of a header-less page",
         "<html>\nlast line",
         "data:last line",
         {"begin", "data:<html>", "data:last line", "end", "done:1:0"}},
    };
    for (const Case& c : cases) {
        ScriptedServer peer;
        peer.addScript({S::send(c.response), S::close()});
        client.TimeoutMs = 100;
        client.TotalTimeoutMs = 200;
        log.clear();
        auto modal = [&](const std::string& event) {
            log.push_back(event);
            if (event != c.waitIn)
                return;
            QEventLoop loop;
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
            loop.exec();
        };
        client.OnDocData = [&](THttpClient*, const char* b, int n) {
            modal("data:" + std::string(b, n));
        };
        client.OnDocEnd = [&](THttpClient*) { modal("end"); };
        client.URL = peer.url("/");
        client.Get();
        EXPECT_EQ(log, c.expected) << c.what;
        EXPECT_EQ(client.ErrorCode(), 0) << c.what;
    }
}

// What a window handler throws ends the request cleanly and reaches the caller of Get().
TEST_F(HttpClientTest, HandlerExceptionEndsTheRequestAndIsRethrownFromGet) {
    struct CannotCreate : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    struct Case {
        std::string thrower;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"header", {"header", "done:1:10053"}},
        {"begin", {"header", "begin", "done:1:10053"}},
        {"data", {"header", "begin", "data:first", "end", "done:1:10053"}},
        {"end", {"header", "begin", "data:first", "data:second", "end", "done:1:10053"}},
        {"done", {"header", "begin", "data:first", "data:second", "end", "done:1:0"}},
    };
    server.addScript(
        {S::send("HTTP/1.0 200 OK\r\n\r\nfirst"), S::pause(50), S::send("second"), S::close()});
    for (const Case& c : cases) {
        log.clear();
        auto event = [&](const std::string& name) {
            log.push_back(name);
            if (name.rfind(c.thrower, 0) == 0)
                throw CannotCreate("Cannot create file /nowhere/news.xml");
        };
        client.OnHeaderEnd = [&](THttpClient*) { event("header"); };
        client.OnDocBegin = [&](THttpClient*) { event("begin"); };
        client.OnDocData = [&](THttpClient*, const char* b, int n) {
            event("data:" + std::string(b, n));
        };
        client.OnDocEnd = [&](THttpClient*) { event("end"); };
        client.OnRequestDone = [&](THttpClient* sender, THttpRequest kind, quint16 error) {
            EXPECT_EQ(sender->State(), httpReady);
            event("done:" + std::to_string(kind) + ":" + std::to_string(error));
        };
        client.URL = server.url("/feed.xml");
        try {
            client.Get();
            ADD_FAILURE() << "Get() returned after a failing " << c.thrower << " handler";
        } catch (const CannotCreate& e) {
            EXPECT_STREQ(e.what(), "Cannot create file /nowhere/news.xml");
        }
        EXPECT_EQ(log, c.expected) << c.thrower;
        EXPECT_EQ(client.State(), httpReady);
    }
    // The client is ready for the next request.
    client.OnHeaderEnd = nullptr;
    SetUp();
    log.clear();
    EXPECT_NO_THROW(get("/again"));
    EXPECT_EQ(log, (Log{"begin", "data:first", "data:second", "end", "done:1:0"}));
}

TEST_F(HttpClientTest, CredentialsGoOnlyToTheHostTheyWereGivenFor) {
    const QByteArray given = "Authorization: Basic " + QByteArray("u:p").toBase64() + "\r\n";
    const QByteArray own = "Authorization: Basic " + QByteArray("x:y").toBase64() + "\r\n";
    struct Case {
        QByteArray location; // %1 stands for the port
        QByteArray expected; // the credentials of the second request, or empty
    };
    const std::vector<Case> cases = {
        {"/b", given},
        {"b", given},
        {"http://127.0.0.1:%1/b", given},
        {"http://localhost:%1/b", ""},
        {"http://x:y@localhost:%1/b", own},
    };
    for (const Case& c : cases) {
        ScriptedServer peer;
        const QByteArray port = QByteArray::number(peer.port());
        QByteArray location = c.location;
        location.replace("%1", port);
        peer.addScript(
            {S::send("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\n"), S::close()});
        peer.addScript({S::send("HTTP/1.0 200 OK\r\n\r\nhere"), S::close()});
        client.URL = QStringLiteral("http://u:p@127.0.0.1:%1/a").arg(peer.port());
        client.Get();
        ASSERT_EQ(peer.connectionCount(), 2) << location.constData();
        EXPECT_TRUE(peer.request(0).contains(given));
        const QByteArray second = peer.request(1);
        if (c.expected.isEmpty())
            EXPECT_FALSE(second.contains("Authorization")) << location.constData();
        else
            EXPECT_TRUE(second.contains(c.expected)) << location.constData();
    }
}

// A server that keeps the connection open after the whole body (a keep-alive answer)
// does not hold the request.
TEST_F(HttpClientTest, BodyEndsAtItsAnnouncedLength) {
    struct Case {
        const char* what;
        S::Script script;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"the body comes with the header",
         {S::send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")},
         {"begin", "data:hello", "end", "done:1:0"}},
        {"the body comes in pieces",
         {S::send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"), S::pause(50), S::send("hello"),
          S::pause(50), S::send("world")},
         {"begin", "data:hello", "data:world", "end", "done:1:0"}},
        {"more bytes than announced",
         {S::send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello, and more")},
         {"begin", "data:hello", "end", "done:1:0"}},
        {"a page whose header breaks off into its lines",
         {S::send("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n<html>\nabc\ndefghi\n")},
         {"begin", "data:<html>", "data:abc", "end", "done:1:0"}},
        {"an error page with its length",
         {S::send("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone")},
         {"begin", "data:gone", "end", "done:1:0"}},
    };
    for (const Case& c : cases) {
        ScriptedServer peer;
        S::Script script = c.script;
        script.push_back(S::pause(10000));
        peer.addScript(script);
        log.clear();
        client.URL = peer.url("/");
        client.Get();
        EXPECT_EQ(log, c.expected) << c.what;
        EXPECT_EQ(client.ErrorCode(), 0) << c.what;
        EXPECT_NE(client.ReasonPhrase(), "timed out") << c.what;
    }
}

// A truncated download is never taken for a complete one.
TEST_F(HttpClientTest, ResetByTheServerIsAnError) {
    struct Case {
        const char* what;
        QByteArray response;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"in a body of announced length",
         "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npart",
         {"begin", "data:part", "end", "done:1:10054"}},
        {"in a body read to the close",
         "HTTP/1.0 200 OK\r\n\r\npart",
         {"begin", "data:part", "end", "done:1:10054"}},
        {"in the header", "HTTP/1.0 200 OK\r\nContent-Ty", {"done:1:10054"}},
    };
    for (const Case& c : cases) {
        ScriptedServer peer;
        peer.addScript({S::send(c.response), S::pause(100), S::reset()});
        log.clear();
        client.URL = peer.url("/");
        client.Get();
        EXPECT_EQ(log, c.expected) << c.what;
        EXPECT_EQ(client.ErrorCode(), 10054) << c.what;
        EXPECT_EQ(client.ReasonPhrase(), "Connection reset by peer") << c.what;
    }
    // An orderly close stays a clean end.
    server.addScript({S::send("HTTP/1.0 200 OK\r\n\r\npart"), S::pause(100), S::close()});
    log.clear();
    get("/");
    EXPECT_EQ(log, (Log{"begin", "data:part", "end", "done:1:0"}));
}

// The enclosure probe wants the final header's fields and nothing of a large body.
TEST_F(HttpClientTest, HeaderOnlyRequestEndsAtTheFinalHeader) {
    const QByteArray body(4 * 1024 * 1024, 'm');
    server.addScript(
        {S::send("HTTP/1.0 302 Found\r\nLocation: /media/show.mp3\r\n\r\n"), S::close()});
    server.addScript({S::send("HTTP/1.0 200 OK\r\nContent-Type: Audio/MPEG\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n"),
                      S::pause(50), S::send(body), S::pause(10000)});
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    client.ReceiveStream = &sink;
    client.HeaderOnly = true;
    get("/episode");
    EXPECT_EQ(log, (Log{"done:1:0"}));
    ASSERT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(server.requestLine(1), "GET /media/show.mp3 HTTP/1.0");
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.ReasonPhrase(), "OK");
    EXPECT_EQ(client.ContentType(), "audio/mpeg");
    EXPECT_EQ(client.ContentLength(), body.size());
    EXPECT_EQ(client.RcvdCount(), 0);
    EXPECT_EQ(sink.size(), 0);
    EXPECT_EQ(client.ErrorCode(), 0);
}

TEST_F(HttpClientTest, AbortFromAHandlerEndsTheRequestOnce) {
    struct Case {
        std::string caller;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"header", {"header", "done:1:0"}},
        {"begin", {"header", "begin", "done:1:0"}},
        {"data", {"header", "begin", "data:first", "end", "done:1:0"}},
    };
    server.addScript({S::send("HTTP/1.0 200 OK\r\n\r\nfirst"), S::pause(50),
                      S::send(QByteArray(1024 * 1024, 's')), S::pause(10000)});
    for (const Case& c : cases) {
        log.clear();
        auto event = [&](THttpClient* sender, const std::string& name) {
            log.push_back(name);
            if (name.rfind(c.caller, 0) == 0)
                sender->Abort();
        };
        client.OnHeaderEnd = [&](THttpClient* s) { event(s, "header"); };
        client.OnDocBegin = [&](THttpClient* s) { event(s, "begin"); };
        client.OnDocData = [&](THttpClient* s, const char* b, int n) {
            event(s, "data:" + std::string(b, n));
        };
        get("/");
        EXPECT_EQ(log, c.expected) << c.caller;
        EXPECT_EQ(client.ErrorCode(), 0) << c.caller;
        EXPECT_EQ(client.State(), httpReady);
    }
}

// Like a Cancel button pressed while the window waits for a stalled server.
TEST_F(HttpClientTest, AbortWhileGetWaitsEndsTheRequest) {
    server.addScript({S::send("HTTP/1.0 200 OK\r\n\r\nstarted"), S::pause(10000)});
    QTimer::singleShot(200, &client, [this] { client.Abort(); });
    get("/stalled");
    EXPECT_EQ(log, (Log{"begin", "data:started", "end", "done:1:0"}));
    EXPECT_EQ(client.ErrorCode(), 0);
    EXPECT_NE(client.ReasonPhrase(), "timed out");
    client.Abort(); // no request in progress: nothing happens
    EXPECT_EQ(log.size(), 4u);
}

// A body that stops short of what its header promised is never taken for the whole page.
TEST_F(HttpClientTest, BodyCutShortIsAFailure) {
    const QByteArray page = "<html><body><a href=\"http://a/1\">One</a>"
                            "<a href=\"http://a/2\">Two</a><a href=\"http://a/3\">Three</a>"
                            "</body></html>";
    struct Case {
        const char* what;
        QByteArray response;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"fewer bytes than the announced length",
         "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" +
             page.left(67),
         {"begin", "data:" + page.left(67).toStdString(), "end", "done:1:20004"}},
        {"a chunked body without its last chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n wor",
         {"begin", "data:hello", "data: wor", "end", "done:1:20004"}},
        {"a chunked body that ends after a chunk's data",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
         {"begin", "data:hello", "end", "done:1:20004"}},
    };
    for (const Case& c : cases) {
        ScriptedServer peer;
        peer.addScript({S::send(c.response), S::pause(50), S::close()});
        log.clear();
        client.URL = peer.url("/");
        client.Get();
        EXPECT_EQ(log, c.expected) << c.what;
        EXPECT_EQ(client.ErrorCode(), httpBodyIncomplete) << c.what;
        EXPECT_EQ(client.ReasonPhrase(), "the connection closed before the page was complete")
            << c.what;
        EXPECT_EQ(client.StatusCode(), 200) << c.what;
    }
}

// Servers answer our HTTP/1.0 request in chunks now and then: the page is the chunks' data.
TEST_F(HttpClientTest, ChunkedBodyIsDecoded) {
    struct Case {
        const char* what;
        S::Script script;
        Log expected;
    };
    const QByteArray header = "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n"
                              "Content-Length: 999\r\n\r\n";
    const std::vector<Case> cases = {
        {"chunks, an extension, a trailer and a connection kept open",
         {S::send(header +
                  "5\r\nhello\r\nA;name=value\r\n, chunked!\r\n0\r\nX-Trailer: t\r\n\r\n")},
         {"begin", "data:hello", "data:, chunked!", "end", "done:1:0"}},
        {"sizes and data split over reads",
         {S::send(header + "1"), S::pause(50), S::send("0\r\n0123456"), S::pause(50),
          S::send("789abcdef\r"), S::pause(50), S::send("\n0\r\n\r\n")},
         {"begin", "data:0123456", "data:789abcdef", "end", "done:1:0"}},
        {"an empty chunked body", {S::send(header + "0\r\n\r\n")}, {"done:1:0"}},
    };
    for (const Case& c : cases) {
        ScriptedServer peer;
        S::Script script = c.script;
        script.push_back(S::pause(10000));
        peer.addScript(script);
        log.clear();
        client.URL = peer.url("/");
        client.Get();
        EXPECT_EQ(log, c.expected) << c.what;
        EXPECT_EQ(client.ErrorCode(), 0) << c.what;
        EXPECT_NE(client.ReasonPhrase(), "timed out") << c.what;
        EXPECT_EQ(client.ContentLength(), -1) << c.what;
    }
    // Chunk sizes that are no numbers make the body unreadable.
    for (const QByteArray& size : {QByteArray("zz"), QByteArray("-5"), QByteArray(""),
                                   QByteArray(2000, '1'), QByteArray("fffffffffffffffff")}) {
        ScriptedServer peer;
        peer.addScript({S::send(header + size + "\r\nhello\r\n0\r\n\r\n"), S::pause(10000)});
        log.clear();
        client.URL = peer.url("/");
        client.Get();
        EXPECT_EQ(log, Log{"done:1:20001"}) << size.left(20).constData();
        EXPECT_EQ(client.ReasonPhrase(), "HTTP chunk size is not a number");
    }
}

// A body without end (announced or not, chunked or not) ends at the client's limit instead of
// filling memory or the disk.
TEST_F(HttpClientTest, BodyOverTheLimitEndsTheRequest) {
    constexpr qint64 limit = 64 * 1024;
    client.MaxBodyBytes = limit;
    const QByteArray block(16 * 1024, 'x');
    S::Script endless{S::send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n")};
    S::Script endlessChunks{S::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")};
    for (int i = 0; i < 64; ++i) {
        endless.push_back(S::send(block));
        endlessChunks.push_back(S::send("4000\r\n" + block + "\r\n"));
    }
    struct Case {
        const char* what;
        S::Script script;
        bool documentEvents;
    };
    const std::vector<Case> cases = {
        {"an endless body", endless, true},
        {"endless chunks", endlessChunks, true},
        {"an announced length over the limit",
         {S::send("HTTP/1.0 200 OK\r\nContent-Length: 65537\r\n\r\n" + block)},
         false},
        {"a chunk over the limit",
         {S::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10001\r\n" + block)},
         false},
    };
    for (const Case& c : cases) {
        ScriptedServer peer;
        S::Script script = c.script;
        script.push_back(S::pause(10000));
        peer.addScript(script);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        client.ReceiveStream = &sink;
        log.clear();
        client.URL = peer.url("/");
        client.Get();
        EXPECT_EQ(client.ErrorCode(), httpBodyTooLarge) << c.what;
        EXPECT_EQ(client.ReasonPhrase(), "the document is larger than 65536 bytes") << c.what;
        EXPECT_LE(client.RcvdCount(), limit) << c.what;
        EXPECT_EQ(sink.size(), client.RcvdCount()) << c.what;
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "done:1:20003") << c.what;
        EXPECT_EQ(log.front() == "begin", c.documentEvents) << c.what;
    }
    // The limit is the client's own: a page of exactly that size is whole.
    ScriptedServer exact;
    exact.addScript(
        {S::send("HTTP/1.0 200 OK\r\n\r\n"), S::send(QByteArray(limit, 'y')), S::close()});
    client.ReceiveStream = nullptr;
    client.URL = exact.url("/");
    client.Get();
    EXPECT_EQ(client.ErrorCode(), 0);
    EXPECT_EQ(client.RcvdCount(), limit);
}

// The enclosure probe reads only a header: media far larger than a page are fine.
TEST_F(HttpClientTest, HeaderOnlyRequestIgnoresTheBodyLimit) {
    const QByteArray length = QByteArray::number(THttpClient::kMaxBodyBytes * 8);
    server.addScript({S::send("HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                              length + "\r\n\r\nftypmp42"),
                      S::pause(10000)});
    client.HeaderOnly = true;
    get("/film.mp4");
    EXPECT_EQ(log, (Log{"done:1:0"}));
    EXPECT_EQ(client.ContentLength(), THttpClient::kMaxBodyBytes * 8);
    EXPECT_EQ(client.ReasonPhrase(), "OK");
}

} // namespace
