// TForm1's podcast fields: the Feed Info page's Podcast tab, written into the
// channel when a field is left or a choice made; the topic editor's Podcast
// group, read on Edit and written on Save; and Choose file, which fills a
// topic's enclosure from a local media file.
#include "app/Form1.h"

#include "app/Dialogs.h"
#include "app/IniFile.h"
#include "app/SettingsKeys.h"
#include "app/StartupPaths.h"
#include "editing/EditingMessages.h"
#include "feed/MediaFile.h"
#include "feed/PodcastCategories.h"
#include "feed/PodcastGuid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <stdexcept>

namespace {

QString qText(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// The value is trimmed before it is stored, so surrounding spaces typed into a field never reach
// the feed.
std::u16string valueOf(const QLineEdit* field) {
    return field->text().trimmed().toStdU16String();
}

std::u16string valueOf(const QComboBox* box) {
    return box->currentText().trimmed().toStdU16String();
}

// Marks the entry a feed's own spelling added to a list.
constexpr int FeedSpellingRole = Qt::UserRole;

// Shows value in a list box, taking it in as an entry when the list lacks it:
// a feed's own spelling is shown as it stands, never replaced by a choice.
// The entry the last feed added goes first, so the lists do not grow.
void showChoice(QComboBox* box, const std::u16string& value) {
    // Items are removed from the end, so each removal leaves the indices still to be visited
    // unchanged. Every entry marked as a feed's spelling is removed, not just one.
    for (int i = box->count() - 1; i >= 0; --i)
        if (box->itemData(i, FeedSpellingRole).toBool())
            box->removeItem(i);
    const QString text = qText(value);
    int index = box->findText(text);
    if (index < 0) {
        // addItem stores true under Qt::UserRole, the role the loop above reads, so this entry is
        // removed at the next call. An empty value matches an existing empty entry, or is added as
        // one.
        box->addItem(text, true);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

void fillSubcategories(QComboBox* box, const QString& category) {
    // The list is rebuilt from the fixed category table. It starts with an empty entry for no
    // subcategory, followed by the subcategories of the group whose name matches exactly. An
    // unmatched category leaves only the empty entry.
    box->clear();
    box->addItem(QString());
    for (const PodcastCategoryGroup& group : applePodcastCategories())
        if (QString::fromUtf16(group.name.data(), group.name.size()) == category)
            for (std::u16string_view name : group.subcategories)
                box->addItem(QString::fromUtf16(name.data(), name.size()));
}

} // namespace

void TForm1::wirePodcast() {
    // Text fields and the two media settings fields write on focus exit. Boxes write on activated,
    // which only a user's choice emits. Check boxes write on clicked, which setChecked does not
    // emit, so loading the page never writes.
    for (QLineEdit* field : podcastTextFields())
        watchEvents(field, &TForm1::PodcastFieldFocusEvent);
    watchEvents(MediaAddressEdit, &TForm1::PodcastFieldFocusEvent);
    watchEvents(MediaFolderEdit, &TForm1::PodcastFieldFocusEvent);
    connectGuarded(PodcastCheck, &QCheckBox::clicked, &TForm1::PodcastCheckClick);
    connectGuarded(PodcastCategoryBox, &QComboBox::activated, &TForm1::PodcastCategoryBoxChange);
    for (QComboBox* box :
         {PodcastSubcategoryBox, PodcastExplicitBox, PodcastTypeBox, PodcastLockedBox})
        connect(box, &QComboBox::activated, this,
                [this, box] { guarded([this, box] { PodcastFieldExit(box); }); });
    for (QCheckBox* check : {PodcastBlockCheck, PodcastCompleteCheck})
        connect(check, &QCheckBox::clicked, this,
                [this, check] { guarded([this, check] { PodcastFieldExit(check); }); });
    connectGuarded(PodcastGuidBtn, &QPushButton::clicked, &TForm1::PodcastGuidBtnClick);
    // The toggle only shows or hides the episode fields and writes nothing.
    connect(EpisodeToggle, &QToolButton::toggled, this, [this](bool open) {
        EpisodeToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        EpisodeFields->setVisible(open);
    });
    connectGuarded(ChooseMediaBtn, &QPushButton::clicked, &TForm1::ChooseMediaBtnClick);
}

QList<QLineEdit*> TForm1::podcastTextFields() const {
    return {PodcastAuthorEdit,      PodcastOwnerNameEdit,  PodcastOwnerEmailEdit,
            PodcastImageEdit,       PodcastNewFeedUrlEdit, PodcastGuidEdit,
            PodcastLockedOwnerEdit, PodcastFundingUrlEdit, PodcastFundingTextEdit};
}

bool TForm1::PodcastFieldFocusEvent(QObject* watched, QEvent* event) {
    // The media address and folder are per-feed program settings rather than feed content, so they
    // go to MediaFieldExit. The event is never consumed.
    if (focusMove(watched, event) == FocusMove::Leave) {
        if (watched == MediaAddressEdit || watched == MediaFolderEdit)
            guarded([this, watched] { MediaFieldExit(watched); });
        else
            guarded([this, watched] { PodcastFieldExit(watched); });
    }
    return false;
}

QString TForm1::feedSetting(const QString& key) const {
    // Settings live in a section named by the feed file's path, so each feed keeps its own values.
    // A missing key reads as empty.
    return TIniFile(settingsFilePath(ProgramDirectory)).readString(FeedFilePath, key, QString());
}

void TForm1::loadPodcastPage() {
    const TXmlDocumentPtr& doc = XMLObject.document();
    // The tab shows when the setting is "1", or when declaresItunesNamespace holds for a loaded
    // document.
    const bool podcast = feedSetting(SettingsKeys::Podcast) == QLatin1String("1");
    PodcastCheck->setChecked(podcast);
    FeedTabs->setTabVisible(FeedTabs->indexOf(PodcastTab),
                            podcast || (doc && declaresItunesNamespace(doc)));
    // Without a document, every field is shown empty from a default PodcastChannel.
    const PodcastChannel fields = doc ? readPodcastChannel(doc) : PodcastChannel();
    PodcastAuthorEdit->setText(qText(fields.author));
    PodcastOwnerNameEdit->setText(qText(fields.ownerName));
    PodcastOwnerEmailEdit->setText(qText(fields.ownerEmail));
    PodcastImageEdit->setText(qText(fields.image));
    showChoice(PodcastCategoryBox, fields.category);
    // The subcategory list is filled for the read category before the subcategory is shown, so a
    // listed subcategory is selected rather than added as a feed spelling.
    fillSubcategories(PodcastSubcategoryBox, qText(fields.category));
    showChoice(PodcastSubcategoryBox, fields.subcategory);
    showChoice(PodcastExplicitBox, fields.explicitContent);
    showChoice(PodcastTypeBox, fields.type);
    PodcastNewFeedUrlEdit->setText(qText(fields.newFeedUrl));
    PodcastBlockCheck->setChecked(fields.block);
    PodcastCompleteCheck->setChecked(fields.complete);
    PodcastGuidEdit->setText(qText(fields.guid));
    showChoice(PodcastLockedBox, fields.locked);
    PodcastLockedOwnerEdit->setText(qText(fields.lockedOwner));
    PodcastFundingUrlEdit->setText(qText(fields.fundingUrl));
    PodcastFundingTextEdit->setText(qText(fields.fundingText));
    MediaAddressEdit->setText(feedSetting(SettingsKeys::MediaAddress));
    MediaFolderEdit->setText(feedSetting(SettingsKeys::MediaFolder));
}

PodcastChannel TForm1::podcastChannelWith(QObject* Sender) const {
    // Starts from what the document holds and replaces only the sender's field. The other fields
    // keep the document's values, not what their controls show, so one exit writes one change.
    PodcastChannel fields = readPodcastChannel(XMLObject.document());
    const struct {
        QObject* control;
        std::u16string PodcastChannel::*field;
    } texts[] = {
        {PodcastAuthorEdit, &PodcastChannel::author},
        {PodcastOwnerNameEdit, &PodcastChannel::ownerName},
        {PodcastOwnerEmailEdit, &PodcastChannel::ownerEmail},
        {PodcastImageEdit, &PodcastChannel::image},
        {PodcastNewFeedUrlEdit, &PodcastChannel::newFeedUrl},
        {PodcastGuidEdit, &PodcastChannel::guid},
        {PodcastLockedOwnerEdit, &PodcastChannel::lockedOwner},
        {PodcastFundingUrlEdit, &PodcastChannel::fundingUrl},
        {PodcastFundingTextEdit, &PodcastChannel::fundingText},
        {PodcastSubcategoryBox, &PodcastChannel::subcategory},
        {PodcastExplicitBox, &PodcastChannel::explicitContent},
        {PodcastTypeBox, &PodcastChannel::type},
        {PodcastLockedBox, &PodcastChannel::locked},
    };
    for (const auto& text : texts) {
        if (text.control != Sender)
            continue;
        // The table is keyed on the control, so a sender it does not list changes no text field.
        // Line edits and boxes are both read trimmed through valueOf.
        if (auto* field = qobject_cast<const QLineEdit*>(Sender))
            fields.*text.field = valueOf(field);
        else if (auto* box = qobject_cast<const QComboBox*>(Sender))
            fields.*text.field = valueOf(box);
    }
    if (Sender == PodcastBlockCheck)
        fields.block = PodcastBlockCheck->isChecked();
    else if (Sender == PodcastCompleteCheck)
        fields.complete = PodcastCompleteCheck->isChecked();
    return fields;
}

void TForm1::writePodcastFields(const PodcastChannel& fields) {
    const TXmlDocumentPtr& doc = XMLObject.document();
    // Saving and reloading happen only when writePodcastChannel reports a change. With no
    // document, nothing is written.
    if (!doc || !writePodcastChannel(doc, fields))
        return;
    SaveXMLFile(FeedFilePath);
    LoadQandAData();
}

void TForm1::PodcastFieldExit(QObject* Sender) {
    writePodcastFields(podcastChannelWith(Sender));
}

void TForm1::PodcastCategoryBoxChange() {
    PodcastChannel fields = readPodcastChannel(XMLObject.document());
    // A new category clears the subcategory and refills its list, then both are written in one
    // pass.
    fields.category = valueOf(PodcastCategoryBox);
    // A subcategory belongs to the category it was chosen under.
    fields.subcategory.clear();
    fillSubcategories(PodcastSubcategoryBox, PodcastCategoryBox->currentText());
    writePodcastFields(fields);
}

void TForm1::PodcastGuidBtnClick() {
    // The channel link is the podcast's lasting address here: the file's
    // own address changes with the target it is published to.
    const QString link = LinkEdit->text().trimmed();
    if (link.isEmpty()) {
        // Without a link, only the message is shown and the GUID field keeps its value.
        dialogs().showMessage(EditingMessages::podcastGuidNeedsLink());
        return;
    }
    PodcastGuidEdit->setText(qText(podcastGuidFor(link.toStdU16String())));
    // Writes as though the user had left the GUID field, so the new value reaches the document by
    // the same path.
    PodcastFieldExit(PodcastGuidEdit);
}

void TForm1::PodcastCheckClick() {
    // The podcast switch is a per-feed setting: "1" when on, empty when off. Reloading the page
    // recomputes whether the tab shows.
    TIniFile settings(settingsFilePath(ProgramDirectory));
    settings.writeString(FeedFilePath, SettingsKeys::Podcast,
                         PodcastCheck->isChecked() ? QStringLiteral("1") : QString());
    loadPodcastPage();
    if (PodcastCheck->isChecked())
        FeedTabs->setCurrentWidget(PodcastTab);
}

void TForm1::MediaFieldExit(QObject* Sender) {
    const QString key =
        Sender == MediaAddressEdit ? SettingsKeys::MediaAddress : SettingsKeys::MediaFolder;
    const QString value = static_cast<QLineEdit*>(Sender)->text().trimmed();
    // An unchanged value leaves the settings file untouched.
    if (value == feedSetting(key))
        return;
    TIniFile(settingsFilePath(ProgramDirectory)).writeString(FeedFilePath, key, value);
}

void TForm1::loadTopicPodcast(const TXmlNodePtr& item) {
    // The whole read item is kept, so Save can write back fields that no control shows.
    LoadedPodcastItem = readPodcastItem(item);
    const PodcastItem& fields = LoadedPodcastItem;
    EpisodeDurationEdit->setText(qText(fields.duration));
    EpisodeNumberEdit->setText(qText(fields.episode));
    EpisodeSeasonEdit->setText(qText(fields.season));
    showChoice(EpisodeTypeBox, fields.episodeType);
    showChoice(EpisodeExplicitBox, fields.explicitContent);
    EpisodeImageEdit->setText(qText(fields.image));
    EpisodeTitleEdit->setText(qText(fields.title));
    EpisodeTranscriptUrlEdit->setText(qText(fields.transcriptUrl));
    EpisodeTranscriptTypeEdit->setText(qText(fields.transcriptType));
    EpisodeChaptersUrlEdit->setText(qText(fields.chaptersUrl));
    EpisodeChaptersTypeEdit->setText(qText(fields.chaptersType));
    EpisodePersonNameEdit->setText(qText(fields.personName));
    EpisodePersonRoleEdit->setText(qText(fields.personRole));
    EpisodePersonHrefEdit->setText(qText(fields.personHref));
    EpisodePersonImgEdit->setText(qText(fields.personImg));
}

void TForm1::saveTopicPodcast(const TXmlNodePtr& item) {
    // Fields no control shows keep what Edit read.
    PodcastItem fields = LoadedPodcastItem;
    fields.duration = valueOf(EpisodeDurationEdit);
    fields.episode = valueOf(EpisodeNumberEdit);
    fields.season = valueOf(EpisodeSeasonEdit);
    fields.episodeType = valueOf(EpisodeTypeBox);
    fields.explicitContent = valueOf(EpisodeExplicitBox);
    fields.image = valueOf(EpisodeImageEdit);
    fields.title = valueOf(EpisodeTitleEdit);
    fields.transcriptUrl = valueOf(EpisodeTranscriptUrlEdit);
    fields.transcriptType = valueOf(EpisodeTranscriptTypeEdit);
    fields.chaptersUrl = valueOf(EpisodeChaptersUrlEdit);
    fields.chaptersType = valueOf(EpisodeChaptersTypeEdit);
    fields.personName = valueOf(EpisodePersonNameEdit);
    fields.personRole = valueOf(EpisodePersonRoleEdit);
    fields.personHref = valueOf(EpisodePersonHrefEdit);
    fields.personImg = valueOf(EpisodePersonImgEdit);
    // With no item, the controls are read but nothing is written.
    if (item)
        writePodcastItem(XMLObject.document(), item, fields);
}

void TForm1::ChooseMediaBtnClick() {
    FileDialogRequest request;
    request.title = EditingMessages::chooseMediaTitle();
    request.filter = QStringLiteral("Media (*.mp3 *.m4a *.m4v *.mp4 *.mov *.aac *.ogg *.oga "
                                    "*.opus *.flac *.wav *.webm);;All files (*)");
    request.directory = MediaFolderEdit->text();
    const std::optional<QString> path = dialogs().openFile(request);
    if (!path)
        return;
    // The file is read by its locally encoded name. Its length and type fill the enclosure fields,
    // and its duration fills the duration field when present.
    const MediaFileFacts facts = readMediaFile(QFile::encodeName(*path).toStdString());
    const QString name = QFileInfo(*path).fileName();
    // The enclosure address is made from the media address setting and the file's name alone, not
    // from its local folder.
    TopicEnclosure->setText(qText(mediaAddressFor(
        MediaAddressEdit->text().trimmed().toStdU16String(), name.toStdU16String())));
    ShowEnclosureFields(true);
    EnclosureLength->setText(QString::number(facts.length));
    EnclosureType->setText(QString::fromStdString(facts.mimeType));
    // A negative duration leaves the duration field as it was.
    if (facts.durationSeconds >= 0)
        EpisodeDurationEdit->setText(qText(durationText(facts.durationSeconds)));
    // An empty type is still written, leaving the field empty, and the user is told.
    if (facts.mimeType.empty())
        dialogs().showMessage(EditingMessages::mediaTypeUnknown(name));
}
