// The download of a published feed, end to end: the menu command and its
// prompt, the client against loopback HTTP and TLS servers, the file in the
// program directory and the switch to it.
#include "app/SettingsKeys.h"
#include "form/FormFixture.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTcpServer>

namespace {

using S = ScriptedServer;

// The only item of the local feed, shown as the headline "Local".
const QByteArray localItem = "<item><title>Local</title><link>http://a/</link>"
                             "<description>Here</description></item>";

// A server's answer: the status line, the header and the body, then the close.
S::Script answer(const QByteArray& body, const QByteArray& status = "200 OK") {
    // Status line, header and body go in one write before the close; status defaults to "200 OK".
    return {S::send("HTTP/1.0 " + status + "\r\nContent-Type: text/xml\r\n\r\n" + body),
            S::close()};
}

} // namespace

// Starts the form with a local feed open whose ttl is 60 and whose skipHours mark hour 5, so tests
// can see a download replace it and a failure leave it.
class Form1FeedDownloadTest : public FormFixture {
protected:
    // A one-item feed titled "Remote" whose headline is the argument and whose description is "Far
    // away".
    static QByteArray remoteFeed(const QByteArray& headline) {
        return feed("Remote", "<item><title>" + headline +
                                  "</title><link>http://b/</link>"
                                  "<description>Far away</description></item>");
    }
    QString localFeed;

    void SetUp() override {
        FormFixture::SetUp();
        localFeed = homePath(QStringLiteral("news.xml"));
        writeFile(localFeed,
                  feed("Local", localItem, "<ttl>60</ttl><skipHours><hour>5</hour></skipHours>"));
        // Written before start so the form opens the local feed when it starts.
        settings().writeString(SettingsKeys::PublicationSection, SettingsKeys::FilePath, localFeed);
        start();
        // Each download gets 10000 ms.
        form->HttpFile.TimeoutMs = 10000;
    }

    // The menu command, answering its prompt with url.
    void download(const QString& url) {
        // Queues url as the next prompt's answer, then runs the menu action; the checks that
        // follow need the download to have ended when trigger returns.
        dialogs.promptAnswers.push_back(url);
        form->MPDownload->trigger();
    }

    // The program directory's files, hidden ones (a download's temporary file) included.
    QStringList homeFiles() const {
        // Sorted by name, so lists taken before and after compare equal only when nothing was
        // added or left behind.
        return QDir(home.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The state after any failed or refused download: form, title, tree and stored publication
    // path all still name the local feed.
    void expectLocalFeedStillOpen() const {
        EXPECT_EQ(form->FeedFilePath, localFeed);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillo - ") + localFeed);
        EXPECT_EQ(headlines(), QStringList{"Local"});
        EXPECT_EQ(storedFeedPath(), localFeed);
    }
};

TEST_F(Form1FeedDownloadTest, AValidFeedIsStoredInTheProgramDirectoryAndOpened) {
    ScriptedServer server;
    const QByteArray bytes = remoteFeed("Far");
    server.addScript(answer(bytes));
    const QString url = server.url("/feeds/remote.xml");
    const QString path = homePath("remote.xml");
    TIniFile ini = settings();
    // Settings keyed by the downloaded file's path give its login and capture site;
    // AdvancedCapture false is written to show that it is not applied.
    ini.writeString(path, SettingsKeys::UserID, "ann");
    ini.writeString(path, SettingsKeys::Capture, "http://capture.test/");
    ini.writeBool(path, SettingsKeys::AdvancedCapture, false);
    // Checked first so the later check can show the download leaves it as it was.
    form->Advanced->setChecked(true);
    // Hour 5 comes from the local feed's skipHours; after the download it must be clear.
    ASSERT_EQ(form->HoursCheckListBox->item(5)->checkState(), Qt::Checked);
    const QStringList before = homeFiles();

    download(url);

    EXPECT_EQ(dialogs.prompts, QStringList{"Download RSS file"});
    EXPECT_EQ(dialogs.promptTexts,
              QStringList{"Enter URL and file name of RSS file to download.|"});
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    ASSERT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.requestLine(0), "GET /feeds/remote.xml HTTP/1.0");
    // Stored as served: a download neither stamps the dates nor rewrites the file.
    EXPECT_EQ(readFile(path), bytes);
    // Exactly one new file: no temporary or backup file stays behind.
    EXPECT_EQ(homeFiles(), QStringList(before) << "remote.xml");
    EXPECT_EQ(form->FeedFilePath, path);
    // The backup path is the feed path with ".bak" in place of ".xml".
    EXPECT_EQ(form->BackupFilePath, homePath("remote.bak"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillo - ") + path);
    EXPECT_EQ(headlines(), QStringList{"Far"});
    EXPECT_EQ(form->selectedNode(), form->channelNode()->child(0));
    EXPECT_EQ(form->AMemo->toPlainText(), "Far away");
    EXPECT_EQ(storedFeedPath(), path);
    // The address entered is stored as the web path.
    EXPECT_EQ(settings().readString(SettingsKeys::PublicationSection, SettingsKeys::WebPath, {}),
              url);
    // The feed section's login and capture page, not its capture mode.
    EXPECT_EQ(form->UserIDField->text(), "ann");
    EXPECT_EQ(form->PasswordField->text(), "");
    EXPECT_EQ(form->FileNameField->text(), "remote.xml");
    EXPECT_EQ(form->CaptureSiteEdit->text(), "http://capture.test/");
    EXPECT_TRUE(form->Advanced->isChecked());
    // The local feed's schedule is not carried over to a feed that has none.
    EXPECT_EQ(form->TTLSpin->value(), 0);
    EXPECT_EQ(form->HoursCheckListBox->item(5)->checkState(), Qt::Unchecked);

    // A fresh form opens the downloaded feed, so the switch was stored, not only shown.
    form.reset();
    start();
    EXPECT_EQ(form->FeedFilePath, path);
    EXPECT_EQ(headlines(), QStringList{"Far"});
}

// The start-up downloads an http argument with the client alone.
TEST_F(Form1FeedDownloadTest, AGetOfTheClientAloneDownloadsAndOpensTheFeed) {
    ScriptedServer server;
    server.addScript(answer(remoteFeed("Started")));
    form->HttpFile.URL = server.url("/remote.xml");
    // Get on the form's own client, without the menu command, still stores and opens the feed.
    form->HttpFile.Get();
    EXPECT_EQ(form->FeedFilePath, homePath("remote.xml"));
    EXPECT_EQ(headlines(), QStringList{"Started"});
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

TEST_F(Form1FeedDownloadTest, ASecondDownloadReplacesTheFirstAndThePromptOffersTheLastUrl) {
    ScriptedServer server;
    server.addScript(answer(remoteFeed("First")));
    server.addScript(answer(remoteFeed("Second")));
    const QString url = server.url("/remote.xml");
    download(url);
    ASSERT_EQ(headlines(), QStringList{"First"});
    // The second prompt's text carries the last address after the "|", and its file replaces the
    // first.
    download(url);

    EXPECT_EQ(dialogs.promptTexts.value(1),
              "Enter URL and file name of RSS file to download.|" + url);
    EXPECT_EQ(readFile(homePath("remote.xml")), remoteFeed("Second"));
    EXPECT_EQ(headlines(), QStringList{"Second"});
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

TEST_F(Form1FeedDownloadTest, ARelocatedFeedIsNamedAfterTheUrlEntered) {
    ScriptedServer server;
    server.addScript(
        {S::send("HTTP/1.0 302 Found\r\nLocation: /elsewhere/moved.xml\r\n\r\n"), S::close()});
    server.addScript(answer(remoteFeed("Moved")));
    download(server.url("/feeds/remote.xml"));

    ASSERT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(server.requestLine(1), "GET /elsewhere/moved.xml HTTP/1.0");
    EXPECT_EQ(readFile(homePath("remote.xml")), remoteFeed("Moved"));
    EXPECT_FALSE(QFile::exists(homePath("moved.xml")));
    EXPECT_EQ(form->FeedFilePath, homePath("remote.xml"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

// Some servers answer in chunks even so: the file holds the feed, not the
// chunk sizes between its pieces.
TEST_F(Form1FeedDownloadTest, AFeedSentInChunksIsStoredWhole) {
    const QByteArray bytes = remoteFeed("Chunked");
    const QByteArray first = bytes.left(100);
    const QByteArray second = bytes.mid(100);
    ScriptedServer server;
    // Chunk sizes are hex, so 100 bytes are announced as "64"; after the zero chunk the server
    // sends nothing for 10000 ms without closing, so the download must end at that chunk.
    server.addScript(
        {S::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                 QByteArray::number(first.size(), 16) + "\r\n" + first + "\r\n"),
         S::pause(50),
         S::send(QByteArray::number(second.size(), 16) + "\r\n" + second + "\r\n0\r\n\r\n"),
         S::pause(10000)});
    download(server.url("/remote.xml"));

    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    EXPECT_EQ(readFile(homePath("remote.xml")), bytes);
    EXPECT_EQ(headlines(), QStringList{"Chunked"});
}

TEST_F(Form1FeedDownloadTest, AFeedServedOverHttpsIsDownloaded) {
    ASSERT_TRUE(testsupport::testAuthority().ok()) << testsupport::testAuthority().error();
    // Trust is set only around the download.
    qputenv("SSL_CERT_FILE", testsupport::testAuthority().authorityFile().c_str());
    const QSslConfiguration config = serverTls("localhost");
    ScriptedServer server(&config);
    server.addScript(answer(remoteFeed("Secure")));
    download(QStringLiteral("https://localhost:%1/feeds/secure.xml").arg(server.port()));
    qunsetenv("SSL_CERT_FILE");

    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    EXPECT_EQ(readFile(homePath("secure.xml")), remoteFeed("Secure"));
    EXPECT_EQ(form->FeedFilePath, homePath("secure.xml"));
    EXPECT_EQ(headlines(), QStringList{"Secure"});
}

// Nothing of a failed download is written: an earlier download of the same
// name and its backup stay as they were, nothing is opened, the one message
// says why.
TEST_F(Form1FeedDownloadTest, AFailedDownloadKeepsTheEarlierFileAndOpensNothing) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // The port is freed again, so the address built from it finds no listener.
    const quint16 refusingPort = closed.serverPort();
    closed.close();
    const QString refusingUrl = QStringLiteral("http://127.0.0.1:%1/remote.xml").arg(refusingPort);

    // The first 60 bytes of a feed, used as a body cut short.
    const QByteArray half = remoteFeed("Cut").left(60);
    const struct {
        const char* what;
        S::Script script; // empty: the refusing port
        QString message;  // a message that starts so; the whole of it when it ends in "."
    } cases[] = {
        {"an error page", answer("<html><body>Not here</body></html>", "404 Not Found"),
         "The feed could not be downloaded from %1: 404 Not Found."},
        {"a page that is no feed", answer("<html><body>A page</body></html>"),
         "Selected Publication file is not properly formatted."},
        {"a channel without items", answer(feed("Empty", {})),
         "Selected Publication file is not properly formatted."},
        {"an empty document",
         {S::send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"), S::close()},
         "The feed could not be downloaded from %1: the server sent no document."},
        {"a transfer broken off",
         {S::send("HTTP/1.0 200 OK\r\n\r\n" + half), S::pause(100), S::reset()},
         "The feed could not be downloaded from %1: Connection reset by peer"},
        {"a refused connection", {}, "The feed could not be downloaded from %1: "},
        {"a body shorter than announced",
         {S::send("HTTP/1.0 200 OK\r\nContent-Length: " +
                  QByteArray::number(remoteFeed("Cut").size()) + "\r\n\r\n" + half),
          S::pause(50), S::close()},
         "The feed could not be downloaded from %1: the connection closed before the page was "
         "complete."},
        {"a chunked body without its last chunk",
         {S::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                  QByteArray::number(half.size(), 16) + "\r\n" + half + "\r\n"),
          S::pause(50), S::close()},
         "The feed could not be downloaded from %1: the connection closed before the page was "
         "complete."},
        {"a body announced larger than a feed can be",
         {S::send("HTTP/1.0 200 OK\r\nContent-Length: 67108865\r\n\r\n" + half), S::pause(10000)},
         "The feed could not be downloaded from %1: the document is larger than 64 MiB."},
    };
    const QByteArray earlier = remoteFeed("Earlier");
    const QByteArray earlierBackup = remoteFeed("Earlier backup");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same earlier file and backup, to show neither is touched.
        writeFile(homePath("remote.xml"), earlier);
        writeFile(homePath("remote.bak"), earlierBackup);
        const QStringList files = homeFiles();
        dialogs.messages.clear();
        ScriptedServer server;
        server.addScript(c.script);
        // An empty script selects the refused port.
        const QString url = c.script.empty() ? refusingUrl : server.url("/remote.xml");

        download(url);

        ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('\n').toStdString();
        // The address is put into messages that name it; a message ending in "." is compared
        // whole, the others by prefix since the system's wording follows.
        const QString expected = c.message.contains("%1") ? c.message.arg(url) : c.message;
        if (expected.endsWith(u'.'))
            EXPECT_EQ(dialogs.messages.front(), expected);
        else
            EXPECT_TRUE(dialogs.messages.front().startsWith(expected))
                << dialogs.messages.front().toStdString();
        EXPECT_EQ(readFile(homePath("remote.xml")), earlier);
        EXPECT_EQ(readFile(homePath("remote.bak")), earlierBackup);
        // No temporary file of the failed download stays.
        EXPECT_EQ(homeFiles(), files);
        expectLocalFeedStillOpen();
    }
}

// A server sending without end fills neither the disk nor memory: the
// download stops at its limit and nothing of it stays.
TEST_F(Form1FeedDownloadTest, ABodyWithoutEndStopsAtTheLimitAndLeavesNothing) {
    // The form's client limit starts at 64 MiB and is lowered to 256 KiB (262144 bytes), the
    // figure the message must give.
    EXPECT_EQ(form->HttpFile.MaxBodyBytes, 64 * 1024 * 1024);
    form->HttpFile.MaxBodyBytes = 256 * 1024;
    S::Script endless{S::send("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n" +
                              remoteFeed("Endless").left(200))};
    // 64 sends of 16 KiB make 1 MiB of spaces after the first 200 feed bytes, four times the
    // lowered limit, then silence without a close.
    for (int i = 0; i < 64; ++i)
        endless.push_back(S::send(QByteArray(16 * 1024, ' ')));
    endless.push_back(S::pause(10000));
    ScriptedServer server;
    server.addScript(endless);
    const QStringList files = homeFiles();
    download(server.url("/remote.xml"));

    EXPECT_EQ(dialogs.messages,
              QStringList{"The feed could not be downloaded from " + server.url("/remote.xml") +
                          ": the document is larger than 262144 bytes."});
    // The count received must stay within the limit.
    EXPECT_LE(form->HttpFile.RcvdCount(), 256 * 1024);
    EXPECT_EQ(homeFiles(), files);
    expectLocalFeedStillOpen();
}

TEST_F(Form1FeedDownloadTest, AnEmptyUrlIsStoredAndTheRequestFails) {
    // An earlier address is stored so the prompt can be seen offering it and the empty answer
    // replacing it.
    settings().writeString(SettingsKeys::PublicationSection, SettingsKeys::WebPath,
                           "http://earlier.test/feed.xml");
    const QStringList files = homeFiles();
    download(QString());

    EXPECT_EQ(dialogs.promptTexts, QStringList{"Enter URL and file name of RSS file to download."
                                               "|http://earlier.test/feed.xml"});
    EXPECT_EQ(settings().readString(SettingsKeys::PublicationSection, SettingsKeys::WebPath,
                                    "none stored"),
              "");
    // An empty address is named in the message as none entered, not by its text.
    EXPECT_EQ(dialogs.messages,
              QStringList{"No feed address was entered: can't resolve hostname to IP address."});
    EXPECT_EQ(homeFiles(), files);
    expectLocalFeedStillOpen();
}

TEST_F(Form1FeedDownloadTest, ACancelledPromptChangesNothing) {
    // No answer is queued, so the prompt is taken as cancelled; the settings file must stay byte
    // for byte the same.
    const QByteArray ini = readFile(homePath("quillo.ini"));
    form->MPDownload->trigger();
    EXPECT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(readFile(homePath("quillo.ini")), ini);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    expectLocalFeedStillOpen();
}

// A feed named like the settings file or the FTP site list would replace it.
TEST_F(Form1FeedDownloadTest, TheProgramsOwnFilesAreNeverReplaced) {
    // Names match without regard to case: "FTPSITES.TXT" must neither replace ftpsites.txt nor be
    // created beside it, and the web path is still stored before the refusal.
    const QByteArray sites = "ftp.example.org/feeds\r\n";
    writeFile(homePath("ftpsites.txt"), sites);
    for (const QString name : {"quillo.ini", "FTPSITES.TXT"}) {
        SCOPED_TRACE(name.toStdString());
        dialogs.messages.clear();
        const QStringList files = homeFiles();
        ScriptedServer server;
        server.addScript(answer(remoteFeed("Intruder")));
        download(server.url("/feeds/" + name));

        EXPECT_EQ(dialogs.messages, QStringList{"Cannot create file " + homePath(name) + "."});
        EXPECT_FALSE(readFile(homePath("quillo.ini")).contains("Intruder"));
        EXPECT_EQ(
            settings().readString(SettingsKeys::PublicationSection, SettingsKeys::WebPath, {}),
            server.url("/feeds/" + name));
        EXPECT_EQ(readFile(homePath("ftpsites.txt")), sites);
        EXPECT_FALSE(QFile::exists(homePath("FTPSITES.TXT")));
        EXPECT_EQ(homeFiles(), files);
        expectLocalFeedStillOpen();
    }
}

// The bytes as they came are kept beside the feed before any edit rewrites them.
TEST_F(Form1FeedDownloadTest, ADownloadThatDoesNotLoadCleanlyIsKeptBesideItself) {
    // The mismatched closing tag makes the item malformed; the bytes are kept as
    // remote.damaged.xml, the message ends with that path, and remote.xml is still opened.
    const QByteArray damaged =
        feed("Broken", "<item><title>A</titel><description>x</description></item>");
    ScriptedServer server;
    server.addScript(answer(damaged));
    download(server.url("/remote.xml"));

    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.front().startsWith("The feed file could not be read completely ("))
        << dialogs.messages.front().toStdString();
    EXPECT_TRUE(dialogs.messages.front().endsWith(homePath("remote.damaged.xml") + "."));
    EXPECT_EQ(readFile(homePath("remote.damaged.xml")), damaged);
    EXPECT_EQ(readFile(homePath("remote.xml")), damaged);
    EXPECT_EQ(form->FeedFilePath, homePath("remote.xml"));
}

// A feed naming DTDs on other hosts, one up and one down, opens cleanly: no
// request goes to either, and the load does not depend on them.
TEST_F(Form1FeedDownloadTest, AFeedNamingADtdOnAnotherHostOpensWithoutFetchingIt) {
    // Listens but never accepts; a pending connection afterwards would mean something fetched the
    // DTD.
    QTcpServer dtdHost; // would take any request
    ASSERT_TRUE(dtdHost.listen(QHostAddress::LocalHost));
    // &who; is declared nowhere that is loaded, and the headline expected is "Far ".
    QByteArray bytes = remoteFeed("Far &who;");
    bytes.insert(bytes.indexOf("<rss"), "<!DOCTYPE rss SYSTEM \"http://127.0.0.1:" +
                                            QByteArray::number(dtdHost.serverPort()) +
                                            "/rss.dtd\" [<!ENTITY % more SYSTEM "
                                            "\"http://127.0.0.1:9/more.ent\"> %more;]>\r");
    ScriptedServer server;
    server.addScript(answer(bytes));
    download(server.url("/remote.xml"));

    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    // A zero wait only picks up a connection that has already arrived.
    dtdHost.waitForNewConnection(0);
    EXPECT_FALSE(dtdHost.hasPendingConnections());
    EXPECT_FALSE(QFile::exists(homePath("remote.damaged.xml")));
    EXPECT_EQ(form->FeedFilePath, homePath("remote.xml"));
    EXPECT_EQ(headlines(), QStringList{"Far "});
}

// The command chosen again while a download waits is refused by the client;
// the running download goes on.
TEST_F(Form1FeedDownloadTest, TheCommandChosenDuringADownloadIsRefused) {
    ScriptedServer server;
    server.addScript(answer(remoteFeed("Running")));
    bool again = false;
    // Runs while the first download is under way; std::exchange makes only the first call queue a
    // second address and trigger the command.
    form->HttpFile.OnHeaderData = [&](THttpClient*) {
        if (!std::exchange(again, true)) {
            dialogs.promptAnswers.push_back(server.url("/other.xml"));
            form->MPDownload->trigger();
        }
    };
    download(server.url("/remote.xml"));

    EXPECT_EQ(dialogs.messages, QStringList{"HTTP component is busy."});
    // Still one prompt: the busy refusal comes before the prompt, so the queued answer is never
    // used.
    EXPECT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(form->FeedFilePath, homePath("remote.xml"));
    EXPECT_EQ(headlines(), QStringList{"Running"});
}
