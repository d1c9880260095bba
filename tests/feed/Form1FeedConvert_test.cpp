// Feeds of other kinds in the window: an Atom or RSS 1.0 file chosen in Open,
// or downloaded, is offered for conversion; Yes opens a new RSS 2.0 file
// beside it, No leaves everything as the refusal always did.
#include "app/SettingsKeys.h"
#include "form/FormFixture.h"
#include "support/ScriptedServer.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>

namespace {

const QByteArray atomFeed =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
    "  <title>Allotment</title>\n"
    "  <link href=\"/blog/\"/>\n"
    "  <id>tag:allotment.test,2024:blog</id>\n"
    "  <updated>2024-03-02T18:30:00Z</updated>\n"
    "  <entry>\n"
    "    <title>Broad beans</title>\n"
    "    <link href=\"/blog/beans\"/>\n"
    "    <id>tag:allotment.test,2024:1</id>\n"
    "    <published>2024-03-02T09:15:00+01:00</published>\n"
    "    <contributor><name>Tom</name></contributor>\n"
    "    <summary>They survived the frost.</summary>\n"
    "  </entry>\n"
    "  <entry>\n"
    "    <title>Seeds</title>\n"
    "    <link href=\"/blog/seeds\"/>\n"
    "    <id>tag:allotment.test,2024:2</id>\n"
    "    <updated>2024-02-20T21:04:11Z</updated>\n"
    "    <content type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">"
    "<p>Three <em>catalogues</em>.</p></div></content>\n"
    "  </entry>\n"
    "</feed>\n";

} // namespace

class Form1FeedConvertTest : public FormFixture {
protected:
    QString newsPath;

    void SetUp() override {
        FormFixture::SetUp();
        newsPath = homePath(QStringLiteral("news.xml"));
        writeFile(newsPath, feed("News", "<item><title>Local</title><link>http://a/</link>"
                                         "<description>Here</description></item>"));
        settings().writeString(SettingsKeys::PublicationSection, SettingsKeys::FilePath, newsPath);
        start();
    }

    QStringList homeFiles() const {
        return QDir(home.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    void open(const QString& path, bool answer) {
        dialogs.yesNoAnswers.push_back(answer);
        dialogs.fileAnswers.push_back(path);
        form->MPOpen->trigger();
    }

    void expectNewsStillOpen() const {
        EXPECT_EQ(form->FeedFilePath, newsPath);
        EXPECT_EQ(headlines(), QStringList{"Local"});
        EXPECT_EQ(storedFeedPath(), newsPath);
    }
};

TEST_F(Form1FeedConvertTest, OpenOfAnAtomFeedConvertsItIntoANewFileThatIsOpened) {
    const QString atomPath = homePath(QStringLiteral("allotment.xml"));
    writeFile(atomPath, atomFeed);
    // A file of the first name is left alone: the next name is taken.
    writeFile(homePath(QStringLiteral("allotment-rss2.xml")), "mine");
    const QString converted = homePath(QStringLiteral("allotment-rss2-2.xml"));

    open(atomPath, true);

    ASSERT_EQ(dialogs.messages.size(), 2) << dialogs.messages.join('\n').toStdString();
    EXPECT_EQ(dialogs.messages[0],
              "allotment.xml is a feed in Atom 1.0 form, not RSS 2.0. Convert it into a new RSS "
              "2.0 file, allotment-rss2-2.xml, and open that? The original is left as it is.");
    EXPECT_EQ(dialogs.messages[1],
              "The feed was converted to RSS 2.0 and saved as " + converted +
                  ".\nNot carried over:\n- the feed's id\n"
                  "- the feed has no subtitle: its title is the description\n"
                  "- relative addresses with no base to resolve them against are written as "
                  "they stand\n- contributor (1 entry)\n- XHTML written as HTML (1 entry)");
    EXPECT_EQ(readFile(atomPath), atomFeed);
    EXPECT_EQ(readFile(homePath(QStringLiteral("allotment-rss2.xml"))), "mine");
    EXPECT_EQ(form->FeedFilePath, converted);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillo - ") + converted);
    EXPECT_EQ(storedFeedPath(), converted);
    EXPECT_EQ(headlines(), (QStringList{"Broad beans", "Seeds"}));
    EXPECT_EQ(form->AMemo->toPlainText(), "They survived the frost.");
    const QByteArray bytes = readFile(converted);
    EXPECT_TRUE(bytes.contains("<rss version=\"2.0\">")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("<pubDate>Sat, 02 Mar 2024 09:15:00 +0100</pubDate>"));

    // The next start opens the converted feed.
    form.reset();
    start();
    EXPECT_EQ(form->FeedFilePath, converted);
    EXPECT_EQ(headlines(), (QStringList{"Broad beans", "Seeds"}));
}

// No, or a run that cannot ask, refuses the file as before and writes nothing.
TEST_F(Form1FeedConvertTest, OpenOfAFeedOfAnotherKindAnsweredNoWritesNothing) {
    const QString rdfPath = homePath(QStringLiteral("gazette.rdf"));
    writeFile(rdfPath, "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                       "xmlns=\"http://purl.org/rss/1.0/\"><channel rdf:about=\"http://g.test/\">"
                       "<title>Gazette</title><link>http://g.test/</link><description>News"
                       "</description></channel><item rdf:about=\"http://g.test/1\"><title>Fete"
                       "</title><link>http://g.test/1</link></item></rdf:RDF>");
    const QStringList files = homeFiles();
    const QByteArray ini = readFile(homePath(QStringLiteral("quillo.ini")));

    open(rdfPath, false);

    ASSERT_EQ(dialogs.messages.size(), 2) << dialogs.messages.join('\n').toStdString();
    EXPECT_TRUE(dialogs.messages[0].startsWith("gazette.rdf is a feed in RSS 1.0 form"));
    EXPECT_EQ(dialogs.messages[1], "Selected Publication file is not properly formatted.");
    EXPECT_EQ(homeFiles(), files);
    EXPECT_EQ(readFile(homePath(QStringLiteral("quillo.ini"))), ini);
    expectNewsStillOpen();
}

// A file that is no feed, or an RSS 2.0 feed the check refuses, is not offered.
TEST_F(Form1FeedConvertTest, OnlyFeedsOfAnotherKindAreOffered) {
    for (const QByteArray& bytes :
         {QByteArray("<html><body>Not found</body></html>"), feed("Empty", {}),
          QByteArray("<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Cut")}) {
        SCOPED_TRACE(bytes.toStdString());
        writeFile(homePath(QStringLiteral("other.xml")), bytes);
        const QStringList files = homeFiles();
        dialogs.messages.clear();

        open(homePath(QStringLiteral("other.xml")), true);

        EXPECT_EQ(dialogs.messages,
                  QStringList{"Selected Publication file is not properly formatted."});
        EXPECT_EQ(homeFiles(), files);
        expectNewsStillOpen();
        dialogs.yesNoAnswers.clear();
    }
}

// A downloaded Atom feed becomes an RSS 2.0 file in the program directory, its
// relative links resolved against the address it came from; the Atom text
// itself is stored nowhere.
TEST_F(Form1FeedConvertTest, ADownloadedAtomFeedIsConvertedWithLinksFromItsAddress) {
    ScriptedServer server;
    server.addScript({ScriptedServer::send("HTTP/1.0 200 OK\r\nContent-Type: "
                                           "application/atom+xml\r\n\r\n" +
                                           atomFeed),
                      ScriptedServer::close()});
    const QString url = server.url("/feeds/allotment.atom");
    const QStringList files = homeFiles();
    form->HttpFile.TimeoutMs = 10000;
    dialogs.promptAnswers.push_back(url);
    dialogs.yesNoAnswers.push_back(true);

    form->MPDownload->trigger();

    const QString converted = homePath(QStringLiteral("allotment-rss2.xml"));
    ASSERT_EQ(dialogs.messages.size(), 2) << dialogs.messages.join('\n').toStdString();
    EXPECT_TRUE(dialogs.messages[0].startsWith(url + " is a feed in Atom 1.0 form"))
        << dialogs.messages[0].toStdString();
    EXPECT_FALSE(dialogs.messages[1].contains("relative")) << dialogs.messages[1].toStdString();
    QStringList expectedFiles = QStringList(files) << "allotment-rss2.xml";
    expectedFiles.sort();
    EXPECT_EQ(homeFiles(), expectedFiles);
    EXPECT_EQ(form->FeedFilePath, converted);
    EXPECT_EQ(headlines(), (QStringList{"Broad beans", "Seeds"}));
    const QByteArray bytes = readFile(converted);
    const QByteArray site = url.left(url.indexOf("/feeds/")).toUtf8();
    EXPECT_TRUE(bytes.contains("<link>" + site + "/blog/beans</link>")) << bytes.toStdString();
}
