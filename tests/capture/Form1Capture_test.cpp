// The capture end to end: pages served over HTTP on 127.0.0.1 become topics
// of the open feed, in the feed file, written once with one backup before.
#include "app/SettingsKeys.h"
#include "capture/CaptureOutcome.h"
#include "feed/FeedCheck.h"
#include "feed/FeedFiles.h"
#include "form/FormFixture.h"
#include "support/PageServer.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// One item of a feed file as another reader sees it.
struct StoredItem {
    // Text of the item's title child, read from the file as another reader would.
    QString title;
    QString link;
    QString description;

    // QString equality treats a null and an empty string alike, so expected items may use either
    // QString() or "" for an absent description.
    bool operator==(const StoredItem&) const = default;
};

// gtest prints StoredItem values through this in failure messages, with all three fields quoted,
// so a mismatch shows which field differs.
void PrintTo(const StoredItem& i, std::ostream* os) {
    *os << "(\"" << i.title.toStdString() << "\", \"" << i.link.toStdString() << "\", \""
        << i.description.toStdString() << "\")";
}

// Takes the first child element called name under item and turns its UTF-16 text into a QString;
// used for title, link, description and guid.
QString childText(const TXmlNodePtr& item, const char16_t* name) {
    return QString::fromStdU16String(textOf(selectNodesOf(item, name).item(0)));
}

// Reads the feed file afresh from disk with its own XML model, so the tests see what was written
// to the file and not what the window holds in memory.
std::vector<StoredItem> itemsIn(const QString& path) {
    TXmlObjModel model;
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(model.loadFromSource(path.toStdString()));
    std::vector<StoredItem> items;
    // Every item element in document order, so the vector's order is the order of topics in the
    // file.
    const TXmlNodeList nodes = model.document()->getElementsByTagName(u"item");
    for (long i = 0; i < nodes.length(); ++i)
        items.push_back({childText(nodes.item(i), u"title"), childText(nodes.item(i), u"link"),
                         childText(nodes.item(i), u"description")});
    // Each item becomes one StoredItem, the existing one first as the feed was written in SetUp.
    return items;
}

// Pages kept under the test data's capture/pages folder; a file that cannot be opened yields an
// empty page rather than a failure here.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(QUILLO_TEST_DATA "/capture/pages/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test gets its own page server and a feed file in the fixture's home folder holding one real
// item and one blank item.
class Form1CaptureTest : public FormFixture {
protected:
    PageServer server;
    // Also the settings section under which the window keeps per-feed capture options.
    QString feedPath;

    // Runs before each test, and before the window is started, so the window opens the feed
    // written here.
    void SetUp() override {
        FormFixture::SetUp();
        // The feed holds "Existing" plus one item with an empty title and link; the tests check
        // that the blank item leaves the feed on capture but stays in the backup.
        feedPath = homePath(QStringLiteral("news.xml"));
        writeFile(feedPath, feed("News", "<item><title><![CDATA[Existing]]></title>"
                                         "<link>http://news.test/existing.html</link></item>"
                                         "<item><title></title><link></link></item>"));
        // Points the window at this feed file when it starts.
        settings().writeString(SettingsKeys::PublicationSection, SettingsKeys::FilePath, feedPath);
    }

    // Starts the window if needed and captures the address with the capture
    // button, from the Topics page where the button lives.
    void capture(const QString& address) {
        // Starts lazily so tests that write settings or set up the editor first can start the
        // window themselves and still use this helper.
        if (!form)
            start();
        // processEvents lets the page switch settle before the button is clicked.
        form->Page->setCurrentWidget(form->TopicsPage);
        QApplication::processEvents();
        form->CaptureSiteEdit->setText(address);
        // The tests read the feed right after this returns, so they rely on the capture having run
        // to its end by then.
        QTest::mouseClick(form->AutoCaptureBtn, Qt::LeftButton);
    }

    // Writes the per-feed options under the feed path before start(), so the window starts in
    // advanced mode with these class names.
    void startAdvanced(const QString& headlineClass, const QString& synopsisClass) {
        TIniFile ini = settings();
        ini.writeBool(feedPath, SettingsKeys::AdvancedCapture, true);
        ini.writeString(feedPath, SettingsKeys::HeadlineTag, headlineClass);
        ini.writeString(feedPath, SettingsKeys::SynopsisTag, synopsisClass);
        start();
    }

    // The window is back to viewing its topics, ready for the next capture.
    void expectCaptureOver() {
        EXPECT_TRUE(form->AutoCaptureBtn->isEnabled());
        EXPECT_TRUE(form->CaptureLines.isEmpty());
        EXPECT_FALSE(form->CaptureProgressLabel->isVisible());
        // A top panel under half the page's height means the progress panel has shrunk back.
        EXPECT_LT(form->TopPanel->height(), form->Page->height() / 2);
        // What the panel covered is there again.
        EXPECT_TRUE(form->BottomPanel->isVisible());
        EXPECT_TRUE(form->QListBox->isVisible());
    }

    const StoredItem existing{QStringLiteral("Existing"),
                              QStringLiteral("http://news.test/existing.html"), QString()};
};

// The fixture page holds the cases listed below; only links after the existing topic's place are
// captured, in page order.
TEST_F(Form1CaptureTest, BasicModeMakesATopicOfEveryWebLinkAfterTheCurrentOne) {
    server.serve("/news/index.html", {fixture("basic.html")});
    const QString address = server.url(QStringLiteral("/news/index.html"));
    capture(address);

    // Relative links resolve against the page; https is taken; a capitalised
    // scheme is a scheme; a picture before the text leaves the text; the
    // same link twice makes one topic with its first text. The blank topic
    // is gone.
    const std::vector<StoredItem> captured{
        existing,
        {"First story", "http://news.test/one.html", ""},
        {"Relative story", server.url(QStringLiteral("/news/stories/two.html")), ""},
        {"Secure story", "https://secure.test/three", ""},
        {"Capital story", "http://news.test/FOUR", ""},
        {"Picture story", "http://news.test/pic.html", ""},
        {"X", "http://news.test/x.html", ""},
    };
    // The whole list is compared, so order, dropped duplicates and the removed blank topic are all
    // checked at once.
    EXPECT_EQ(itemsIn(feedPath), captured);
    // The address is remembered under the feed's own section for the next capture.
    EXPECT_EQ(settings().readString(feedPath, SettingsKeys::Capture, QString()), address);
    // Exactly one request: the page is fetched once and none of its links are followed.
    EXPECT_EQ(server.requestedPaths(), QList<QByteArray>{"/news/index.html"});
    // On failure the stream shows every message joined with '|'.
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u'|').toStdString();
    // The backup holds the feed before the capture, blank topic and all, so
    // one Undo takes the whole capture back.
    EXPECT_EQ(itemsIn(backupPathOf(feedPath)), (std::vector<StoredItem>{existing, {"", "", ""}}));
    // The second capture reuses the same running window, so that window must be ready again.
    expectCaptureOver();

    // The page again: nothing is new, and nothing is added.
    capture(address);
    EXPECT_EQ(itemsIn(feedPath), captured);
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("All 6 headlines on ") + address +
                                            QStringLiteral(" are in the feed already.")});
    expectCaptureOver();

    // Undo restores the backup written before the first capture, blank topic included; the second
    // capture, which added nothing, left no backup of its own in the way.
    QTest::mouseClick(form->UndoBtn, Qt::LeftButton);
    EXPECT_EQ(headlines(), (QStringList{QStringLiteral("Existing"), QString()}));
}

// Today's news sites answer on https and link to https pages.
TEST_F(Form1CaptureTest, AnHttpsPageWithHttpsLinksIsCaptured) {
    // Without the test authority the TLS server cannot be set up, so the test stops here and
    // prints why.
    ASSERT_TRUE(testsupport::testAuthority().ok()) << testsupport::testAuthority().error();
    // Held for the whole test so the server's certificate checks out against the test authority.
    const testsupport::TrustTestAuthority trust;
    // Certificate for "localhost", the same host name the address below uses.
    const QSslConfiguration config = serverTls(QStringLiteral("localhost"));
    // Sends the scripted raw reply on the first connection and then closes it; an HTTP/1.0 reply
    // with no Content-Length ends at the close.
    ScriptedServer secure(&config);
    secure.addScript({ScriptedServer::send(
                          "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                          "<html><body><a href=\"https://news.test/a.html\">Caf\xc3\xa9 opens</a>"
                          "<a href=\"https://news.test/b.html\">Second story</a></body></html>"),
                      ScriptedServer::close()});
    // The port is the one the scripted server listens on.
    const QString address = QStringLiteral("https://localhost:%1/front").arg(secure.port());
    capture(address);
    // The accented title arrives as UTF-8 bytes named by the charset in Content-Type and must be
    // stored as the same letters.
    EXPECT_EQ(itemsIn(feedPath),
              (std::vector<StoredItem>{existing,
                                       {QStringLiteral("Caf\u00e9 opens"),
                                        "https://news.test/a.html", ""},
                                       {"Second story", "https://news.test/b.html", ""}}));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u'|').toStdString();
    // One connection only; the request line shows the window asks with HTTP/1.0 for the path of
    // the address.
    ASSERT_EQ(secure.connectionCount(), 1);
    EXPECT_EQ(secure.requestLine(0), "GET /front HTTP/1.0");
    expectCaptureOver();
}

// A page that keeps the capture waiting can be stopped with Escape: the
// page keeps its layout meanwhile, and nothing of the page is stored.
TEST_F(Form1CaptureTest, EscapeStopsACaptureThatWaitsAndStoresNothing) {
    // Fifty links, so the page is long enough to still be arriving when Escape is pressed.
    QByteArray page = "<html><body>";
    for (int i = 0; i < 50; ++i)
        page += "<a href=\"http://news.test/s" + QByteArray::number(i) + ".html\">Story</a>";
    // The last field splits the page into 16-byte pieces, which keeps the capture waiting for the
    // rest while the timer below fires.
    server.serve("/slow.html", {page + "</body></html>", "text/html", "200 OK", 16});
    bool treeShown = false;
    bool cancelShown = false;
    bool progressShown = false;
    // Escape once the request has reached the server: a fixed delay could
    // fall before the capture starts on a busy machine.
    QTimer waiting;
    // Polls every 20 ms from the event loop the capture runs in.
    waiting.setInterval(20);
    QObject::connect(&waiting, &QTimer::timeout, [&] {
        // Nothing to do until the server has seen the request for the page.
        if (!server.requestedPaths().contains("/slow.html"))
            return;
        // Stopped first so Escape is sent only once.
        waiting.stop();
        // The layout is recorded while the capture waits and checked after capture() returns.
        treeShown = form->QListBox->isVisible() && form->BottomPanel->isVisible();
        cancelShown = form->CaptureCancelBtn->isVisible();
        progressShown = form->CaptureProgressLabel->isVisible();
        // Escape goes to the topic tree, the widget that has the focus in view mode.
        QTest::keyClick(form->QListBox, Qt::Key_Escape);
    });
    waiting.start();
    capture(server.url(QStringLiteral("/slow.html")));
    EXPECT_TRUE(treeShown);
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(progressShown);
    // None of the links received before Escape are kept, and the blank topic is gone as well.
    EXPECT_EQ(itemsIn(feedPath), (std::vector<StoredItem>{existing}));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u'|').toStdString();
    EXPECT_FALSE(form->CaptureCancelBtn->isVisible());
    expectCaptureOver();

    // The next capture runs as usual.
    server.serve("/page.html", {"<a href=\"http://news.test/e.html\">Entered story</a>"});
    capture(server.url(QStringLiteral("/page.html")));
    EXPECT_EQ(itemsIn(feedPath), (std::vector<StoredItem>{
                                     existing, {"Entered story", "http://news.test/e.html", ""}}));
}

// A page cut short holds some of its links, but not the page's list: the
// capture stores none of them and says why.
TEST_F(Form1CaptureTest, APageCutShortCapturesNothing) {
    // A plain, non-TLS scripted server.
    ScriptedServer cut;
    // The header promises 183 bytes but far fewer are sent before the close, so the reply is short
    // of its Content-Length.
    cut.addScript({ScriptedServer::send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                        "Content-Length: 183\r\n\r\n"
                                        "<a href=\"http://news.test/a.html\">First</a>"),
                   ScriptedServer::close()});
    capture(QStringLiteral("http://127.0.0.1:%1/front").arg(cut.port()));
    // The links that did arrive are not stored.
    EXPECT_EQ(itemsIn(feedPath), (std::vector<StoredItem>{existing}));
    ASSERT_EQ(dialogs.messages.size(), 1);
    // Only the reason is checked, so the rest of the message's wording may change.
    EXPECT_TRUE(dialogs.messages[0].contains(
        QStringLiteral("the connection closed before the page was complete")))
        << dialogs.messages[0].toStdString();
    expectCaptureOver();
}

// A certificate that does not check out captures nothing and says why.
TEST_F(Form1CaptureTest, AnUntrustedHttpsPageCapturesNothing) {
    // As above, the authority must load before any TLS server can be made.
    ASSERT_TRUE(testsupport::testAuthority().ok()) << testsupport::testAuthority().error();
    const testsupport::TrustTestAuthority trust;
    // The certificate is made for the host name "rogue" while the address names localhost, so the
    // name check fails.
    const QSslConfiguration config = serverTls(QStringLiteral("rogue"));
    ScriptedServer secure(&config);
    // The page would yield a topic if the connection were accepted.
    secure.addScript({ScriptedServer::send("HTTP/1.0 200 OK\r\n\r\n"
                                           "<a href=\"https://news.test/x.html\">Forged</a>"),
                      ScriptedServer::close()});
    capture(QStringLiteral("https://localhost:%1/front").arg(secure.port()));
    EXPECT_EQ(itemsIn(feedPath), (std::vector<StoredItem>{existing}));
    // More than one message may appear, so all of them are joined and searched for the reason.
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.messages.join(u'|').contains(QStringLiteral("can't connect")))
        << dialogs.messages.join(u'|').toStdString();
    expectCaptureOver();
}

// Starts explicitly because capture() would click the button; here Return in the address field
// must begin the capture.
TEST_F(Form1CaptureTest, EnterInTheAddressFieldCaptures) {
    server.serve("/page.html", {"<a href=\"http://news.test/e.html\">Entered story</a>"});
    start();
    form->CaptureSiteEdit->setText(server.url(QStringLiteral("/page.html")));
    QTest::keyClick(form->CaptureSiteEdit, Qt::Key_Return);
    EXPECT_EQ(itemsIn(feedPath), (std::vector<StoredItem>{
                                     existing, {"Entered story", "http://news.test/e.html", ""}}));
}

// Only anchors marked with the headline class become topics, and text marked with the synopsis
// class becomes their description.
TEST_F(Form1CaptureTest, AdvancedModeTakesMarkedAnchorsWithTheirSynopses) {
    server.serve("/news/index.html", {fixture("advanced.html")});
    startAdvanced(QStringLiteral("headline"), QStringLiteral("summary"));
    capture(server.url(QStringLiteral("/news/index.html")));

    // The description keeps inner markup such as the <b> element as text, and relative links
    // resolve against /news/.
    EXPECT_EQ(
        itemsIn(feedPath),
        (std::vector<StoredItem>{
            existing,
            {"Div story", "http://news.test/a.html", "What <b>happened</b> today."},
            {"Span story", "http://news.test/b.html", "In short."},
            {"Relative story", server.url(QStringLiteral("/news/local/c.html")), "Close to home."},
        }));
    // The last marked anchor has no text: it makes no topic, and the window
    // stays viewing its topics (the capture does not go through the editor).
    EXPECT_TRUE(form->InViewMode);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u'|').toStdString();
}

// Class attributes hold several names; a match needs one whole name, so "hl lead" matches hl and
// "Sum extra" matches Sum.
TEST_F(Form1CaptureTest, AdvancedModeMatchesOneOfSeveralClassesAndKeepsSynopsesApart) {
    server.serve("/t/adv.html", {"<a class=\"hl lead\" href=\"/news/storm.html\">Storm</a>"
                                 "<a class=\"hl\" href=\"sport.html\">Sport</a>"
                                 "<div class=\"Sum extra\">The sport&nbsp;summary</div>"});
    // Class names are compared as written, so "Sum" must match the page's "Sum".
    startAdvanced(QStringLiteral("hl"), QStringLiteral("Sum"));
    capture(server.url(QStringLiteral("/t/adv.html")));
    // The synopsis goes with the headline before it: Storm gets none, Sport gets the div after it,
    // and "sport.html" resolves against /t/.
    EXPECT_EQ(itemsIn(feedPath), (std::vector<StoredItem>{
                                     existing,
                                     {"Storm", server.url(QStringLiteral("/news/storm.html")), ""},
                                     {"Sport", server.url(QStringLiteral("/t/sport.html")),
                                      QString::fromUtf8("The sport&nbsp;summary")},
                                 }));
}

// The editor is filled with a guid, enclosure and author first; captured topics must take none of
// them.
TEST_F(Form1CaptureTest, CapturedTopicsStartFromAnEmptyTopicWithTheirLinkAsGuid) {
    server.serve("/p.html", {"<a href=\"http://news.test/1\">One story</a>"
                             "<a href=\"http://news.test/2\">Two story</a>"});
    start();
    form->TopicGUID->setText(QStringLiteral("episode-7"));
    form->TopicEnclosure->setText(QStringLiteral("http://news.test/episode7.mp3"));
    form->EnclosureLength->setText(QStringLiteral("123456"));
    form->EnclosureType->setText(QStringLiteral("audio/mpeg"));
    form->TopicAuthor->setText(QStringLiteral("desk@news.test"));
    capture(server.url(QStringLiteral("/p.html")));

    TXmlObjModel model;
    ASSERT_TRUE(model.loadFromSource(feedPath.toStdString()));
    const TXmlNodeList items = model.document()->getElementsByTagName(u"item");
    // Three items: the existing one and the two captured; the blank item is gone.
    ASSERT_EQ(items.length(), 3);
    // Index 0 is the existing item, so captured items are 1 and 2, and their links end in the same
    // number.
    for (long i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TXmlNodePtr item = items.item(i);
        QStringList children;
        for (TXmlNodePtr n = firstChildOf(item); n; n = nextSiblingOf(n))
            children << QString::fromStdU16String(n->nodeName());
        // Exactly these children in this order, so nothing from the editor leaks into captured
        // topics.
        EXPECT_EQ(children, (QStringList{"title", "link", "guid", "pubDate"}));
        // The guid is the topic's link and is marked as a permalink.
        EXPECT_EQ(childText(item, u"guid"), QStringLiteral("http://news.test/%1").arg(i));
        EXPECT_EQ(attributeOf(selectNodesOf(item, u"guid").item(0), u"isPermaLink"), u"true");
    }
    // The editor keeps what it held for the next topic typed by hand.
    EXPECT_EQ(form->TopicAuthor->text(), QStringLiteral("desk@news.test"));
}

// One way a capture can fail before any page is read.
struct FailureCase {
    const char* name;
    bool refused; // no server at all, else a 404 page
    // The first words of the reason the failure message must give.
    const char* reasonStart;
};

// Names the case in gtest output instead of printing its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class Form1CaptureFailureTest : public Form1CaptureTest,
                                public ::testing::WithParamInterface<FailureCase> {};

// Both cases share the checks below; only the address differs.
TEST_P(Form1CaptureFailureTest, CapturesNothingRemovesBlankTopicsAndSaysWhy) {
    // Nothing is served at this path, which the NotFound case expects to answer 404 Not Found.
    QString address = server.url(QStringLiteral("/missing.html"));
    if (GetParam().refused) {
        // Listening on port 0 takes a free port; closing it right away leaves that port with
        // nothing listening, so the connection is refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        address = QStringLiteral("http://127.0.0.1:%1/page.html").arg(closed.serverPort());
        closed.close();
    }
    capture(address);
    // The blank topic is removed even though nothing is captured.
    EXPECT_EQ(itemsIn(feedPath), std::vector<StoredItem>{existing});
    ASSERT_EQ(dialogs.messages.size(), 1);
    // The message is "Capture of <address> failed: <reason>" and ends with a full stop.
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Capture of ") + address +
                                               QStringLiteral(" failed: ") +
                                               QLatin1String(GetParam().reasonStart)))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(dialogs.messages[0].endsWith(u'.'));
    expectCaptureOver();
}

// The lambda names each instance after its case, giving
// CapturesNothingRemovesBlankTopicsAndSaysWhy/ConnectionRefused and /NotFound.
INSTANTIATE_TEST_SUITE_P(Cases, Form1CaptureFailureTest,
                         ::testing::Values(FailureCase{"ConnectionRefused", true,
                                                       "Connection refused"},
                                           FailureCase{"NotFound", false, "404 Not Found"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page whose links all fail the checks gets its own message instead of a failure.
TEST_F(Form1CaptureTest, APageWithoutHeadlinesSaysSo) {
    // Links that lead nowhere a feed can point to count as none.
    server.serve("/empty.html",
                 {"<html><body><p>Nothing to see</p>"
                  "<a href=\"javascript:menu()\">Menu</a><a href=\"#top\">Top</a>"
                  "<a href=\"http://a b/\">Bad</a><a href=\"/x\"> </a></body></html>"});
    // Each link is dropped: a javascript: scheme, a fragment only, a host with a space, and text
    // that is only blank.
    const QString address = server.url(QStringLiteral("/empty.html"));
    capture(address);
    // Exactly one message with this wording, and the feed keeps only its existing topic.
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("No headlines were found on ") + address + u'.'});
    EXPECT_EQ(itemsIn(feedPath), std::vector<StoredItem>{existing});
}

// A saved documentation page with its expected topic count and the first and last topics it
// yields.
struct RealPageCase {
    const char* name;
    const char* file; // under capture/real, with its licence beside it
    const char* path; // where the test server serves it
    // Counts captured topics only; the existing item is added to it below.
    int topics;
    StoredItem first;
    StoredItem last; // links starting with "/" are on the test server
};

void PrintTo(const RealPageCase& c, std::ostream* os) {
    *os << c.file;
}

class Form1CaptureRealPageTest : public Form1CaptureTest,
                                 public ::testing::WithParamInterface<RealPageCase> {};

// Same as fixture() but reading from the capture/real folder.
QByteArray realPage(const char* name) {
    QFile file(QStringLiteral(QUILLO_TEST_DATA "/capture/real/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Documentation pages nobody here wrote, as saved from a package: every
// link they hold is captured once, and the feed they make passes the feed
// check and xmllint.
TEST_P(Form1CaptureRealPageTest, CapturesEveryLinkOnceIntoAValidFeed) {
    // The page is served at the path it was saved from, so its relative links resolve to the same
    // paths on the test server.
    const RealPageCase& c = GetParam();
    server.serve(c.path, {realPage(c.file), "text/html"});
    capture(server.url(QString::fromUtf8(c.path)));

    std::vector<StoredItem> items = itemsIn(feedPath);
    // One more than the captured count because items[0] is the existing topic.
    ASSERT_EQ(items.size(), static_cast<std::size_t>(c.topics + 1));
    // Expected links written as "/..." are turned into full addresses on this server before
    // comparing.
    const auto onServer = [&](StoredItem item) {
        if (item.link.startsWith(u'/'))
            item.link = server.url(item.link);
        return item;
    };
    // items[1] is the first captured topic.
    EXPECT_EQ(items[1], onServer(c.first));
    EXPECT_EQ(items.back(), onServer(c.last));
    // Every link in the feed, the existing one included, must appear only once, and every title
    // must have more than blank text.
    QStringList links;
    for (const StoredItem& item : items) {
        EXPECT_FALSE(links.contains(item.link)) << item.link.toStdString();
        EXPECT_FALSE(item.title.trimmed().isEmpty());
        links.append(item.link);
    }

    TXmlObjModel model;
    ASSERT_TRUE(model.loadFromSource(feedPath.toStdString()));
    // Only findings of Error severity fail the test; warnings are allowed.
    for (const FeedFinding& f : checkFeed(*model.document()))
        EXPECT_NE(f.severity, FeedSeverity::Error)
            << QString::fromStdU16String(findingPlace(f) + u": " + f.message).toStdString();
    QProcess lint;
    // xmllint with --noout prints nothing on success, so exit code 0 means the file parsed as
    // well-formed XML; the tool must be on PATH.
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), feedPath});
    // waitForFinished waits up to Qt's default 30 seconds.
    ASSERT_TRUE(lint.waitForFinished());
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

// The expected counts and end topics come from the saved pages kept with the test data.
INSTANTIATE_TEST_SUITE_P(Cases, Form1CaptureRealPageTest,
                         ::testing::Values(RealPageCase{"ExsltIndex",
                                                        "exslt-index.html",
                                                        "/doc/EXSLT/index.html",
                                                        26,
                                                        {"Introduction", "/doc/EXSLT/intro.html",
                                                         ""},
                                                        {"EXSLT", "http://www.exslt.org/", ""}},
                                           RealPageCase{"LibxsltKeys",
                                                        "libxslt-keys.html",
                                                        "/doc/html/libxslt-keys.html",
                                                        27,
                                                        {"Main Menu", "/doc/index.html", ""},
                                                        {"Daniel Veillard", "/doc/bugs.html", ""}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page and the Content-Type it is served with.
struct CharsetCase {
    const char* name;
    const char* page;
    // Carries the charset in one case and leaves it out in the other, so the page's own meta must
    // name it.
    QByteArray contentType;
    // Written as UTF-8 source text and read with fromUtf8.
    QStringList titles; // UTF-8 literals
};

void PrintTo(const CharsetCase& c, std::ostream* os) {
    *os << c.name;
}

class Form1CaptureCharsetTest : public Form1CaptureTest,
                                public ::testing::WithParamInterface<CharsetCase> {};

// Titles must come out as the same letters whichever place names the page's charset.
TEST_P(Form1CaptureCharsetTest, HeadlinesKeepTheirLetters) {
    server.serve("/page.html", {fixture(GetParam().page), GetParam().contentType});
    capture(server.url(QStringLiteral("/page.html")));
    std::vector<QString> titles;
    for (const StoredItem& item : itemsIn(feedPath))
        titles.push_back(item.title);
    // The existing topic comes first in every case.
    std::vector<QString> expected{QStringLiteral("Existing")};
    for (const QString& t : GetParam().titles)
        expected.push_back(t);
    EXPECT_EQ(titles, expected);

    // Other readers of the feed file see the same letters.
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), feedPath});
    ASSERT_TRUE(lint.waitForFinished());
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    QProcess reader;
    // The python3 feedparser module reads the file as another feed reader would; titles are joined
    // with '|' and written as UTF-8 bytes so the output does not depend on the locale.
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import feedparser, sys; d = feedparser.parse(sys.argv[1]); "
                                 "sys.stdout.buffer.write('|'.join(e.title for e in "
                                 "d.entries).encode('utf-8'))"),
                  feedPath});
    ASSERT_TRUE(reader.waitForFinished());
    // The same titles, existing one included, joined the same way.
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()),
              QStringList(expected.begin(), expected.end()).join(u'|'));
}

// Latin-1 named by the header, and UTF-8 named only in the page, including a letter outside the
// Basic Multilingual Plane.
INSTANTIATE_TEST_SUITE_P(Cases, Form1CaptureCharsetTest,
                         ::testing::Values(CharsetCase{"Latin1ByContentType",
                                                       "latin1.html",
                                                       "text/html; charset=ISO-8859-1",
                                                       {QString::fromUtf8("Café crème"),
                                                        QString::fromUtf8("Über “alles”")}},
                                           CharsetCase{
                                               "Utf8ByMeta",
                                               "utf8.html",
                                               "text/html",
                                               {QString::fromUtf8("Grüße aus Köln"),
                                                QString::fromUtf8("Smíle \xF0\x9F\x99\x82")}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Served in 7-byte pieces, a headline's tag and text are split over many reads and must still come
// out whole.
TEST_F(Form1CaptureTest, APageInSevenByteChunksCapturesAsAWhole) {
    const QByteArray page = "<html><body><p><a href=\"http://news.test/across/chunks.html\">"
                            "A headline that spans many reads</a></p>"
                            "<p><a href=\"http://news.test/second.html\">Second one</a></p>"
                            "</body></html>";
    // Pieces are handed out one at a time; sendNextPiece() in the handler below releases the next
    // one.
    server.serve("/chunked.html", {page, "text/html", "200 OK", 7});
    start();
    int chunks = 0;
    // The window's own handler is copied first, so the wrapper can call it without calling itself.
    const TDocDataEvent handler = form->HttpCapture->OnDocData;
    // Runs the window's handler on each read, counts it, then releases the next piece, so each
    // read sees at most one new piece.
    form->HttpCapture->OnDocData = [&](THttpClient* sender, const char* buffer, int len) {
        handler(sender, buffer, len);
        ++chunks;
        server.sendNextPiece();
    };
    capture(server.url(QStringLiteral("/chunked.html")));
    // At least one read per full 7-byte piece, showing the page really arrived in pieces.
    EXPECT_GE(chunks, page.size() / 7);
    EXPECT_EQ(itemsIn(feedPath),
              (std::vector<StoredItem>{
                  existing,
                  {"A headline that spans many reads", "http://news.test/across/chunks.html", ""},
                  {"Second one", "http://news.test/second.html", ""},
              }));
}

// The progress line stands in place of the labels; the page keeps its layout.
TEST_F(Form1CaptureTest, TheProgressLineCountsTheStoredHeadlinesInPlace) {
    server.serve("/p.html", {"<a href=\"http://news.test/1\">One story</a>"
                             "<a href=\"http://news.test/2\">Two story</a>"});
    start();
    const QString address = server.url(QStringLiteral("/p.html"));
    QStringList shown;
    bool laidOut = true;
    // Watches paints of the top panel, since only painted text is what the user sees.
    struct PaintWatch : QObject {
        std::function<void()> seen;
        // Returns false so the paint still happens.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                seen();
            return false;
        }
    } watch;
    watch.seen = [&] {
        if (!form->CaptureProgressLabel->isVisible())
            return;
        shown << form->CaptureProgressLabel->text();
        // Stays true only if every paint with the progress line showed a short top panel and a
        // visible tree.
        laidOut = laidOut && form->TopPanel->height() < form->Page->height() / 2 &&
                  form->QListBox->isVisible();
    };
    form->TopPanel->installEventFilter(&watch);
    capture(address);
    form->TopPanel->removeEventFilter(&watch);
    // Repaints repeat the same text, so each text is kept once, in the order first seen.
    shown.removeDuplicates();
    const QString prefix = QStringLiteral("Capturing ") + address + QStringLiteral(": ");
    // The text shown before the page arrives is not a count, so it is dropped from the comparison.
    shown.removeAll(captureWaitingText(address));
    // Every count from 0 to 2 must have been painted, in order.
    EXPECT_EQ(shown,
              (QStringList{prefix + "0 of 2 headlines stored", prefix + "1 of 2 headlines stored",
                           prefix + "2 of 2 headlines stored"}));
    EXPECT_TRUE(laidOut);
    expectCaptureOver();
}

// Enough headlines that the count changes many times; the last count must still reach the screen.
TEST_F(Form1CaptureTest, ALongCapturePaintsItsLastCountAndKeepsABackupOfItsOwn) {
    constexpr int total = 150;
    QByteArray page;
    for (int i = 0; i < total; ++i)
        page += "<a href=\"http://news.test/" + QByteArray::number(i) + "\">Story " +
                QByteArray::number(i) + "</a>\r\n";
    server.serve("/long.html", {page});
    start();
    const QString address = server.url(QStringLiteral("/long.html"));
    QStringList shown;
    struct PaintWatch : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                seen();
            return false;
        }
    } watch;
    watch.seen = [&] {
        if (form->CaptureProgressLabel->isVisible())
            shown << form->CaptureProgressLabel->text();
    };
    form->TopPanel->installEventFilter(&watch);
    capture(address);
    form->TopPanel->removeEventFilter(&watch);
    expectCaptureOver();

    const QString prefix = QStringLiteral("Capturing ") + address + QStringLiteral(": ");
    shown.removeAll(captureWaitingText(address));
    // Checked first so first() and last() below have something to read.
    ASSERT_FALSE(shown.isEmpty());
    // Only the first and last counts are checked, since not every count in between need get its
    // own paint.
    EXPECT_EQ(shown.first(), prefix + "0 of 150 headlines stored");
    EXPECT_EQ(shown.last(), prefix + "150 of 150 headlines stored");

    std::vector<StoredItem> expected{existing};
    for (int i = 0; i < total; ++i)
        expected.push_back({QStringLiteral("Story %1").arg(i),
                            QStringLiteral("http://news.test/%1").arg(i), QString()});
    EXPECT_EQ(itemsIn(feedPath), expected);
    // The tree shows them as a rebuild from the feed does.
    QStringList captions;
    // The tree's children under the channel must be the stored titles in feed order, blank topic
    // gone.
    for (int k = 0; k < form->channelNode()->childCount(); ++k)
        captions << form->channelNode()->child(k)->text(0);
    QStringList stored;
    for (const StoredItem& item : expected)
        stored << item.title;
    EXPECT_EQ(captions, stored);

    // The backup is the feed before the capture, blank topic and all, and a
    // file of its own that later writes of the feed file leave alone.
    EXPECT_EQ(itemsIn(backupPathOf(feedPath)), (std::vector<StoredItem>{existing, {"", "", ""}}));
    // Zero-initialised stat buffers for the feed file and its backup.
    struct stat feedSt {
    }, backupSt{};
    ASSERT_EQ(::stat(QFile::encodeName(feedPath).constData(), &feedSt), 0);
    ASSERT_EQ(::stat(QFile::encodeName(backupPathOf(feedPath)).constData(), &backupSt), 0);
    // A link count of one means no other name points at the backup's data.
    EXPECT_EQ(backupSt.st_nlink, 1u);
    // A different inode from the feed file, so rewriting the feed cannot change the backup.
    EXPECT_NE(backupSt.st_ino, feedSt.st_ino);
}

// One click on the Advanced box: the box's state before, the answers given to the prompts, and
// what must be stored after.
struct AdvancedSettingsCase {
    const char* name;
    bool checkedBefore;
    // Queued in order, one per prompt.
    std::vector<std::optional<QString>> answers;
    bool checkedAfter;
    int prompts;
    // nullptr means the key must not be written at all; an empty string means it is written empty.
    const char* headlineTag; // nullptr: not written
    const char* synopsisTag;
};

void PrintTo(const AdvancedSettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class Form1CaptureAdvancedSettingsTest
    : public Form1CaptureTest,
      public ::testing::WithParamInterface<AdvancedSettingsCase> {};

// The checkbox click asks for both class names when checking, and stores the box and both names
// under the feed's own section.
TEST_P(Form1CaptureAdvancedSettingsTest, ClickingTheBoxAsksForClassNamesAndStoresThem) {
    const AdvancedSettingsCase& c = GetParam();
    if (c.checkedBefore)
        settings().writeBool(feedPath, SettingsKeys::AdvancedCapture, true);
    start();
    ASSERT_EQ(form->Advanced->isChecked(), c.checkedBefore);
    // Answers are queued before the click, since the prompts come up during it.
    for (const auto& answer : c.answers)
        dialogs.promptAnswers.push_back(answer);
    QTest::mouseClick(form->Advanced, Qt::LeftButton);

    EXPECT_EQ(form->Advanced->isChecked(), c.checkedAfter);
    EXPECT_EQ(dialogs.prompts.size(), c.prompts);
    // The prompts' titles are checked only when both are asked.
    if (c.prompts == 2) {
        EXPECT_EQ(dialogs.prompts, (QStringList{"Headline Class Name", "Synopsis Class Name"}));
    }
    // A value no setting holds, so reading it back shows a key was never written.
    const QString missing = QStringLiteral("(none)");
    // The box is stored as "1" or "0", read back here as a string.
    EXPECT_EQ(settings().readString(feedPath, SettingsKeys::AdvancedCapture, missing),
              c.checkedAfter ? QStringLiteral("1") : QStringLiteral("0"));
    EXPECT_EQ(settings().readString(feedPath, SettingsKeys::HeadlineTag, missing),
              c.headlineTag ? QString::fromUtf8(c.headlineTag) : missing);
    EXPECT_EQ(settings().readString(feedPath, SettingsKeys::SynopsisTag, missing),
              c.synopsisTag ? QString::fromUtf8(c.synopsisTag) : missing);
    // The window's own field holds the stored headline name, or an empty string when none was
    // written.
    EXPECT_EQ(form->HeadlineClassName,
              c.headlineTag ? QString::fromUtf8(c.headlineTag) : QString());
}

// Unchecking asks nothing and writes no names; with no queued answers both names come back empty
// and the box stays unchecked; an empty synopsis name also unchecks the box while the headline
// name is still stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, Form1CaptureAdvancedSettingsTest,
    ::testing::Values(
        AdvancedSettingsCase{
            "CheckingAsksForBoth", false, {"headline", "summary"}, true, 2, "headline", "summary"},
        AdvancedSettingsCase{"UncheckingAsksNothing", true, {}, false, 0, nullptr, nullptr},
        AdvancedSettingsCase{"CancellingBothWithoutNamesUnchecks", false, {}, false, 2, "", ""},
        AdvancedSettingsCase{
            "AnEmptySynopsisClassUnchecks", false, {"headline", ""}, false, 2, "headline", ""}),
    [](const auto& info) { return std::string(info.param.name); });
