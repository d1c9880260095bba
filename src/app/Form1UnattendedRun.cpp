// The unattended run: started with a feed on the command line, the window
// captures the page stored for the feed, replaces the feed's topics by what
// it found, publishes the feed and ends. The capture and the publishing run
// nested inside the start-up sequence (Get dispatches events until the page
// is in).
//
// The run holds a lock beside its feed for as long as it lasts, and works on
// the document in memory: the feed file and its backup are written once,
// after the capture succeeded, each by a rename, so a run stopped at any
// moment leaves either the old feed or the whole new one. A feed file that
// another program changed during the run is left as it is. A run never
// publishes a feed whose capture failed or found nothing: the feed and its
// published copy then stay as they were. Without a display nobody can answer
// the window, so every way the run can stop ends the program, with status 2
// and the reason on standard error.
#include "app/Form1.h"

#include "app/AppMessages.h"
#include "app/Dialogs.h"
#include "app/StartupPaths.h"
#include "capture/CaptureOutcome.h"
#include "feed/FeedFiles.h"

#include <QDateEdit>
#include <QFile>
#include <QScopeGuard>
#include <QTimeEdit>

int TForm1::exitStatus(int loopStatus) const {
    if (!argumentNamesFeed(commandLineArgument()))
        return loopStatus;
    if (run_.endStatus)
        return *run_.endStatus;
    // A window the run left open may still have published (Publish ends the
    // program when it has).
    return LastPublishOutcome && LastPublishOutcome->published() ? 0 : 2;
}

void TForm1::startUnattendedRun() {
    UnattendedRun = true;
    setActivePage(TopicsPage);
    TopicDatePicker->setDate(StartTime.date());
    TopicTimePicker->setTime(StartTime.time());

    run_.capturing = true;
    auto done = qScopeGuard([this] { run_.capturing = false; });
    if (!runSelectorCapture())
        AutoCaptureBtnClick();
}

bool TForm1::commitRunFeed() {
    if (feedFileChangedElsewhere()) {
        endUnattendedRun(2, AppMessages::feedChangedDuringRun(FeedFilePath) + QStringLiteral(". ") +
                                AppMessages::runNotPublished(FeedFilePath));
        return false;
    }
    // The backup is the feed as the run found it: one Undo takes the run back.
    if (QFile::exists(FeedFilePath))
        writeBackupFile(FeedFilePath, BackupFilePath, readWholeFile(FeedFilePath));
    run_.feedWritesHeld = false;
    SaveXMLFile(FeedFilePath);
    return true;
}

void TForm1::publishUnattendedRun() {
    if (run_.capturing) {
        const QString failure =
            captureOutcomeMessage(capture_.address, capture_.response, capture_.capturedTopics);
        if (!failure.isEmpty()) {
            // Nothing was written: the feed keeps the topics it had.
            endUnattendedRun(2, failure + u' ' + AppMessages::runNotPublished(FeedFilePath));
            return;
        }
        if (!commitRunFeed())
            return;
    }
    setActivePage(PublishPage);
    PublishBtnClick();
    if (LastPublishOutcome && LastPublishOutcome->published()) {
        // The publisher has closed the window; the program ends as it would,
        // saying why nothing was stored or what the check after storing found.
        const QString notes = LastPublishOutcome->Notes.join(u' ');
        if (NoDisplay)
            endUnattendedRun(0, notes);
        else if (!notes.isEmpty())
            writeStandardErrorLine(notes);
        return;
    }
    QString reason = LastPublishOutcome ? LastPublishOutcome->Lines.join(u' ') : QString();
    reason += (reason.isEmpty() ? QString() : QStringLiteral(" ")) +
              AppMessages::runNotPublished(FeedFilePath);
    // With a display the window stays open on the Publish page, where the
    // person there can finish what is missing.
    if (NoDisplay)
        endUnattendedRun(2, reason);
    else
        writeStandardErrorLine(reason);
}

void TForm1::endUnattendedRun(int status, const QString& reason) {
    if (!reason.isEmpty())
        writeStandardErrorLine(reason);
    run_.endStatus = status;
    emit programEndRequested(status);
}

void TForm1::endRunLeftOpen() {
    if (NoDisplay && argumentNamesFeed(commandLineArgument()) && !run_.endStatus)
        endUnattendedRun(2, AppMessages::runNotPublished(FeedFilePath));
}
