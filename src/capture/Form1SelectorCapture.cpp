// Selector capture: the Selectors button opens the dialog over the page named
// in CaptureSiteEdit, with the selectors stored for the feed. Capture stores
// the selectors in the feed's section, reads the following pages it asks
// for, and adds the stories as topics in one change of the feed file, with
// one backup before it (one Undo step). An unattended run of a feed whose
// capture mode is "Selectors" does the same in place of the basic capture.
//
// Every page is fetched with a client of its own, nested as the capture's
// Get is: the handlers run inside the error guard, since nothing may unwind
// into the client.
#include "app/Form1.h"

#include "app/AppMessages.h"
#include "app/Dialogs.h"
#include "app/IniFile.h"
#include "app/SettingsKeys.h"
#include "app/StartupPaths.h"
#include "capture/CaptureOutcome.h"
#include "capture/PageText.h"
#include "capture/SelectorCaptureDialog.h"
#include "capture/SelectorItems.h"
#include "capture/SelectorMessages.h"
#include "capture/SelectorSettings.h"
#include "feed/FeedLookups.h"
#include "net/HttpClient.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Which selector to name when a page gave no stories: the item selector when
// it found nothing, else the first typed selector a story needs that did.
QString emptySelectorReason(const TSelectorPage& page, const TSelectorSettings& settings) {
    TSelectorField field = TSelectorField::Item;
    if (page.found(TSelectorField::Item) != 0) {
        if (!settings.Headline.empty() && page.found(TSelectorField::Headline) == 0)
            field = TSelectorField::Headline;
        else if (!settings.Link.empty() && page.found(TSelectorField::Link) == 0)
            field = TSelectorField::Link;
    }
    return qs(selmsg::fill(selmsg::kFoundNothing, selectorFieldName(field)));
}

} // namespace

void TForm1::wireSelectorCapture() {
    connectGuarded(SelectorsBtn, &QPushButton::clicked, &TForm1::SelectorsBtnClick);
}

TStoredSelectors TForm1::storedSelectors() const {
    const TIniFile settings(settingsFilePath(ProgramDirectory));
    return selectorSettingsFrom(
        [&](const QString& key) { return settings.readString(FeedFilePath, key, QString()); });
}

bool TForm1::fetchSelectorPage(const QString& address, QString& page, TCaptureResponse& response) {
    THttpClient client;
    QByteArrayList chunks;
    client.URL = address;
    client.OnDocData = [&](THttpClient*, const char* buffer, int len) {
        guarded([&] { chunks.append(chunkText(buffer, len)); });
    };
    client.OnRequestDone = [&](THttpClient* sender, THttpRequest, quint16 error) {
        guarded([&] {
            response = {error, sender->StatusCode(), sender->ReasonPhrase()};
            page = decodePage(joinChunks(chunks), sender->ContentType());
        });
    };
    response = {};
    client.Get();
    return !captureFailed(response);
}

void TForm1::SelectorsBtnClick() {
    if (!SelectorDialog) {
        SelectorDialog = new TSelectorCaptureDialog(this);
        SelectorDialog->OnLoad = [this](const QString& address) {
            guarded([&] { SelectorDialogLoad(address); });
        };
        connectGuarded(SelectorDialog, &QDialog::accepted, &TForm1::SelectorDialogAccepted);
    }
    const TStoredSelectors stored = storedSelectors();
    // A feed without selectors yet is one the user means to capture by them.
    SelectorDialog->setSettings(stored.Settings, stored.Enabled || stored.Settings.Item.empty());
    SelectorDialog->open();
    SelectorDialog->SelectorEdits[0]->setFocus();
    SelectorDialogLoad(CaptureSiteEdit->text().trimmed());
}

void TForm1::SelectorDialogLoad(const QString& address) {
    if (address.isEmpty()) {
        SelectorDialog->AddressEdit->setFocus();
        return;
    }
    QString page;
    TCaptureResponse response;
    try {
        if (fetchSelectorPage(address, page, response)) {
            SelectorDialog->setPage(address, page.toStdString());
            return;
        }
    } catch (const std::exception& e) {
        response = {1, 0, QString::fromUtf8(e.what())};
    }
    SelectorDialog->setLoadError(address, captureOutcomeMessage(address, response, 1));
}

std::vector<TSelectorStory> TForm1::followSelectorPages(const QString& address,
                                                        const TSelectorSettings& settings,
                                                        const TSelectorPage& first,
                                                        QString& failure) {
    std::vector<TSelectorStory> stories = first.Stories;
    std::vector<std::string> read{address.toStdString()};
    std::string next = nextPageToRead(first.NextPage, read, settings.Pages);
    while (!next.empty()) {
        const QString nextAddress = QString::fromStdString(next);
        QString page;
        TCaptureResponse response;
        if (!fetchSelectorPage(nextAddress, page, response)) {
            failure = captureOutcomeMessage(nextAddress, response, 1);
            break;
        }
        const TSelectorPage more = captureBySelectors(page.toStdString(), next, settings);
        stories.insert(stories.end(), more.Stories.begin(), more.Stories.end());
        read.push_back(next);
        next = nextPageToRead(more.NextPage, read, settings.Pages);
    }
    return stories;
}

int TForm1::storeSelectorStories(const std::vector<TSelectorStory>& stories,
                                 std::optional<long> afterOrdinal) {
    TSelectorStore store;
    store.FirstSeen =
        pubDateForSave(std::nullopt, TopicDatePicker->date(), TopicTimePicker->time());
    const TXmlDocumentPtr& doc = XMLObject.document();
    if (run_.capturing) {
        // The run's stories replace the feed's topics in memory; stories the
        // feed held keep the date and guid readers know them by. The run
        // writes the feed once, after its capture succeeded.
        store.Known = knownItemsByLink(doc);
        if (stories.empty())
            return 0;
        for (const TXmlNodePtr& item : itemsOf(doc).nodes())
            if (const TXmlNodePtr parent = item->parentNode())
                parent->removeChild(item);
        const int stored = insertSelectorItems(doc, stories, std::nullopt, store);
        LoadQandAData();
        selectFirstTopic();
        PositionInList(1);
        return stored;
    }
    store.BeforeChange = [this] { SaveBackupFile(); };
    const int stored = insertSelectorItems(doc, stories, afterOrdinal, store);
    if (stored > 0)
        refreshAfterCleanup();
    return stored;
}

void TForm1::SelectorDialogAccepted() {
    const QString address = SelectorDialog->address();
    const TSelectorSettings settings = SelectorDialog->settings();
    TIniFile ini(settingsFilePath(ProgramDirectory));
    CaptureSiteEdit->setText(address);
    ini.writeString(FeedFilePath, SettingsKeys::Capture, address);
    for (const auto& [key, value] :
         selectorSettingsValues({SelectorDialog->unattended(), settings}))
        ini.writeString(FeedFilePath, key, value);

    QString failure;
    const std::vector<TSelectorStory> stories =
        followSelectorPages(address, settings, SelectorDialog->preview(), failure);
    const int stored = storeSelectorStories(stories, CurrentNodeData != ChannelNodeData
                                                         ? std::optional<long>(CurrentNodeData)
                                                         : std::nullopt);
    // A following page that failed leaves the stories of those before it.
    if (!failure.isEmpty())
        dialogs().showMessage(failure);
    else if (stored == 0)
        dialogs().showMessage(captureOutcomeMessage(address, {}, 0));
}

bool TForm1::runSelectorCapture() {
    const TStoredSelectors stored = storedSelectors();
    if (!stored.Enabled)
        return false;
    capture_.address = CaptureSiteEdit->text().trimmed();
    capture_.response = {};
    capture_.capturedTopics = 0;
    QString failure;
    try {
        QString page;
        if (fetchSelectorPage(capture_.address, page, capture_.response)) {
            const TSelectorPage first = captureBySelectors(
                page.toStdString(), capture_.address.toStdString(), stored.Settings);
            if (first.Stories.empty()) {
                failure =
                    qs(selmsg::fill(selmsg::kRunFoundNothing, capture_.address.toStdString(),
                                    emptySelectorReason(first, stored.Settings).toStdString()));
            } else {
                QString later;
                capture_.capturedTopics = storeSelectorStories(
                    followSelectorPages(capture_.address, stored.Settings, first, later),
                    std::nullopt);
                // The run publishes the stories of the pages it could read.
                if (!later.isEmpty())
                    writeStandardErrorLine(later);
            }
        }
    } catch (const TSelectorSettingsError& e) {
        failure =
            qs(selmsg::fill(selmsg::kRunFoundNothing, capture_.address.toStdString(), e.what()));
    }
    if (failure.isEmpty()) {
        publishUnattendedRun();
        return true;
    }
    // Nothing was written: the feed keeps the topics it had.
    endUnattendedRun(2, failure + u' ' + AppMessages::runNotPublished(FeedFilePath));
    return true;
}
