// The unattended run as cron starts it: the real program in a child process,
// with no display, over a temporary program directory, capturing pages from a
// loopback web server and publishing into a local directory or onto the FTP
// server from Debian. Every run is bounded by a timeout. The last tests run
// the window in this process, as a run with a display would.
#include "app/SettingsKeys.h"
#include "capture/SelectorSettings.h"
#include "editing/TopicDate.h"
#include "form/FormFixture.h"
#include "support/FtpTestServer.h"
#include "support/PageServer.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#ifndef QUILLO_PROGRAM
#error "QUILLO_PROGRAM names the quillo executable"
#endif

namespace {

// How a child run of the program ended.
struct RunResult {
    bool finished = false; // ended by itself within the timeout
    // Stays -1 unless the child exited normally, so a crash or a kill also reads as -1.
    int exitCode = -1;
    // Both streams are read only after the child has ended.
    QString standardError;
    QString standardOutput;
};

// The titles of a feed file's items, as the program's own reader loads them;
// {"<unreadable>"} when it does not load.
QStringList titlesIn(const QString& path) {
    TXmlObjModel model;
    if (!model.loadFromSource(path.toStdString()))
        return {QStringLiteral("<unreadable>")};
    QStringList titles;
    const TXmlNodeList items = model.document()->getElementsByTagName(u"item");
    for (long i = 0; i < items.length(); ++i)
        titles << QString::fromStdU16String(textOf(selectNodesOf(items.item(i), u"title").item(0)));
    return titles;
}

// An item of a published feed as feedparser reads it.
struct ReadItem {
    QString title;
    QString link;
    QString published;
    QString id;
};

// The result of readWithFeedparser. wellFormed is false unless feedparser's bozo flag came back
// false, and problem joins the exception text with the reader's standard error.
struct ReadFeed {
    bool wellFormed = false;
    QString problem;
    std::vector<ReadItem> items;

    QStringList titles() const {
        QStringList out;
        for (const ReadItem& item : items)
            out << item.title;
        return out;
    }
    // Returns the first item whose link is exactly this one, or nullptr; the pointer is valid only
    // while items is left unchanged.
    const ReadItem* withLink(const QString& link) const {
        for (const ReadItem& item : items)
            if (item.link == link)
                return &item;
        return nullptr;
    }
};

// Runs feedparser in a separate Python process, so a published feed is judged by a reader other
// than the program's own parser.
ReadFeed readWithFeedparser(const QString& path) {
    QProcess reader;
    // The script takes the file path as its only argument and prints one JSON object: the bozo
    // flag, the text of any parse exception, and title, link, published and id for each entry,
    // each empty when the entry lacks it.
    reader.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import feedparser, json, sys\n"
                        "d = feedparser.parse(sys.argv[1])\n"
                        "print(json.dumps({'bozo': bool(d.bozo), 'problem': "
                        "str(d.get('bozo_exception', '')),\n"
                        "  'items': [{'title': e.get('title', ''), 'link': e.get('link', ''),\n"
                        "             'published': e.get('published', ''), 'id': e.get('id', '')}\n"
                        "            for e in d.entries]}))\n"),
         path});
    ReadFeed feed;
    // One minute bounds the reader. On a timeout it is killed and reaped, and the result stays not
    // well-formed, with only a note.
    if (!reader.waitForFinished(60000)) {
        reader.kill();
        reader.waitForFinished();
        feed.problem = QStringLiteral("feedparser did not finish");
        return feed;
    }
    const QJsonObject result = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    // toBool(true) makes missing or unparsable output count as malformed, because an absent bozo
    // key reads as true.
    feed.wellFormed = !result.value(QStringLiteral("bozo")).toBool(true);
    feed.problem = result.value(QStringLiteral("problem")).toString() +
                   QString::fromUtf8(reader.readAllStandardError());
    for (const QJsonValue value : result.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = value.toObject();
        feed.items.push_back({item.value(QStringLiteral("title")).toString(),
                              item.value(QStringLiteral("link")).toString(),
                              item.value(QStringLiteral("published")).toString(),
                              item.value(QStringLiteral("id")).toString()});
    }
    return feed;
}

// The capture source holds two linked headlines, whose titles each successful run publishes in
// page order.
const QByteArray page = "<html><body><h1>Today</h1>"
                        "<p><a href=\"http://news.test/one.html\">First story</a></p>"
                        "<p><a href=\"http://news.test/two.html\">Second story</a></p>"
                        "</body></html>";

// Each test gets a feed news.xml in the program directory with one old item, a page server serving
// page, and settings that capture that page and publish the feed as public.xml into a www
// directory under a separate temporary directory.
class UnattendedRunTest : public FormFixture {
protected:
    PageServer server;
    QTemporaryDir elsewhere; // the child's working directory and the local target
    QString feedPath;
    QString publishDir;
    QString publishedPath;

    void SetUp() override {
        FormFixture::SetUp();
        ASSERT_TRUE(elsewhere.isValid());
        feedPath = homePath(QStringLiteral("news.xml"));
        publishDir = elsewhere.path() + QStringLiteral("/www");
        publishedPath = publishDir + QStringLiteral("/public.xml");
        ASSERT_TRUE(QDir().mkpath(publishDir));
        // The old item carries a fixed date, so tests can tell a kept date from a run's own time.
        writeFile(feedPath,
                  feed("News", "<item><title><![CDATA[Old story]]></title>"
                               "<link>http://news.test/old.html</link>"
                               "<pubDate>Mon, 02 Mar 2026 08:00:00 +0000</pubDate></item>"));
        // Settings are keyed by the full feed path, so the child must resolve news.xml to this
        // same feedPath for them to apply.
        server.serve("/page.html", {page});
        TIniFile ini = settings();
        ini.writeString(feedPath, SettingsKeys::Capture, server.url(QStringLiteral("/page.html")));
        ini.writeString(feedPath, SettingsKeys::FileName, QStringLiteral("public.xml"));
        // The publish location and its local directory live in the shared publish section, not in
        // the feed's own section.
        ini.writeString(SettingsKeys::PublishSection, SettingsKeys::Location,
                        SettingsKeys::LocalRadioLocation);
        ini.writeString(SettingsKeys::PublishSection, SettingsKeys::LocalPath, publishDir);
    }

    // Runs the program as cron would: no display of any kind, the program
    // directory in QUILLO_HOME, another working directory. The web server of
    // this process keeps serving while the child runs.
    RunResult run(const QStringList& arguments) {
        // The process is owned here and destroyed only after finish has collected its result.
        const std::unique_ptr<QProcess> child = startRun(arguments);
        return finish(*child);
    }

    // Starts the program as run() does, and returns while it runs.
    std::unique_ptr<QProcess> startRun(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing every display variable makes the child take its path without a window, as under
        // cron. The rest of the environment, SSL_CERT_FILE included, is inherited.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("QUILLO_HOME"), home.path());
        auto child = std::make_unique<QProcess>();
        child->setProcessEnvironment(environment);
        // A working directory other than the program directory shows that a relative feed name
        // resolves against QUILLO_HOME, not the current directory.
        child->setWorkingDirectory(elsewhere.path());
        child->start(QStringLiteral(QUILLO_PROGRAM), arguments);
        // A failure to start is not reported here; finish notices it and returns an unfinished
        // result.
        child->waitForStarted(30000);
        return child;
    }

    // Waits for a started run to end by itself (killed after the timeout).
    static RunResult finish(QProcess& child) {
        RunResult result;
        // A child that never started gives finished false and exit code -1 at once.
        if (child.state() == QProcess::NotRunning && child.error() == QProcess::FailedToStart)
            return result;
        result.finished =
            QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 90000);
        if (!result.finished) {
            child.kill();
            child.waitForFinished();
        }
        // An exit after a crash or a kill is reported as -1, so it cannot pass for a status of 0
        // or 2.
        result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        result.standardError = QString::fromUtf8(child.readAllStandardError());
        result.standardOutput = QString::fromUtf8(child.readAllStandardOutput());
        return result;
    }

    // Serves the page but holds the connection open, so that a run waits in
    // its capture until the test calls server.sendNextPiece().
    void servePageHeld() {
        server.serve("/page.html", {page, "text/html", "200 OK", int(page.size())});
    }
    // Waits up to a minute for at least times requests in total since the test began, earlier
    // runs' requests included.
    bool pageRequested(qsizetype times = 1) {
        return QTest::qWaitFor([&] { return server.requestedPaths().size() >= times; }, 60000);
    }

    static std::string describe(const RunResult& result) {
        return "exit " + std::to_string(result.exitCode) +
               ", standard error: " + result.standardError.toStdString();
    }
};

// A feed that readers would misread does not go out unattended: the check's
// findings are the run's log, and nothing is published.
TEST_F(UnattendedRunTest, AFeedWithCheckErrorsIsNotPublished) {
    // A docs element holding plain text in the channel is an error for the feed check, so the run
    // must stop before publishing, with status 2 and a line beginning with the feed path and
    // error:.
    writeFile(feedPath, feed("News", "", "<docs>see our site</docs>"));
    const RunResult result = run({QStringLiteral("news.xml")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2) << describe(result);
    EXPECT_TRUE(result.standardError.contains(feedPath + QStringLiteral(": error: channel docs")))
        << describe(result);
    EXPECT_FALSE(QFile::exists(publishedPath));
}

TEST_F(UnattendedRunTest, TheCapturedHeadlinesArePublishedIntoTheLocalDirectory) {
    // Feed dates have whole-second precision, so a one-second margin on each side keeps a stamp
    // taken in the same second inside the bounds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const RunResult result = run({QStringLiteral("news.xml")});
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    // A published feed is no news, and captured topics carry their link as
    // guid: the feed check's one remark is the address this feed never got.
    EXPECT_EQ(result.standardError,
              feedPath + QStringLiteral(": warning: channel atom:link: The feed does not name "
                                        "its own address: fill in \"Feed address\" on the "
                                        "Publish page.\n"))
        << describe(result);
    // Exactly one request was made: the capture fetched the page once and nothing else.
    EXPECT_EQ(server.requestedPaths(), QList<QByteArray>{"/page.html"});

    // The page's headlines replace the feed's topics; the blank item the
    // clearing left is gone.
    const ReadFeed published = readWithFeedparser(publishedPath);
    EXPECT_TRUE(published.wellFormed) << published.problem.toStdString();
    EXPECT_EQ(published.titles(),
              (QStringList{QStringLiteral("First story"), QStringLiteral("Second story")}));
    for (const ReadItem& item : published.items) {
        // Every captured item is stamped with the run's time, which must fall between the two
        // clock readings.
        const auto date = parseFeedDate(item.published);
        ASSERT_TRUE(date) << item.published.toStdString();
        EXPECT_GE(*date, before);
        EXPECT_LE(*date, after);
    }
    // The stored feed and the published copy hold the same titles, so the run stored what it
    // published.
    EXPECT_EQ(readWithFeedparser(feedPath).titles(), published.titles());
}

TEST_F(UnattendedRunTest, TheFeedIsStoredOnTheFtpServerWhenTheLoginIsAccepted) {
    testsupport::FtpTestServer ftp;
    ASSERT_TRUE(ftp.start());
    // An empty placeholder makes the feeds directory exist on the server and gives a known listing
    // to compare against after the refused login.
    ftp.write("feeds/.keep", "");
    TIniFile ini = settings();
    ini.writeString(SettingsKeys::PublishSection, SettingsKeys::Location,
                    SettingsKeys::FTPRadioLocation);
    ini.writeString(SettingsKeys::PublishSection, SettingsKeys::FTPPath,
                    QString::fromStdString(ftp.host() + "/feeds"));
    // User and password go in the feed's own section, while location and host path go in the
    // publish section.
    ini.writeString(feedPath, SettingsKeys::UserID, QString::fromStdString(ftp.user));

    // A refused login publishes nothing and says so.
    ini.writeString(feedPath, SettingsKeys::Password, QStringLiteral("wrong"));
    const RunResult refused = run({QStringLiteral("news.xml")});
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.exitCode, 2) << describe(refused);
    EXPECT_TRUE(refused.standardError.contains(QStringLiteral("was not published")))
        << describe(refused);
    // The listing still holds only the placeholder, so the refused run uploaded nothing.
    EXPECT_EQ(ftp.names("feeds"), std::vector<std::string>{".keep"});

    ini.writeString(feedPath, SettingsKeys::Password, QString::fromStdString(ftp.password));
    const RunResult result = run({QStringLiteral("news.xml")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    const QString stored = elsewhere.path() + QStringLiteral("/stored.xml");
    // The upload is copied out of the server into a local file because readWithFeedparser takes a
    // file path.
    writeFile(stored, QByteArray::fromStdString(ftp.read("feeds/public.xml")));
    const ReadFeed published = readWithFeedparser(stored);
    EXPECT_TRUE(published.wellFormed) << published.problem.toStdString();
    EXPECT_EQ(published.titles(),
              (QStringList{QStringLiteral("First story"), QStringLiteral("Second story")}));
    // The local directory is not the target.
    EXPECT_FALSE(QFile::exists(publishedPath));
}

TEST_F(UnattendedRunTest, AnAddressArgumentIsDownloadedFirstAndTheRunWorksOnTheDownload) {
    // With the local feed removed, the download has to create it, and the published titles then
    // come from the page, not from the downloaded item.
    QFile::remove(feedPath);
    server.serve("/feeds/news.xml",
                 {feed("Downloaded", "<item><title><![CDATA[Old story]]></title>"
                                     "<link>http://news.test/old.html</link></item>"),
                  "application/rss+xml"});
    // The "http" test is on the lower-cased argument.
    QString address = server.url(QStringLiteral("/feeds/news.xml"));
    // Replacing the first four characters makes the scheme upper-case HTTP, yet the download must
    // still happen.
    address.replace(0, 4, QStringLiteral("HTTP"));

    const RunResult result = run({address});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    // The download comes first and the capture second, each exactly once.
    EXPECT_EQ(server.requestedPaths(), (QList<QByteArray>{"/feeds/news.xml", "/page.html"}));
    const ReadFeed published = readWithFeedparser(publishedPath);
    EXPECT_TRUE(published.wellFormed) << published.problem.toStdString();
    EXPECT_EQ(published.titles(),
              (QStringList{QStringLiteral("First story"), QStringLiteral("Second story")}));
    // The download landed at feedPath, the program directory's news.xml. That file now holds the
    // captured titles, and the settings remember it as the publication file.
    EXPECT_EQ(readWithFeedparser(feedPath).titles(), published.titles());
    EXPECT_EQ(
        settings().readString(SettingsKeys::PublicationSection, SettingsKeys::FilePath, QString()),
        feedPath);
}

// Today's feeds and pages are on https: both the download and the capture
// verify the server's certificate (the test authority is trusted through
// SSL_CERT_FILE, which the child inherits).
TEST_F(UnattendedRunTest, AnHttpsAddressIsDownloadedAndItsHttpsPageCaptured) {
    ASSERT_TRUE(testsupport::testAuthority().ok()) << testsupport::testAuthority().error();
    // Kept for the whole test, so the trust is in place when the child starts and inherits it.
    const testsupport::TrustTestAuthority trust;
    const QSslConfiguration config = serverTls(QStringLiteral("localhost"));
    ScriptedServer secure(&config);
    const QString base = QStringLiteral("https://localhost:%1").arg(secure.port());
    QFile::remove(feedPath);
    // The two scripts answer the run's two connections in order: the first sends the feed and
    // closes, and the second sends a page of two links and closes.
    secure.addScript({ScriptedServer::send("HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml"
                                           "\r\n\r\n" +
                                           feed("Downloaded", "<item><title>Old</title>"
                                                              "<link>https://news.test/old</link>"
                                                              "</item>")),
                      ScriptedServer::close()});
    secure.addScript({ScriptedServer::send(
                          "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                          "<a href=\"https://news.test/s1\">Secure one</a>"
                          "<a href=\"https://news.test/s2\">Secure two</a>"),
                      ScriptedServer::close()});
    // The capture address is written under the final feed path's section, so it applies to the
    // file that the download writes.
    settings().writeString(feedPath, SettingsKeys::Capture, base + QStringLiteral("/front"));

    const RunResult result = run({base + QStringLiteral("/feeds/news.xml")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    // Each request line was read through TLS, so both the download and the capture passed
    // verification against the test authority.
    ASSERT_EQ(secure.connectionCount(), 2);
    EXPECT_EQ(secure.requestLine(0), "GET /feeds/news.xml HTTP/1.0");
    EXPECT_EQ(secure.requestLine(1), "GET /front HTTP/1.0");
    const ReadFeed published = readWithFeedparser(publishedPath);
    EXPECT_TRUE(published.wellFormed) << published.problem.toStdString();
    EXPECT_EQ(published.titles(),
              (QStringList{QStringLiteral("Secure one"), QStringLiteral("Secure two")}));
}

TEST_F(UnattendedRunTest, AnAddressThatGivesNoFeedEndsTheRunWithoutWritingAnything) {
    // Answers with HTML instead of a feed, for the second case.
    server.serve("/feeds/page.xml", {"<html><body>No feed here</body></html>"});
    const struct {
        const char* path;
        const char* message; // %1: the address
    } cases[] = {
        {"/feeds/gone.xml", "The feed could not be downloaded from %1: 404 Not Found."},
        {"/feeds/page.xml", "Selected Publication file is not properly formatted."},
    };
    // The local feed is read once before the loop, and neither failure may change it.
    const QByteArray before = readFile(feedPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString address = server.url(QString::fromLatin1(c.path));

        const RunResult result = run({address});

        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 2) << describe(result);
        EXPECT_TRUE(result.standardError.contains(QString::fromLatin1(c.message).arg(address)))
            << describe(result);
        EXPECT_TRUE(result.standardError.contains(QStringLiteral("was not published")))
            << describe(result);
        // The last request is this case's own address, so the run stopped after the download and
        // never fetched the capture page.
        EXPECT_EQ(server.requestedPaths().constLast(), QByteArray(c.path));
        EXPECT_FALSE(QFile::exists(publishedPath));
        EXPECT_EQ(readFile(feedPath), before);
        // Nothing was written under the address taken as a path either.
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("www")});
    }
}

// A capture that got nothing to publish: the run publishes nothing, and the
// feed keeps the topics it had.
struct FailedCaptureCase {
    const char* name;
    QByteArray path;
    // The response served at path; it is not used when refused is true.
    PageServer::Page page;
    bool refused;       // the address is a port nobody listens on
    const char* reason; // %1: the capture's address
};

// Each instance is one way a capture can fail, and the fixture's setup runs afresh for each.
class UnattendedRunFailedCaptureTest : public UnattendedRunTest,
                                       public ::testing::WithParamInterface<FailedCaptureCase> {};

TEST_P(UnattendedRunFailedCaptureTest, KeepsThePublishedCopyAndTheFeedAndEndsWithStatusTwo) {
    const FailedCaptureCase& c = GetParam();
    const QString address =
        c.refused ? QStringLiteral("http://127.0.0.1:%1/page.html").arg(testsupport::freePort())
                  : server.url(QString::fromLatin1(c.path));
    if (!c.refused)
        server.serve(c.path, c.page);
    settings().writeString(feedPath, SettingsKeys::Capture, address);
    // An earlier published copy, not even a feed, must survive byte for byte: a failed capture may
    // neither replace nor delete it.
    const QByteArray earlier = "the copy readers have now";
    writeFile(publishedPath, earlier);

    const RunResult result = run({QStringLiteral("news.xml")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2) << describe(result);
    EXPECT_TRUE(result.standardError.contains(QString::fromLatin1(c.reason).arg(address)))
        << describe(result);
    EXPECT_EQ(readFile(publishedPath), earlier);
    // The stored feed still lists only its old item.
    EXPECT_EQ(readWithFeedparser(feedPath).titles(), QStringList{QStringLiteral("Old story")});
}

// The refused case checks only the text up to the colon. NotFound shows that an error status fails
// the capture even though its body holds a link. Each instance's suffix is its case name.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedRunFailedCaptureTest,
    ::testing::Values(FailedCaptureCase{"Refused", "", {}, true, "Capture of %1 failed: "},
                      FailedCaptureCase{"NotFound",
                                        "/gone.html",
                                        {"<a href=\"http://news.test/x.html\">Error page link</a>",
                                         "text/html", "404 Not Found"},
                                        false,
                                        "Capture of %1 failed: 404 Not Found."},
                      FailedCaptureCase{"NoHeadlines",
                                        "/empty.html",
                                        {"<p>Nothing today</p>"},
                                        false,
                                        "No headlines were found on %1."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnattendedRunTest, AMissingOrDamagedFeedFileIsLeftAsItIsAndNothingIsPublished) {
    const struct {
        const char* name;
        std::optional<QByteArray> feedBytes; // none: no feed file
        const char* reason;
    } cases[] = {
        {"missing", std::nullopt, "does not exist"},
        {"damaged", feed("Cut", "<item><title>Half").left(120), "could not be read completely"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the feed removed. Only the damaged case writes it again, cut to
        // its first 120 bytes so that it cannot be read completely.
        QFile::remove(feedPath);
        if (c.feedBytes)
            writeFile(feedPath, *c.feedBytes);

        const RunResult result = run({QStringLiteral("news.xml")});

        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 2) << describe(result);
        EXPECT_TRUE(result.standardError.contains(QString::fromLatin1(c.reason)))
            << describe(result);
        EXPECT_TRUE(result.standardError.contains(QStringLiteral("was not published")))
            << describe(result);
        EXPECT_FALSE(QFile::exists(publishedPath));
        if (c.feedBytes)
            EXPECT_EQ(readFile(feedPath), *c.feedBytes);
        else
            EXPECT_FALSE(QFile::exists(feedPath));
        // Neither failure reaches the capture, so the page is never requested.
        EXPECT_TRUE(server.requestedPaths().isEmpty());
    }
}

TEST_F(UnattendedRunTest, APublisherThatStopsEarlyEndsTheRunWithItsReason) {
    // No local directory stored: the publisher has nowhere to write.
    settings().writeString(SettingsKeys::PublishSection, SettingsKeys::LocalPath, QString());

    const RunResult result = run({QStringLiteral("news.xml")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2) << describe(result);
    // Both the publisher's own reason and the run's summary line naming the feed must appear.
    EXPECT_TRUE(result.standardError.contains(QStringLiteral("Please select a Local Directory.")))
        << describe(result);
    EXPECT_TRUE(result.standardError.contains(QStringLiteral("The feed ") + feedPath +
                                              QStringLiteral(" was not published.")))
        << describe(result);
    EXPECT_FALSE(QFile::exists(publishedPath));
    // The capture itself went through.
    EXPECT_EQ(readWithFeedparser(feedPath).titles(),
              (QStringList{QStringLiteral("First story"), QStringLiteral("Second story")}));
}

TEST_F(UnattendedRunTest, ARefreshKeepsTheDatesOfStoriesItPublishedBefore) {
    // The old story is on the page again, and keeps its date and guid.
    writeFile(feedPath, feed("News", "<item><title><![CDATA[Old story]]></title>"
                                     "<link>http://news.test/one.html</link>"
                                     "<guid isPermaLink=\"false\">story-one</guid>"
                                     "<pubDate>Mon, 02 Mar 2026 08:00:00 +0000</pubDate></item>"));
    // The first run keeps the stored date and guid for the story whose link is on the page again,
    // while the story on the second link gets the run's time.
    const RunResult first = run({QStringLiteral("news.xml")});
    ASSERT_TRUE(first.finished);
    ASSERT_EQ(first.exitCode, 0) << describe(first);
    const ReadFeed once = readWithFeedparser(publishedPath);
    ASSERT_EQ(once.items.size(), 2u);
    const ReadItem* one = once.withLink(QStringLiteral("http://news.test/one.html"));
    const ReadItem* two = once.withLink(QStringLiteral("http://news.test/two.html"));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->published, QStringLiteral("Mon, 02 Mar 2026 08:00:00 +0000"));
    EXPECT_EQ(one->id, QStringLiteral("story-one"));
    // The new story's date is the run's time, so it differs from the stored one.
    EXPECT_NE(two->published, one->published);

    // The page gains a story: only that one is new.
    server.serve("/page.html",
                 {page.left(page.indexOf("</body>")) +
                  "<p><a href=\"http://news.test/three.html\">Third story</a></p></body></html>"});
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const RunResult second = run({QStringLiteral("news.xml")});
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    ASSERT_TRUE(second.finished);
    ASSERT_EQ(second.exitCode, 0) << describe(second);

    const ReadFeed twice = readWithFeedparser(publishedPath);
    EXPECT_TRUE(twice.wellFormed) << twice.problem.toStdString();
    EXPECT_EQ(twice.titles(),
              (QStringList{QStringLiteral("First story"), QStringLiteral("Second story"),
                           QStringLiteral("Third story")}));
    const ReadItem* oneAgain = twice.withLink(QStringLiteral("http://news.test/one.html"));
    const ReadItem* twoAgain = twice.withLink(QStringLiteral("http://news.test/two.html"));
    const ReadItem* three = twice.withLink(QStringLiteral("http://news.test/three.html"));
    ASSERT_TRUE(oneAgain && twoAgain && three);
    // The two stories already published keep exactly the dates and guid of the first run; only the
    // third gets the second run's time.
    EXPECT_EQ(oneAgain->published, one->published);
    EXPECT_EQ(oneAgain->id, QStringLiteral("story-one"));
    EXPECT_EQ(twoAgain->published, two->published);
    const auto threeDate = parseFeedDate(three->published);
    ASSERT_TRUE(threeDate) << three->published.toStdString();
    EXPECT_GE(*threeDate, before);
    EXPECT_LE(*threeDate, after);
}

// Killed by cron's timeout or the out-of-memory killer at any moment of a
// capture and its publishing, a run leaves the feed file with its old topics
// or with all the new ones, a backup (if any) of the old feed, and a
// published copy (if any) of the new one.
TEST_F(UnattendedRunTest, ARunKilledAtAnyMomentLeavesTheOldFeedOrTheWholeNewOne) {
    // With 3000 links, capturing and storing take long enough to be interrupted at many points.
    constexpr int links = 3000;
    QByteArray bigPage = "<html><body>";
    QStringList fresh;
    for (int i = 0; i < links; ++i) {
        // Each link sits on its own line ending in CR LF, and fresh lists the titles in page
        // order, the order the finished feed must show.
        bigPage += "<p><a href=\"http://news.test/s" + QByteArray::number(i) + ".html\">Story " +
                   QByteArray::number(i) + "</a></p>\r\n";
        fresh << QStringLiteral("Story %1").arg(i);
    }
    server.serve("/page.html", {bigPage + "</body></html>"});
    const QByteArray old = readFile(feedPath);
    const QStringList oldTitles{QStringLiteral("Old story")};
    const QString backupPath = homePath(QStringLiteral("news.bak"));

    // A whole run first, to know when its capture starts and how long the rest takes.
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<QProcess> whole = startRun({QStringLiteral("news.xml")});
    ASSERT_TRUE(pageRequested());
    // untilPage is the time from the start to the page request. rest, at least 10 ms, is the
    // capture, storing and publishing after it, and the kill points are spread across it.
    const qint64 untilPage = clock.elapsed();
    const RunResult completed = finish(*whole);
    const qint64 rest = std::max<qint64>(clock.elapsed() - untilPage, 10);
    ASSERT_EQ(completed.exitCode, 0) << describe(completed);
    // The whole run must have stored every fresh title, or the comparisons after each kill would
    // mean nothing.
    ASSERT_EQ(titlesIn(feedPath), fresh);

    constexpr int killPoints = 12;
    for (int k = 0; k < killPoints; ++k) {
        // Kill points run from 0 to rest in eleven equal steps; with rest at 1100 ms, k = 3 kills
        // 300 ms after the request.
        const qint64 after = rest * k / (killPoints - 1);
        SCOPED_TRACE("killed " + std::to_string(after) + " ms after the page was requested");
        // Each round starts again from the old feed, with no backup and no published copy.
        writeFile(feedPath, old);
        QFile::remove(backupPath);
        QFile::remove(publishedPath);
        const qsizetype requests = server.requestedPaths().size();

        const std::unique_ptr<QProcess> child = startRun({QStringLiteral("news.xml")});
        // Waits for this round's own request, one more than the count taken just before.
        ASSERT_TRUE(pageRequested(requests + 1));
        QTest::qWait(int(after));
        // On Unix kill sends SIGKILL, so the program gets no chance to tidy up.
        child->kill();
        child->waitForFinished();

        const QStringList feedTitles = titlesIn(feedPath);
        // The feed is either all old or all new, never partial; a file that does not load shows as
        // the single title <unreadable>.
        EXPECT_TRUE(feedTitles == oldTitles || feedTitles == fresh)
            << feedTitles.size() << " items: " << feedTitles.value(0).toStdString();
        // Any backup present is the old feed, and a feed already showing the new titles must have
        // that backup beside it.
        if (QFile::exists(backupPath))
            EXPECT_EQ(readFile(backupPath), old);
        if (feedTitles == fresh)
            EXPECT_EQ(readFile(backupPath), old);
        if (QFile::exists(publishedPath))
            EXPECT_EQ(titlesIn(publishedPath), fresh);
    }
}

// Another program writes the feed while the run waits for its page: the run
// keeps its hands off that feed and says why.
TEST_F(UnattendedRunTest, AFeedChangedByAnotherProgramDuringTheRunIsLeftAsItIs) {
    servePageHeld();
    const QByteArray theirs = feed("News", "<item><title>Their story</title>"
                                           "<link>http://news.test/theirs.html</link></item>");
    const std::unique_ptr<QProcess> child = startRun({QStringLiteral("news.xml")});
    ASSERT_TRUE(pageRequested());
    // The feed is rewritten after the request but before the page arrives, and only then is the
    // page released.
    writeFile(feedPath, theirs);
    server.sendNextPiece();
    const RunResult result = finish(*child);

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2) << describe(result);
    EXPECT_TRUE(result.standardError.contains(QStringLiteral("was changed by another program")))
        << describe(result);
    EXPECT_TRUE(result.standardError.contains(QStringLiteral("was not published")))
        << describe(result);
    // The other program's bytes stay, and no backup exists because the run stored nothing.
    EXPECT_EQ(readFile(feedPath), theirs);
    EXPECT_FALSE(QFile::exists(homePath(QStringLiteral("news.bak"))));
    EXPECT_FALSE(QFile::exists(publishedPath));
}

TEST_F(UnattendedRunTest, TwoRunsOnOneFeedNeverOverlap) {
    servePageHeld();
    // The first run holds the feed while its page is held back.
    const std::unique_ptr<QProcess> first = startRun({QStringLiteral("news.xml")});
    ASSERT_TRUE(pageRequested());

    // The second run must refuse at once with status 2 instead of waiting for the first, and it
    // makes no request of its own.
    const RunResult second = run({QStringLiteral("news.xml")});
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 2) << describe(second);
    EXPECT_TRUE(second.standardError.contains(QStringLiteral("A run on the feed ") + feedPath +
                                              QStringLiteral(" is in progress")))
        << describe(second);
    EXPECT_EQ(server.requestedPaths().size(), 1);

    server.sendNextPiece();
    const RunResult result = finish(*first);
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(readWithFeedparser(publishedPath).titles(),
              (QStringList{QStringLiteral("First story"), QStringLiteral("Second story")}));

    // The lock went with the first run.
    server.serve("/page.html", {page});
    const RunResult third = run({QStringLiteral("news.xml")});
    EXPECT_EQ(third.exitCode, 0) << describe(third);
}

// The backup is the feed as the run found it, once, as private as the feed:
// a private feed whose older backup was readable gets a private backup.
TEST_F(UnattendedRunTest, TheBackupIsTheFeedAsTheRunFoundItWithTheFeedsPermissions) {
    const QByteArray before = readFile(feedPath);
    const QString backupPath = homePath(QStringLiteral("news.bak"));
    writeFile(backupPath, "an older backup");
    // The feed is made owner-only and the old backup readable by all, so a backup that kept its
    // own mode would still show 0644.
    ASSERT_EQ(::chmod(QFile::encodeName(feedPath).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(backupPath).constData(), 0644), 0);

    const RunResult result = run({QStringLiteral("news.xml")});

    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(readFile(backupPath), before);
    struct stat feedSt {
    }, backupSt{};
    ASSERT_EQ(::stat(QFile::encodeName(feedPath).constData(), &feedSt), 0);
    ASSERT_EQ(::stat(QFile::encodeName(backupPath).constData(), &backupSt), 0);
    // Only the permission bits are compared; the file type bits are masked out.
    EXPECT_EQ(feedSt.st_mode & 07777, 0600u);
    // The backup took the feed's 0600 even though it replaced a 0644 file.
    EXPECT_EQ(backupSt.st_mode & 07777, 0600u);
    EXPECT_EQ(titlesIn(feedPath),
              (QStringList{QStringLiteral("First story"), QStringLiteral("Second story")}));
}

// A run that stops before its end, whatever stops it, leaves the feed and
// its backup as they were.
TEST_F(UnattendedRunTest, ARunThatCannotWriteWhatItNeedsLeavesTheFeedAsItWas) {
    const QString backupPath = homePath(QStringLiteral("news.bak"));
    const QString settingsPath = homePath(QStringLiteral("quillo.ini"));
    const struct {
        const char* name;
        // arrange breaks one thing the run needs, and undo puts it back right after the run,
        // before any assertion, so a failed case cannot leave it broken for the next.
        std::function<void()> arrange;
        std::function<void()> undo;
        const char* reason;
    } cases[] = {
        {"settings marked read-only",
         [&] { ::chmod(QFile::encodeName(settingsPath).constData(), 0444); },
         [&] { ::chmod(QFile::encodeName(settingsPath).constData(), 0644); }, "quillo.ini"},
        {"no place for the backup", [&] { QDir().mkpath(backupPath + QStringLiteral("/x")); },
         [&] { QDir(backupPath).removeRecursively(); }, "news.bak"},
    };
    // The first case makes the settings file unwritable, and the second puts a directory where
    // news.bak must go, so the backup cannot be written.
    const QByteArray before = readFile(feedPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const RunResult result = run({QStringLiteral("news.xml")});
        c.undo();

        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 2) << describe(result);
        // The message names the file that the run could not write.
        EXPECT_TRUE(result.standardError.contains(QLatin1String(c.reason))) << describe(result);
        EXPECT_EQ(readFile(feedPath), before);
        EXPECT_FALSE(QFile::exists(publishedPath));
    }
}

TEST_F(UnattendedRunTest, TheCommandLineIsAnsweredWithoutAWindow) {
    const struct {
        QStringList arguments;
        int status;
        const char* standardOutput; // begins with this
        const char* standardError;  // contains this
    } cases[] = {
        {{"--help"}, 0, "Usage: quillo [FEED]", ""},
        {{"--version"}, 0, "Quillo Version 1.0\n", ""},
        {{"News"}, 2, "", "quillo: News names no feed file (its name must contain .xml)"},
        {{}, 2, "", "quillo: there is no display to open the window on"},
        {{"--verbose"}, 2, "", "quillo: unknown option --verbose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const RunResult result = run(c.arguments);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, c.status) << describe(result);
        // Standard output must begin with the expected text. When that text is empty the output
        // must be empty as well, and the same holds for standard error below.
        EXPECT_EQ(result.standardOutput.left(qsizetype(std::strlen(c.standardOutput))),
                  QString::fromUtf8(c.standardOutput))
            << result.standardOutput.toStdString();
        if (!*c.standardOutput)
            EXPECT_EQ(result.standardOutput, QString());
        EXPECT_TRUE(result.standardError.contains(QString::fromUtf8(c.standardError)))
            << describe(result);
        if (!*c.standardError)
            EXPECT_EQ(result.standardError, QString()) << describe(result);
    }
    // None of these command lines reaches the capture, so the page is never requested.
    EXPECT_TRUE(server.requestedPaths().isEmpty());
}

// ".xml" in any letter case names a feed.
TEST_F(UnattendedRunTest, AFeedNamedInCapitalsIsRefreshedToo) {
    // A copy of the feed under the upper-case name, with its own capture and file-name settings
    // keyed by that path.
    const QString upper = homePath(QStringLiteral("NEWS.XML"));
    writeFile(upper, readFile(feedPath));
    TIniFile ini = settings();
    ini.writeString(upper, SettingsKeys::Capture, server.url(QStringLiteral("/page.html")));
    ini.writeString(upper, SettingsKeys::FileName, QStringLiteral("public.xml"));

    const RunResult result = run({QStringLiteral("NEWS.XML")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(titlesIn(upper),
              (QStringList{QStringLiteral("First story"), QStringLiteral("Second story")}));
    // It publishes to the same public.xml, because the local directory comes from the publish
    // section.
    EXPECT_EQ(titlesIn(publishedPath), titlesIn(upper));
}

// An hourly run over a page that did not change stores nothing: readers see
// no new build date.
TEST_F(UnattendedRunTest, ARunOverAnUnchangedPageStoresNothingAndSaysSo) {
    const RunResult first = run({QStringLiteral("news.xml")});
    ASSERT_TRUE(first.finished);
    ASSERT_EQ(first.exitCode, 0) << describe(first);
    const QByteArray once = readFile(publishedPath);

    const RunResult second = run({QStringLiteral("news.xml")});
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0) << describe(second);
    // The second run finds nothing to change since the last publishing and stores nothing, yet it
    // still ends with status 0.
    EXPECT_TRUE(second.standardError.contains(
        "The feed is unchanged since it was last published to " + publishedPath +
        ": nothing was stored."))
        << describe(second);
    // Byte-equal output shows that not even the build date was rewritten.
    EXPECT_EQ(readFile(publishedPath), once);
}

TEST_F(UnattendedRunTest, TheRunPublishesTheNewestTopicsItIsToldToKeep) {
    // KeepTopics of 1 limits what is published, not what the feed stores.
    settings().writeString(feedPath, SettingsKeys::KeepTopics, QStringLiteral("1"));
    const RunResult result = run({QStringLiteral("news.xml")});
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    // Both captured stories have the run's time: the first in the page counts as newer.
    EXPECT_EQ(readWithFeedparser(publishedPath).titles(), QStringList{"First story"});
    EXPECT_EQ(readWithFeedparser(feedPath).titles(),
              (QStringList{QStringLiteral("First story"), QStringLiteral("Second story")}));
}

// With a display, the window of a run that stopped stays open for the person
// in front of it (this process stands in for a desktop).
TEST_F(UnattendedRunTest, UndoInAWindowTheRunLeftOpenStartsTheRunAgain) {
    // Without a local directory the publisher stops, and with a display present the run leaves its
    // window open instead of exiting.
    settings().writeString(SettingsKeys::PublishSection, SettingsKeys::LocalPath, QString());
    start({QStringLiteral("news.xml")});

    // UnattendedRun is set because the argument named a feed, even though the window is shown.
    EXPECT_TRUE(form->UnattendedRun);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Page->currentWidget(), form->PublishPage);
    // The stop raised no dialog.
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u'|').toStdString();
    EXPECT_EQ(server.requestedPaths(), QList<QByteArray>{"/page.html"});
    EXPECT_FALSE(QFile::exists(publishedPath));

    // The directory is there now: Undo runs the whole run again, which
    // publishes and closes the window.
    settings().writeString(SettingsKeys::PublishSection, SettingsKeys::LocalPath, publishDir);
    // Leaving the Publish page first, with the second page request below, shows that Undo repeats
    // the capture and not only the publishing.
    form->Page->setCurrentWidget(form->TopicsPage);
    QTest::mouseClick(form->UndoBtn, Qt::LeftButton);

    EXPECT_EQ(server.requestedPaths(), (QList<QByteArray>{"/page.html", "/page.html"}));
    EXPECT_EQ(readWithFeedparser(publishedPath).titles(),
              (QStringList{QStringLiteral("First story"), QStringLiteral("Second story")}));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->exitStatus(0), 0);
}

TEST_F(UnattendedRunTest, AnAdvancedCaptureThatEndsOnAnAnchorWithoutTextStillPublishesAndCloses) {
    QFile advancedPage(QStringLiteral(QUILLO_TEST_DATA "/capture/pages/advanced.html"));
    ASSERT_TRUE(advancedPage.open(QIODevice::ReadOnly));
    server.serve("/page.html", {advancedPage.readAll()});
    TIniFile ini = settings();
    // Advanced capture takes headlines and synopses from the elements named here. The page ends on
    // an anchor without text, and the run must still publish three stories and close.
    ini.writeBool(feedPath, SettingsKeys::AdvancedCapture, true);
    ini.writeString(feedPath, SettingsKeys::HeadlineTag, QStringLiteral("headline"));
    ini.writeString(feedPath, SettingsKeys::SynopsisTag, QStringLiteral("summary"));

    start({QStringLiteral("news.xml")});

    EXPECT_EQ(readWithFeedparser(publishedPath).titles(),
              (QStringList{QStringLiteral("Div story"), QStringLiteral("Span story"),
                           QStringLiteral("Relative story")}));
    // InViewMode and a hidden form show that the run finished and closed its window without any
    // dialog.
    EXPECT_TRUE(form->InViewMode);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u'|').toStdString();
}

TEST_F(UnattendedRunTest, AnHttpArgumentWithoutXmlIsAnOrdinaryStart) {
    // The remembered publication file is the one an ordinary start opens.
    settings().writeString(SettingsKeys::PublicationSection, SettingsKeys::FilePath, feedPath);
    // An http address without .xml names no feed, so nothing is downloaded and the run is not
    // unattended.
    start({server.url(QStringLiteral("/feeds/news"))});

    EXPECT_FALSE(form->UnattendedRun);
    EXPECT_TRUE(server.requestedPaths().isEmpty());
    // The feed path comes from the settings, not from the argument.
    EXPECT_EQ(form->FeedFilePath, feedPath);
    EXPECT_EQ(form->Page->currentWidget(), form->ChannelPage);
    EXPECT_EQ(form->exitStatus(0), 0);
}

} // namespace

// A feed whose capture mode is "Selectors": the stored selectors pick the
// stories of the page, with the page's dates, every run.
class UnattendedRunSelectorTest : public UnattendedRunTest {
protected:
    // Builds one forum entry: an li.topic holding an a.t link and a span.when date, the shape the
    // stored selectors below pick out.
    static QByteArray post(const char* path, const char* headline, const char* date) {
        return QByteArray("<li class=\"topic\"><a class=\"t\" href=\"") + path + "\">" + headline +
               "</a> <span class=\"when\">" + date + "</span></li>";
    }

    void SetUp() override {
        // The base setup runs first; this one then replaces the page and adds the selector
        // settings on top of the settings it wrote.
        UnattendedRunTest::SetUp();
        server.serve("/page.html",
                     {"<html><body><ul class=\"forum\">" +
                      post("/t/1", "Welcome thread", "13.12.2026 09:15") +
                      post("/t/2", "Bug reports", "12.12.2026 18:40") + "</ul></body></html>"});
        TStoredSelectors stored;
        stored.Enabled = true;
        stored.Settings.Item = "ul.forum > li.topic";
        stored.Settings.Headline = "a.t";
        // The date selector matches the class attribute exactly, not by class word.
        stored.Settings.Date = "span[class=\"when\"]";
        stored.Settings.DateRules = {"%d.%m.%Y %H:%M", "+01:00"};
        TIniFile ini = settings();
        // selectorSettingsValues turns the stored selectors into key and value pairs, and each is
        // written under the feed's own section.
        for (const auto& [key, value] : selectorSettingsValues(stored))
            ini.writeString(feedPath, key, value);
    }
};

TEST_F(UnattendedRunSelectorTest, StoredSelectorsMakeTheStoriesOfTheRunWithThePagesDates) {
    const RunResult result = run({QStringLiteral("news.xml")});
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exitCode, 0) << describe(result);

    const ReadFeed published = readWithFeedparser(publishedPath);
    EXPECT_TRUE(published.wellFormed) << published.problem.toStdString();
    EXPECT_EQ(published.titles(),
              (QStringList{QStringLiteral("Welcome thread"), QStringLiteral("Bug reports")}));
    const ReadItem* welcome = published.withLink(server.url(QStringLiteral("/t/1")));
    ASSERT_TRUE(welcome);
    // The page time 09:15, read with the stored +01:00 rule, is published in UTC as 08:15, so the
    // page's date wins over the run's time.
    EXPECT_EQ(welcome->published, QStringLiteral("Sun, 13 Dec 2026 08:15:00 +0000"));
    // The guid is the link, made absolute against the page server's address.
    EXPECT_EQ(welcome->id, server.url(QStringLiteral("/t/1")));
}

// The site changed its markup overnight: the run keeps yesterday's feed and
// says which selector no longer finds anything.
TEST_F(UnattendedRunSelectorTest, SelectorsThatNoLongerMatchPublishNothingAndNameTheSelector) {
    // The new markup has no ul.forum, so the Item selector matches nothing.
    server.serve("/page.html", {"<html><body><div class=\"threads\">"
                                "<p><a href=\"/t/1\">Welcome thread</a></p></div></body></html>"});
    const RunResult result = run({QStringLiteral("news.xml")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2) << describe(result);
    EXPECT_TRUE(result.standardError.contains(QStringLiteral("The Item selector found nothing")))
        << describe(result);
    EXPECT_TRUE(result.standardError.contains(QStringLiteral("was not published")))
        << describe(result);
    EXPECT_FALSE(QFile::exists(publishedPath));
    // The stored feed still holds its old item.
    EXPECT_TRUE(readFile(feedPath).contains("Old story"));
}
