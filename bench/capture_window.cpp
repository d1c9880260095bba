// A large capture as a user meets it, against the HTML page parser's own time
// on the same page (the peer: its load and Parse, which every capture runs
// first). The page: 10,000 absolute links on 3 MB of news-site markup, served
// from 127.0.0.1.
//
// 1. The real window: the capture button pressed on an empty feed, until the
//    10,000 topics are in the feed file and the tree.
// 2. The unattended run as cron starts it: the whole `quillo news.xml`
//    process, no display, on a feed of 10,000 topics from an earlier run,
//    capturing the page and publishing into a local directory.
//
//   bench_capture_window        (offscreen unless $DISPLAY is set)

#include "app/Dialogs.h"
#include "app/Form1.h"
#include "app/IniFile.h"
#include "app/SettingsKeys.h"
#include "capture/HtmlParser.h"
#include "capture/PageText.h"
#include "feed/FeedLookups.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#ifndef QUILLO_PROGRAM
#error "QUILLO_PROGRAM names the quillo executable"
#endif

namespace {

constexpr int pageLinks = 10'000;
constexpr qsizetype pageBytes = 3'000'000;
constexpr int rounds = 5;

class ConsoleDialogs : public QtDialogs {
public:
    void showMessage(const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

// News-site shaped markup, one headline anchor per block with filler.
QByteArray makePage(qsizetype bytes, int links) {
    QByteArray page = "<html><head><meta charset=\"utf-8\"><title>Daily News</title></head>"
                      "<body>\r\n";
    const QByteArray filler = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                              "eiusmod tempor incididunt ut labore et dolore magna aliqua. ";
    const qsizetype perBlock = (bytes - page.size() - 32) / links;
    for (int i = 0; i < links; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray href = "http://news.example.com/2026/12/story-" + n + ".html";
        QByteArray block = "<div class=\"item\"><h2><a href=\"" + href + "\">Headline number " + n +
                           " \xC3\xA0 la une</a></h2>\r\n<div class=\"synopsis\">Caf\xC3\xA9 ";
        while (block.size() + 20 < perBlock)
            block += filler.left(std::min(filler.size(), perBlock - 20 - block.size()));
        block += "</div></div>\r\n";
        page += block;
    }
    return page + "</body></html>\r\n";
}

double msOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

const QByteArray emptyFeed =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<rss version=\"2.0\">"
    "<channel><title>Bench</title><link>http://127.0.0.1/</link>"
    "<description>Empty</description>\n<item><title></title></item>\n"
    "</channel></rss>\n";

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray page = makePage(pageBytes, pageLinks);

    // Answers every request with the page, then closes, as an HTTP/1.0 server.
    QTcpServer server;
    if (!server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return 1;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &page] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Content-Length: " +
                          QByteArray::number(page.size()) + "\r\n\r\n" + page);
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
    const QString address =
        QStringLiteral("http://127.0.0.1:%1/news/index.html").arg(server.serverPort());

    // The peer: the parser's own time on the same page.
    std::vector<double> peerTimes;
    const QString text = decodePage(page, QStringLiteral("text/html; charset=utf-8"));
    for (int r = 0; r < rounds; ++r)
        peerTimes.push_back(msOf([&] {
            THTMLParser parser;
            parser.loadFromBuffer(text.toStdU16String());
            parser.Parse();
        }));
    const double peer = median(peerTimes);

    QTemporaryDir home;
    qputenv("QUILLO_HOME", QFile::encodeName(home.path()));
    const QString feedPath = home.path() + "/news.xml";
    const QString publishDir = home.path() + "/www";
    QDir().mkpath(publishDir);
    {
        TIniFile ini(home.path() + "/quillo.ini");
        ini.writeString(SettingsKeys::PublicationSection, SettingsKeys::FilePath, feedPath);
        ini.writeString(feedPath, SettingsKeys::Capture, address);
        ini.writeString(feedPath, SettingsKeys::FileName, QStringLiteral("public.xml"));
        ini.writeString(SettingsKeys::PublishSection, SettingsKeys::Location,
                        SettingsKeys::LocalRadioLocation);
        ini.writeString(SettingsKeys::PublishSection, SettingsKeys::LocalPath, publishDir);
    }

    // 1. The window.
    std::vector<double> window;
    int topics = 0;
    for (int r = 0; r < rounds; ++r) {
        if (!writeFile(feedPath, emptyFeed))
            return 1;
        ConsoleDialogs dialogs;
        TForm1 form(dialogs, {QStringLiteral("bench_capture_window")});
        form.show();
        while (!form.startedUp())
            QApplication::processEvents();
        form.Page->setCurrentWidget(form.TopicsPage);
        form.CaptureSiteEdit->setText(address);
        window.push_back(msOf([&] { form.AutoCaptureBtnClick(); }));
        topics = static_cast<int>(itemsOf(form.XMLObject.document()).length());
    }

    // 2. The unattended run, as a whole process; the feed holds the topics of
    // the window's capture, so every story is known and keeps its date.
    std::vector<double> unattended;
    int status = 0;
    for (int r = 0; r < rounds; ++r) {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("QUILLO_HOME"), home.path());
        run.setProcessEnvironment(environment);
        QEventLoop loop;
        QObject::connect(&run, &QProcess::finished, &loop, &QEventLoop::quit);
        unattended.push_back(msOf([&] {
            run.start(QStringLiteral(QUILLO_PROGRAM), {QStringLiteral("news.xml")});
            loop.exec();
        }));
        status = std::max(status, run.exitCode());
    }

    std::printf("page: %.2f MB, %d links; topics in the feed after the window's capture: %d\n",
                page.size() / 1e6, pageLinks, topics);
    std::printf("peer  parser load and Parse of the page: %8.1f ms\n", peer);
    std::printf("window capture (button to tree):         %8.1f ms  (%.1fx the peer)\n",
                median(window), median(window) / peer);
    std::printf("unattended run (whole process):           %8.1f ms  (%.1fx the peer), status %d\n",
                median(unattended), median(unattended) / peer, status);
    return topics == pageLinks && status == 0 ? 0 : 1;
}
