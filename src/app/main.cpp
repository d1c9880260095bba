// Program entry: one window, the event loop until it closes; nothing is saved
// on the way out.
#include "app/AppMessages.h"
#include "app/Dialogs.h"
#include "app/Form1.h"
#include "app/StartupPaths.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

bool displayAvailable() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
           std::getenv("QT_QPA_PLATFORM");
}

// A feed on the command line means an unattended run, which may come from cron
// without any display; it then runs on the offscreen platform. True when that
// platform was chosen here: nobody is there to see the window.
bool chooseOffscreenWithoutDisplay(const QString& argument) {
    if (!argumentNamesFeed(argument) || displayAvailable())
        return false;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}

// What the command line asks for before any window exists: the usage or the
// version, printed on standard output (status 0), or a refusal on standard
// error (status 2) for an option the program does not know and, with no
// display to open the window on, for anything but a feed to refresh.
std::optional<int> answerCommandLine(const QString& argument) {
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
        std::fputs(qPrintable(AppMessages::usage()), stdout);
        return 0;
    }
    if (argument == QLatin1String("--version")) {
        std::fputs(qPrintable(AppMessages::versionLine() + u'\n'), stdout);
        return 0;
    }
    QString refusal;
    if (argument.startsWith(u'-'))
        refusal = AppMessages::unknownOption(argument);
    else if (!displayAvailable() && !argumentNamesFeed(argument))
        refusal = argument.isEmpty() ? AppMessages::noDisplay()
                                     : AppMessages::noFeedWithoutDisplay(argument);
    if (refusal.isEmpty())
        return std::nullopt;
    std::fputs(qPrintable(QStringLiteral("quillo: ") + refusal + u'\n'), stderr);
    return 2;
}

// Without a display, standard error carries the run's own messages, one line
// each; the platform's chatter about the window nobody sees stays out of it.
void keepOnlySeriousQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    const QString argument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (const std::optional<int> status = answerCommandLine(argument))
        return *status;
    const bool noDisplay = chooseOffscreenWithoutDisplay(argument);
    if (noDisplay)
        qInstallMessageHandler(keepOnlySeriousQtMessages);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QApplication::setDesktopFileName(QStringLiteral("quillo"));

    QtDialogs windowDialogs;
    StandardErrorDialogs standardErrorDialogs;
    Dialogs& dialogs = noDisplay ? static_cast<Dialogs&>(standardErrorDialogs)
                                 : static_cast<Dialogs&>(windowDialogs);
    TForm1 Form1(dialogs, QApplication::arguments());
    Form1.NoDisplay = noDisplay;
    windowDialogs.setParentWindow(&Form1);
    QObject::connect(&Form1, &TForm1::programEndRequested, &app,
                     [](int status) { QCoreApplication::exit(status); });
    Form1.show();
    const int loopStatus = QApplication::exec();
    return Form1.exitStatus(loopStatus);
}
