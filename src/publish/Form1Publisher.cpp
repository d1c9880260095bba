// TForm1's publisher: Publish, the choice of the target (a local directory or
// an FTP location), the folder dialog and the list of FTP locations.
//
// A podcast's media files go to the target before the feed (publish/
// MediaPublish.h): one that cannot be stored fails the publication, and the
// feed stays as it was there.
//
// Publish always leaves LastPublishOutcome saying how it ended. In an
// unattended run it shows nothing at all, not even the prompts for missing FTP
// details, since nobody is there to answer them: the outcome carries the
// message instead, and the window stays open after a stop or a failed local
// write so that the run can report it.
#include "app/Form1.h"

#include "app/Dialogs.h"
#include "app/ErrorGuard.h"
#include "app/IniFile.h"
#include "app/SettingsKeys.h"
#include "app/StartupPaths.h"
#include "feed/FeedAtomLinks.h"
#include "feed/FeedLookups.h"
#include "publish/MediaPublish.h"
#include "publish/PasswordStore.h"
#include "publish/PublicationCopy.h"
#include "publish/PublishMessages.h"
#include "publish/PublishTarget.h"
#include "remote/SecureStore.h"
#include "remote/WebExchange.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace {

FtpSiteChoice ftpSiteChoice(const QComboBox* box) {
    if (!box->currentText().isEmpty())
        return FtpSiteChoice::Chosen;
    return box->count() == 0 ? FtpSiteChoice::NoneKnown : FtpSiteChoice::NoneChosen;
}

// An empty password for an SFTP location means key authentication.
bool passwordNeededFor(const QString& location) {
    return storeSchemeOf(location.toStdString()) != TStoreScheme::Sftp;
}

// A command-line run waits less for the store: nobody answers its prompts.
std::chrono::milliseconds secretStoreTimeout(bool interactive) {
    return interactive ? WindowSecretStoreTimeout : UnattendedSecretStoreTimeout;
}

// How much of an unexpected answer a warning quotes.
constexpr qsizetype QuotedAnswerChars = 60;

QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

QString publishedKey(const QString& destination) {
    return QString::fromLatin1(QUrl::toPercentEncoding(destination));
}

// The fingerprint of the feed in a file, or empty when it holds none.
QString fileFingerprint(const QString& path) {
    if (!QFile::exists(path))
        return {};
    TXmlObjModel feed;
    if (!feed.loadFromSource(QFile::encodeName(path).toStdString()))
        return {};
    return publicationFingerprint(feed);
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The line that says what became of the media files; none when the feed
// names none that go with it.
QStringList mediaLines(const MediaPublication& media) {
    if (media.uploaded + media.present == 0)
        return {};
    return {PublishMessages::mediaCounts(media.uploaded, media.present)};
}

QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

void TForm1::wirePublisher() {
    connectGuarded(PublishBtn, &QPushButton::clicked, &TForm1::PublishBtnClick);
    connectGuarded(LocalRadio, &QRadioButton::clicked,
                   [](TForm1* form) { form->LocalRadioClick(form->LocalRadio); });
    connectGuarded(FTPRadio, &QRadioButton::clicked,
                   [](TForm1* form) { form->LocalRadioClick(form->FTPRadio); });
    connectGuarded(SelectLocalBtn, &QToolButton::clicked, &TForm1::SelectLocalBtnClick);
    connectGuarded(AddFTPBtn, &QToolButton::clicked, &TForm1::AddFTPBtnClick);
    // activated: a location picked from the list, not text typed into the box.
    connectGuarded(FTPComboBox, &QComboBox::activated, &TForm1::FTPComboBoxClick);
    watchEvents(FTPComboBox->view(), &TForm1::FTPSiteListEvent);
}

bool TForm1::FTPSiteListEvent(QEvent* event) {
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Delete)
        return false;
    guarded([this] { removeFtpSite(FTPComboBox->view()->currentIndex().row()); });
    return true;
}

void TForm1::removeFtpSite(int row) {
    if (row < 0 || row >= FTPComboBox->count())
        return;
    QStringList sites = itemsOf(FTPComboBox);
    const QString removed = sites.takeAt(row);
    // The list shrinks only once "ftpsites.txt" has lost the location too.
    writeFtpSites(ProgramDirectory, sites);
    const QString shown = FTPComboBox->currentText();
    FTPComboBox->removeItem(row);
    FTPComboBox->setEditText(shown == removed ? QString() : shown);
    if (FTPRadio->isChecked())
        LocalLabel->setText(FTPComboBox->currentText());
}

void TForm1::PublishBtnClick() {
    LastPublishOutcome.reset();
    TPublishOutcome outcome;
    try {
        publishFeed(outcome);
    } catch (const std::exception& error) {
        // The settings, the feed file or the local copy could not be written.
        // Interactively the guard shows why; an unattended run reads it here.
        outcome.Result = TPublishResult::Failed;
        outcome.Lines << failureMessage(error);
        LastPublishOutcome = outcome;
        if (!UnattendedRun)
            throw;
        return;
    }
    LastPublishOutcome = outcome;
    if (UnattendedRun && outcome.Result != TPublishResult::Incomplete)
        close();
}

void TForm1::publishFeed(TPublishOutcome& outcome) {
    const auto stop = [this, &outcome](const QString& message) {
        outcome.Lines = QStringList{message};
        if (!UnattendedRun)
            dialogs().showMessage(message);
    };

    // The feed names its own address and its hub before it is saved and checked.
    setChannelAtomLink(XMLObject.document(), u"self",
                       FeedAddressField->text().trimmed().toStdU16String());
    setChannelAtomLink(XMLObject.document(), u"hub", HubField->text().trimmed().toStdU16String());
    ClearBlankHeadlines();
    // The feed file now holds the feed as it is published: it is checked
    // before anything else is written. Errors stop it unless the user says
    // to publish anyway; an unattended run never publishes them.
    if (!publicationCheckAllows()) {
        outcome.Result = TPublishResult::Failed;
        outcome.Lines = QStringList{PublishMessages::checkRefused()};
        return;
    }

    const QString fileName = FileNameField->text();
    QString passwordSettingWas;
    {
        TIniFile settings(settingsFilePath(ProgramDirectory));
        settings.writeString(SettingsKeys::PublishSection, SettingsKeys::LocalPath,
                             LocalLabel2->text());
        settings.writeString(SettingsKeys::PublishSection, SettingsKeys::FTPPath,
                             FTPComboBox->currentText());
        settings.writeString(FeedFilePath, SettingsKeys::UserID, UserIDField->text());
        TKeychainStore store(secretStoreTimeout(interactiveSession()));
        passwordSettingWas = settings.readString(FeedFilePath, SettingsKeys::Password, QString());
        settings.writeString(FeedFilePath, SettingsKeys::Password,
                             passwordSetting(store, PasswordField->text(), passwordSettingWas,
                                             FTPComboBox->currentText(), UserIDField->text()));
        settings.writeString(FeedFilePath, SettingsKeys::FileName, fileName);
        settings.writeString(FeedFilePath, SettingsKeys::FeedAddress,
                             FeedAddressField->text().trimmed());
        settings.writeString(FeedFilePath, SettingsKeys::Hub, HubField->text().trimmed());
        settings.writeString(FeedFilePath, SettingsKeys::KeepTopics,
                             QString::number(KeepTopicsSpin->value()));
        if (!fileName.isEmpty())
            settings.writeString(SettingsKeys::PublishSection, SettingsKeys::PublishedFileName,
                                 fileName);
    }

    if (fileName.isEmpty()) {
        stop(PublishMessages::missingFileName());
        return;
    }
    // A folder in the name would put the file outside the chosen place.
    if (fileName.contains(u'/') || fileName.contains(u'\\') ||
        fileName.contains(QLatin1String(".."))) {
        stop(PublishMessages::fileNameWithFolder());
        return;
    }

    // The copy readers get keeps the newest topics only; the feed file keeps all.
    std::optional<QTemporaryDir> copyDir;
    QString publishedFile = FeedFilePath;
    TXmlObjModel copy;
    if (KeepTopicsSpin->value() > 0 &&
        copy.loadFromSource(QFile::encodeName(FeedFilePath).toStdString())) {
        copy.document()->settings() = XMLObject.document()->settings();
        if (keepNewestTopics(copy.document(), KeepTopicsSpin->value()) > 0) {
            copyDir.emplace(ProgramDirectory + QStringLiteral("publish-XXXXXX"));
            if (!copyDir->isValid())
                throw std::runtime_error("Cannot create file " + copyDir->path().toStdString());
            publishedFile = copyDir->filePath(fileName);
            copy.saveToSource(QFile::encodeName(publishedFile).toStdString());
        }
    }
    const std::vector<MediaUpload> media = publicationMedia(
        publishedFile == FeedFilePath ? XMLObject.document() : copy.document(),
        feedSetting(SettingsKeys::MediaAddress), feedSetting(SettingsKeys::MediaFolder));
    const QString fingerprint = fileFingerprint(publishedFile);
    // The media went first whether or not the feed is stored: an unchanged
    // feed still gets the files the target has lost.
    const auto unchanged = [&](const QString& storedThere, const MediaPublication& mediaStored) {
        if (fingerprint.isEmpty() || fingerprint != storedThere)
            return false;
        outcome.Result = TPublishResult::Unchanged;
        outcome.Notes = QStringList{mediaStored.uploaded > 0
                                        ? PublishMessages::unchangedMediaStored(outcome.Destination)
                                        : PublishMessages::unchanged(outcome.Destination)};
        outcome.Lines = outcome.Notes + mediaLines(mediaStored);
        if (!UnattendedRun)
            dialogs().showMessage(outcome.Lines.join(u'\n'));
        return true;
    };

    if (LocalRadio->isChecked()) {
        if (LocalLabel->text().isEmpty()) {
            stop(PublishMessages::missingLocalDirectory());
            return;
        }
        outcome.Destination = localPublicationPath(LocalLabel->text(), fileName);
        const MediaPublication mediaStored = publishMediaLocally(media, LocalLabel->text());
        if (mediaStored.failed())
            throw std::runtime_error(
                PublishMessages::mediaNotUploaded(mediaStored.failedFile, mediaStored.failure)
                    .toStdString());
        if (unchanged(fileFingerprint(outcome.Destination), mediaStored))
            return;
        if (publishedFile == FeedFilePath)
            SaveXMLFile(outcome.Destination);
        else
            copy.saveToSource(QFile::encodeName(outcome.Destination).toStdString());
        outcome.Result = TPublishResult::Published;
        outcome.Lines = mediaLines(mediaStored);
        checkPublication(publishedFile, outcome);
        if (!UnattendedRun) {
            QStringList shown{
                PublishMessages::publishedTo(QDir::toNativeSeparators(outcome.Destination))};
            shown += mediaLines(mediaStored);
            shown += outcome.Notes;
            dialogs().showMessage(shown.join(u'\n'));
        }
        return;
    }

    if (!FTPRadio->isChecked())
        return;
    const QString location = FTPComboBox->currentText();
    const bool passwordMissing = passwordNeededFor(location) && PasswordField->text().isEmpty();
    if (location.isEmpty() || UserIDField->text().isEmpty() || passwordMissing) {
        outcome.Lines = ftpDetailsMessage(ftpSiteChoice(FTPComboBox), UserIDField->text().isEmpty(),
                                          passwordMissing)
                            .split(u'\n');
        if (passwordMissing && passwordSettingWas == StoredPasswordMarker)
            outcome.Lines << PublishMessages::passwordStoreNotAnswering();
        if (!UnattendedRun)
            LocalRadioClick(FTPRadio);
        return;
    }
    outcome.Destination = ftpRemotePath(location, fileName);
    const QString publishedKeyName = publishedKey(outcome.Destination);
    TStoreOptions options;
    // Nobody answers in an unattended run: an unknown host key is refused.
    if (!UnattendedRun)
        options.trustUnknownHostKey = [this](const THostKeyQuestion& question) {
            return dialogs().askYesNo(
                PublishMessages::trustServerTitle(),
                PublishMessages::trustServer(QString::fromStdString(question.server),
                                             QString::fromStdString(question.keyType),
                                             QString::fromStdString(question.fingerprint)));
        };
    const MediaPublication mediaStored =
        publishMediaRemotely(media, location, UserIDField->text().toStdString(),
                             PasswordField->text().toStdString(), options);
    if (mediaStored.failed()) {
        // The feed would name a file its readers cannot fetch: it is not stored.
        outcome.Result = TPublishResult::Failed;
        outcome.Lines = QStringList{
            PublishMessages::unableToPublish(),
            PublishMessages::mediaNotUploaded(mediaStored.failedFile, mediaStored.failure)};
        if (!UnattendedRun)
            dialogs().showMessage(outcome.Lines.join(u'\n'));
        return;
    }
    if (unchanged(TIniFile(settingsFilePath(ProgramDirectory))
                      .readString(SettingsKeys::PublishedSection, publishedKeyName, QString()),
                  mediaStored))
        return;
    TStoreResult store;
    try {
        store = storeFile(outcome.Destination.toStdString(), UserIDField->text().toStdString(),
                          PasswordField->text().toStdString(),
                          QFile::encodeName(publishedFile).toStdString(), options);
    } catch (const std::exception& error) {
        store = TStoreResult{};
        outcome.Lines << failureMessage(error);
    }
    outcome.Result = store.stored ? TPublishResult::Published : TPublishResult::Failed;
    if (store.stored) {
        TIniFile(settingsFilePath(ProgramDirectory))
            .writeString(SettingsKeys::PublishedSection, publishedKeyName, fingerprint);
        checkPublication(publishedFile, outcome);
    }
    // A failure says what failed on a second line; then what became of the media.
    QStringList said;
    if (!store.detail.empty())
        said << QString::fromStdString(store.detail);
    said << mediaLines(mediaStored);
    const QString first =
        store.stored ? PublishMessages::published() : PublishMessages::unableToPublish();
    outcome.Lines = QStringList{first} + said + outcome.Lines;
    if (!UnattendedRun) {
        const QString shownFirst =
            store.stored ? PublishMessages::publishedTo(outcome.Destination) : first;
        dialogs().showMessage((QStringList{shownFirst} + said + outcome.Notes).join(u'\n'));
    }
}

void TForm1::checkPublication(const QString& publishedFile, TPublishOutcome& outcome) {
    const QString address = FeedAddressField->text().trimmed();
    if (!address.isEmpty()) {
        const TWebReply fetched = fetchWebFile(address.toStdString());
        const QByteArray stored = fileBytes(publishedFile);
        if (!fetched.detail.empty())
            outcome.Notes << PublishMessages::notFetched(address, qText(fetched.detail));
        else if (QByteArray::fromStdString(fetched.body) != stored)
            outcome.Notes << PublishMessages::fetchedOther(
                address, static_cast<qsizetype>(fetched.body.size()),
                QString::fromUtf8(fetched.body.substr(0, QuotedAnswerChars)).simplified());
    }
    const QString hub = HubField->text().trimmed();
    if (!hub.isEmpty()) {
        if (address.isEmpty())
            outcome.Notes << PublishMessages::hubWithoutAddress();
        else if (const TWebReply ping =
                     postWebForm(hub.toStdString(), webSubPingBody(address).toStdString());
                 !ping.detail.empty())
            outcome.Notes << PublishMessages::hubNotTold(hub, qText(ping.detail));
    }
    outcome.Lines << outcome.Notes;
}

void TForm1::loadPublicationSettings(const TIniFile& settings) {
    FeedAddressField->setText(
        settings.readString(FeedFilePath, SettingsKeys::FeedAddress, QString()));
    HubField->setText(settings.readString(FeedFilePath, SettingsKeys::Hub, QString()));
    KeepTopicsSpin->setValue(
        settings.readString(FeedFilePath, SettingsKeys::KeepTopics, QString()).toInt());
    const QString channelLink =
        QString::fromStdU16String(textOf(channelField(channelOf(XMLObject.document()), u"link")));
    FeedAddressField->setPlaceholderText(proposedFeedAddress(channelLink, FileNameField->text()));
}

void TForm1::loadStoredPassword(const TIniFile& settings) {
    TKeychainStore store(secretStoreTimeout(interactiveSession()));
    const TPasswordRead read =
        readPassword(store, settings.readString(FeedFilePath, SettingsKeys::Password, QString()),
                     FTPComboBox->currentText(), UserIDField->text());
    PasswordField->setText(read.password);
    if (!read.newSetting)
        return;
    // The store holds the password now; a settings file that cannot be written
    // keeps it as well, and the next read moves it again. The settings read
    // after this one must not be lost to that.
    try {
        TIniFile(settings.path())
            .writeString(FeedFilePath, SettingsKeys::Password, *read.newSetting);
    } catch (const std::runtime_error&) {
    }
}

void TForm1::LocalRadioClick(QObject* Sender) {
    // At start-up the choice comes from the settings, with no prompts.
    if (Page->currentWidget() != PublishPage)
        return;
    TIniFile(settingsFilePath(ProgramDirectory))
        .writeString(SettingsKeys::PublishSection, SettingsKeys::Location,
                     Sender == FTPRadio ? SettingsKeys::FTPRadioLocation
                                        : SettingsKeys::LocalRadioLocation);
    QWidget* const login[] = {UserIDLabel, UserIDField, PasswordLabel, PasswordField};

    if (Sender == FTPRadio) {
        for (QWidget* w : login)
            w->show();
        const bool userIdEmpty = UserIDField->text().isEmpty();
        const bool passwordEmpty =
            passwordNeededFor(FTPComboBox->currentText()) && PasswordField->text().isEmpty();
        if ((userIdEmpty || passwordEmpty) && !FTPComboBox->currentText().isEmpty())
            dialogs().showMessage(
                ftpDetailsMessage(FtpSiteChoice::Chosen, userIdEmpty, passwordEmpty));
        if (FTPComboBox->currentText().isEmpty()) {
            if (FTPComboBox->count() == 0) {
                dialogs().showMessage(
                    ftpDetailsMessage(FtpSiteChoice::NoneKnown, userIdEmpty, passwordEmpty));
                AddFTPBtnClick();
            }
            // Also right after a location was added: it is to be picked from the list.
            if (FTPComboBox->count() > 0) {
                dialogs().showMessage(
                    ftpDetailsMessage(FtpSiteChoice::NoneChosen, userIdEmpty, passwordEmpty));
                FTPComboBox->showPopup();
            }
        }
        LocalLabel->setText(FTPComboBox->currentText());
    } else if (Sender == LocalRadio) {
        for (QWidget* w : login)
            w->hide();
        if (LocalLabel2->text().isEmpty())
            SelectLocalBtnClick();
        LocalLabel->setText(LocalLabel2->text());
    }
}

void TForm1::SelectLocalBtnClick() {
    // Starts at the program directory, not at the directory chosen before.
    const std::optional<QString> chosen =
        dialogs().browseFolder({PublishMessages::selectLocalTitle(),
                                PublishMessages::selectLocalStatus(), ProgramDirectory});
    if (!chosen)
        return;
    if (LocalRadio->isChecked())
        LocalLabel->setText(*chosen);
    LocalLabel2->setText(*chosen);
    TIniFile(settingsFilePath(ProgramDirectory))
        .writeString(SettingsKeys::PublishSection, SettingsKeys::LocalPath, *chosen);
}

void TForm1::AddFTPBtnClick() {
    std::optional<QString> entered = dialogs().prompt(PublishMessages::addLocationCaption(),
                                                      PublishMessages::addLocationQuestion(),
                                                      PublishMessages::addLocationExample());
    if (!entered)
        return;
    // The list keeps a WebDAV folder under its own scheme, never as a web address.
    if (const QString dav = webDavLocationOf(*entered); !dav.isEmpty()) {
        if (!dialogs().askYesNo(PublishMessages::addLocationCaption(),
                                PublishMessages::webDavQuestion(dav)))
            return;
        entered = dav;
    }
    // The list grows only once "ftpsites.txt" holds the new location too.
    QStringList sites = itemsOf(FTPComboBox);
    appendFtpSite(ProgramDirectory, sites, *entered);
    FTPComboBox->addItem(*entered);
    FTPComboBox->setEditText(*entered);
    if (FTPRadio->isChecked())
        LocalLabel->setText(*entered);
}

void TForm1::FTPComboBoxClick() {
    if (FTPRadio->isChecked())
        LocalLabel->setText(FTPComboBox->currentText());
}
