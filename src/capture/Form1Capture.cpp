// The capture: the page named in CaptureSiteEdit is fetched with HttpCapture,
// read in its own character set, and every headline found on it that the
// feed does not hold yet becomes an item of the feed document, made afresh
// (nothing of the topic edited last goes into it). The backup is written once
// before the first item and the feed file once after the last, so one Undo
// takes the whole capture back. In an unattended run the captured items
// replace the feed's in memory, and the run writes the feed file itself.
//
// The whole capture runs nested inside AutoCaptureBtnClick: Get dispatches
// events until the request is over, and HttpCaptureRequestDone stores the
// topics from within it. The client's events reach the handlers through the
// error guard, since nothing may unwind into the client.
#include "app/Form1.h"

#include "app/Dialogs.h"
#include "app/IniFile.h"
#include "app/SettingsKeys.h"
#include "app/StartupPaths.h"
#include "capture/CaptureHeadlines.h"
#include "capture/CaptureOutcome.h"
#include "capture/CapturedItems.h"
#include "capture/PageText.h"
#include "editing/SynopsisText.h"
#include "editing/TopicDate.h"
#include "net/HttpClient.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTabWidget>

void TForm1::wireCapture() {
    connectGuarded(AutoCaptureBtn, &QPushButton::clicked, &TForm1::AutoCaptureBtnClick);
    // clicked comes after the box has toggled, from a click released over it.
    connectGuarded(Advanced, &QCheckBox::clicked, &TForm1::AdvancedMouseUp);
    watchEvents(CaptureSiteEdit, &TForm1::CaptureSiteEditEvent);
    connectGuarded(CaptureCancelBtn, &QPushButton::clicked, &TForm1::CaptureCancelBtnClick);
    connectGuarded(CaptureCancelShortcut, &QShortcut::activated, &TForm1::CaptureCancelBtnClick);
    HttpCapture->OnDocData = [this](THttpClient* sender, const char* buffer, int len) {
        guarded([&] { HttpCaptureDocData(sender, buffer, len); });
    };
    HttpCapture->OnRequestDone = [this](THttpClient* sender, THttpRequest rqType, quint16 error) {
        guarded([&] { HttpCaptureRequestDone(sender, rqType, error); });
    };
}

void TForm1::AutoCaptureBtnClick() {
    const QString address = CaptureSiteEdit->text();
    TIniFile(settingsFilePath(ProgramDirectory))
        .writeString(FeedFilePath, SettingsKeys::Capture, address);
    HttpCapture->URL = address;
    AutoCaptureBtn->setEnabled(false);
    if (capture_.running) {
        // Enter pressed while a capture waits: Get refuses, as the client is
        // busy. Once the page is in, the capture is storing its topics and
        // takes no second one, as its disabled button says.
        if (HttpCapture->State() != httpReady)
            HttpCapture->Get();
        return;
    }
    capture_.address = address;
    capture_.response = {};
    capture_.capturedTopics = 0;
    capture_.foundHeadlines = 0;
    capture_.cancelled = false;
    capture_.running = true;
    {
        showCaptureRunning(true);
        auto done = qScopeGuard([this] {
            capture_.running = false;
            showCaptureRunning(false);
        });
        HttpCapture->Get();
    }
    // The run's feed is written by the run, and only when its capture succeeded.
    if (run_.capturing)
        return;
    ClearBlankHeadlinesOnly();
    // A capture the user stopped needs no word on what it found.
    if (!UnattendedRun && !capture_.cancelled) {
        QString message =
            captureOutcomeMessage(capture_.address, capture_.response, capture_.capturedTopics);
        if (capture_.capturedTopics == 0 && capture_.foundHeadlines > 0 &&
            !captureFailed(capture_.response))
            message = captureNothingNewMessage(capture_.address, capture_.foundHeadlines);
        if (!message.isEmpty())
            dialogs().showMessage(message);
    }
}

bool TForm1::CaptureSiteEditEvent(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    guarded([this, key] { CaptureSiteEditKeyDown(key); });
    return true;
}

void TForm1::CaptureSiteEditKeyDown(int Key) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        AutoCaptureBtnClick();
}

void TForm1::HttpCaptureDocData(THttpClient*, const char* Buffer, int Len) {
    CaptureLines.append(chunkText(Buffer, Len));
}

void TForm1::HttpCaptureRequestDone(THttpClient*, THttpRequest, quint16 Error) {
    capture_.response = {Error, HttpCapture->StatusCode(), HttpCapture->ReasonPhrase()};
    const QString page = decodePage(joinChunks(CaptureLines), HttpCapture->ContentType());
    BrowserParser.loadFromBuffer(page.toStdU16String());
    BrowserParser.Parse();

    storeCapturedTopics(page);
    // An unattended run ends with the publishing of the feed.
    if (UnattendedRun)
        publishUnattendedRun();
}

void TForm1::storeCapturedTopics(const QString& page) {
    // The progress line stands in place of the labels; the page keeps its
    // layout. Whatever happens to the items, the capture button comes back.
    auto restore = qScopeGuard([this] {
        CaptureLines.clear();
        AutoCaptureBtn->setEnabled(true);
    });

    TCapturedTopics topics =
        Advanced->isChecked()
            ? advancedHeadlines(page, capture_.address, HeadlineClassName, SynopsisClassName)
            : basicHeadlines(page, capture_.address);
    // A page that failed (cut short, too large, an error status) may hold
    // some links, but never the page's whole list: nothing of it is stored.
    // Nor of a page whose capture the user stopped.
    if (captureFailed(capture_.response) || capture_.cancelled)
        topics.clear();
    // A synopsis is stored as Save stores a typed one.
    for (TCapturedTopic& topic : topics) {
        topic.Synopsis = storedSynopsis(topic.Synopsis);
        if (!topic.Headline.isEmpty())
            ++capture_.foundHeadlines;
    }

    // Painted as the items are made, but not after every one of a long capture.
    const int total = static_cast<int>(topics.size());
    int shownDone = -1;
    QElapsedTimer sinceShown;
    const auto showProgress = [&](int done) {
        if (!captureProgressDue(shownDone, done, total,
                                sinceShown.isValid() ? sinceShown.elapsed() : 0))
            return;
        CaptureProgressLabel->setText(
            captureProgressText(capture_.address, capture_.capturedTopics, total));
        CaptureProgressLabel->adjustSize();
        TopPanel->repaint();
        shownDone = done;
        sinceShown.start();
    };
    showProgress(0);

    TCaptureStore store;
    store.PubDate = pubDateForSave(std::nullopt, StartTime.date(), StartTime.time());
    store.Progress = [&](int done, int stored) {
        capture_.capturedTopics = stored;
        showProgress(done);
    };
    const TXmlDocumentPtr& doc = XMLObject.document();
    if (run_.capturing) {
        // Stories the feed held keep the date and guid readers know them by.
        store.Known = knownItemsByLink(doc);
        if (replaceItemsWithCaptured(doc, topics, store) > 0) {
            LoadQandAData();
            selectFirstTopic();
            PositionInList(1);
        }
        return;
    }
    SetCurrentTopic();
    const std::optional<long> after =
        CurrentNodeData == ChannelNodeData ? std::nullopt : std::optional<long>(CurrentNodeData);
    store.BeforeChange = [this] { SaveBackupFile(); };
    insertCapturedItems(doc, topics, after, store);
}

void TForm1::showCaptureRunning(bool running) {
    QViewLabel->setVisible(!running);
    AViewLabel->setVisible(!running);
    CaptureProgressLabel->setVisible(running);
    CaptureCancelBtn->setVisible(running);
    CaptureCancelShortcut->setEnabled(running);
    if (running) {
        CaptureProgressLabel->setText(captureWaitingText(capture_.address));
        CaptureProgressLabel->adjustSize();
    }
}

void TForm1::CaptureCancelBtnClick() {
    if (!capture_.running)
        return;
    capture_.cancelled = true;
    HttpCapture->Abort();
}

void TForm1::AdvancedMouseUp() {
    TIniFile settings(settingsFilePath(ProgramDirectory));
    if (Advanced->isChecked()) {
        if (const auto name =
                dialogs().prompt(QStringLiteral("Headline Class Name"),
                                 QStringLiteral("Enter Headline Class Name"), HeadlineClassName))
            HeadlineClassName = *name;
        if (const auto name =
                dialogs().prompt(QStringLiteral("Synopsis Class Name"),
                                 QStringLiteral("Enter Synopsis Class Name"), SynopsisClassName))
            SynopsisClassName = *name;
        settings.writeString(FeedFilePath, SettingsKeys::HeadlineTag, HeadlineClassName);
        settings.writeString(FeedFilePath, SettingsKeys::SynopsisTag, SynopsisClassName);
        settings.writeBool(FeedFilePath, SettingsKeys::AdvancedCapture, true);
        if (HeadlineClassName.isEmpty() || SynopsisClassName.isEmpty())
            Advanced->setChecked(false);
    }
    settings.writeBool(FeedFilePath, SettingsKeys::AdvancedCapture, Advanced->isChecked());
}
