// TForm1's topic editor: the viewing and editing states over the headline
// tree, Add, Edit, Save, Cancel, Next Topic and Remove, the enclosure probe
// and the two attribute prompts.
#include "app/Form1.h"

#include "app/Dialogs.h"
#include "editing/EditingMessages.h"
#include "editing/SynopsisText.h"
#include "editing/TopicItem.h"
#include "feed/Clock.h"
#include "feed/FeedLookups.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimeEdit>
#include <QTreeWidget>

#include <algorithm>

namespace {

// What a podcast or other enclosure may be; a page (text, a message, a
// multipart answer) never is.
bool isMediaType(const QString& contentType) {
    // Keeps the part before the first slash, trimmed and lowercased, so "Audio/MPEG; x" gives
    // "audio" and "text/html" gives "text", which is refused.
    const QString top = contentType.section(u'/', 0, 0).trimmed().toLower();
    return top == u"audio" || top == u"video" || top == u"image" || top == u"application";
}

} // namespace

void TForm1::wireTopicEditor() {
    // Only focus events reach TopicEnclosureEvent; leaving the field starts the probe.
    watchEvents(TopicEnclosure, &TForm1::TopicEnclosureEvent);
    connectGuarded(AddBtn, &QPushButton::clicked, &TForm1::AddBtnClick);
    // Add and Remove each have a button and a popup-menu action. Cancel has a button and a
    // shortcut, and ViewMode enables the shortcut only while editing.
    connectGuarded(PMAddQA, &QAction::triggered, &TForm1::AddBtnClick);
    // The three Edit sources pass themselves as Sender, so EditBtnClick can tell where the edit
    // started.
    connectGuarded(EditBtn, &QPushButton::clicked,
                   [](TForm1* form) { form->EditBtnClick(form->EditBtn); });
    connectGuarded(PMEdit, &QAction::triggered,
                   [](TForm1* form) { form->EditBtnClick(form->PMEdit); });
    connectGuarded(QListBox, &QTreeWidget::itemDoubleClicked,
                   [](TForm1* form) { form->EditBtnClick(form->QListBox); });
    connectGuarded(SaveBtn, &QPushButton::clicked, &TForm1::SaveBtnClick);
    connectGuarded(CancelBtn, &QPushButton::clicked, &TForm1::CancelBtnClick);
    connectGuarded(CancelShortcut, &QShortcut::activated, &TForm1::CancelBtnClick);
    connectGuarded(NextBtn, &QPushButton::clicked, &TForm1::NextBtnClick);
    connectGuarded(RemoveBtn, &QPushButton::clicked, &TForm1::RemoveBtnClick);
    connectGuarded(PMRemove, &QAction::triggered, &TForm1::RemoveBtnClick);
    connectGuarded(SetTopicTimeBtn, &QPushButton::clicked, &TForm1::SetTopicTimeBtnClick);
    connectGuarded(TopicEnclosureBtn, &QPushButton::clicked, &TForm1::TopicEnclosureBtnClick);
    connectGuarded(TopicCategoryBtn, &QPushButton::clicked, &TForm1::TopicCategoryBtnClick);
    connectGuarded(TopicGUIDBtn, &QPushButton::clicked, &TForm1::TopicGUIDBtnClick);
}

bool TForm1::TopicEnclosureEvent(QEvent* event) {
    if (focusMove(TopicEnclosure, event) == FocusMove::Leave)
        guarded([this] { TopicEnclosureExit(); });
    // false lets the line edit still handle the event itself.
    return false;
}

// Value true shows the headline list and preview; false shows the editing panels. Most widgets
// here take inverse visibility.
void TForm1::ViewMode(bool Value) {
    InViewMode = Value;
    CancelShortcut->setEnabled(!Value);
    LeftPanel->setVisible(Value);
    AMemo->setReadOnly(Value);
    HTMLText->setVisible(Value);
    RightPanel->setVisible(!Value);
    // Next Topic changes only during an add: entering an add shows it, and leaving one hides it
    // before AddingTopic is cleared below. Editing an existing topic leaves it as it was.
    if (AddingTopic)
        NextBtn->setVisible(!Value);
    SaveBtn->setVisible(!Value);
    CancelBtn->setVisible(!Value);
    SynopsisPanel->setVisible(!Value);
    QMemo->setVisible(!Value);
    PositionInList(CurrentTopicIndex + 1);
    if (Value) {
        // Ends any add, so the NextBtn check above must come first.
        AddingTopic = false;
        // The attribute answers belong to the topic they were given for.
        TopicCategoryDomain.clear();
        TopicGuidPermaLink.clear();
        QViewLabel->setText(QStringLiteral("Headlines"));
        AViewLabel->setText(QStringLiteral("Synopsis for selected Headline"));
        QListBox->show();
    } else {
        QListBox->hide();
        // Entering edit always empties both memos. EditBtnClick fills them again after this call,
        // and AddBtnClick leaves them empty.
        AMemo->clear();
        QMemo->clear();
        QViewLabel->setText(QStringLiteral("Headline Options below."));
        AViewLabel->setText(QStringLiteral("Enter or Edit Headline Text below."));
        PositionInList(CurrentTopicIndex + 1);
        QMemo->setFocus();
    }
    BottomPanelResize();
    // In edit mode the memo was just cleared, so the preview shows empty text.
    HTMLText->loadFromString(AMemo->toPlainText());
}

void TForm1::AddBtnClick() {
    // Stamps the pickers with the current time; together with the reset below, an empty
    // EditedPubDate makes Save write the pickers' date.
    SetTopicTimeBtnClick();
    AddingTopic = true;
    EditedPubDate.reset();
    // Kept so that Cancel can restore the synopsis shown before the add.
    SavedSynopsis = AMemo->toPlainText();
    SetCurrentTopic();
    // From the channel node the index becomes 0. Otherwise it rises by one, for example 3 to 4,
    // and Cancel lowers it again.
    if (CurrentNodeData == ChannelNodeData)
        CurrentTopicIndex = -1;
    ++CurrentTopicIndex;
    // A new topic copies nothing: a link, enclosure or guid taken over from
    // the last one would silently name the same thing twice.
    for (QLineEdit* field : {TopicLink, TopicAuthor, TopicEnclosure, TopicComments, TopicSource,
                             TopicCategory, TopicGUID})
        field->clear();
    TopicCategoryDomain.clear();
    TopicGuidPermaLink.clear();
    ShowEnclosureFields(false);
    loadTopicPodcast(nullptr);
    ViewMode(false);
}

// Nothing happens for the channel node, for no selection, or when the node's ordinal names no
// item.
void TForm1::EditBtnClick(QObject* Sender) {
    QTreeWidgetItem* node = selectedNode();
    if (CurrentNodeData == ChannelNodeData || !node)
        return;
    SetCurrentTopic();
    const TXmlNodePtr item = itemsOf(XMLObject.document()).item(CurrentNodeData);
    if (!item)
        return;
    SavedSynopsis = AMemo->toPlainText();
    // Must come before the fields are filled, because entering edit clears both memos.
    ViewMode(false);

    const TTopicOnEdit topic = readTopic(item);
    QMemo->setPlainText(topic.headline);
    // Turned from its stored form into the memo's form.
    AMemo->setPlainText(editableSynopsis(topic.synopsis));
    TopicLink->setText(topic.link);
    TopicAuthor->setText(topic.author);
    TopicComments->setText(topic.comments);
    TopicSource->setText(topic.source);
    TopicCategory->setText(topic.category.value_or(QString()));
    // An item without a category keeps whatever domain answer TopicCategoryDomain holds.
    if (topic.category)
        TopicCategoryDomain = topic.categoryDomain;
    TopicGUID->setText(topic.guid.value_or(QString()));
    if (topic.guid)
        TopicGuidPermaLink = topic.guidPermaLink;
    TopicEnclosure->setText(topic.enclosureUrl);
    // Saving without a new probe writes the stored length and type back.
    ShowEnclosureFields(topic.hasEnclosure);
    EnclosureLength->setText(topic.enclosureLength);
    EnclosureType->setText(topic.enclosureType);
    loadTopicPodcast(item);

    const QDateTime shown = pickerTimeForEdit(topic.pubDate, StartTime, localClockOffsetSeconds());
    TopicDatePicker->setDate(shown.date());
    TopicTimePicker->setTime(shown.time());
    // Compared with what the pickers took, so a picker's own rounding
    // cannot count as a change; a topic without a date keeps having none.
    EditedPubDate = TKeptPubDate{topic.pubDate, TopicDatePicker->date(), TopicTimePicker->time()};
    // As the controls hold them: a control's own conversions (line breaks,
    // no-break spaces) are no change either.
    LoadedTopic = topicFieldsOfControls(topic.pubDate);

    // Focus moves to the synopsis only when the edit started from the preview; otherwise it stays
    // on the headline.
    if (Sender == HTMLText)
        AMemo->setFocus();
}

// Reads each control and the two attribute answers. pubDate comes in from the caller because
// pubDateForSave decides it first. Used both for the loaded snapshot and at save, so untouched
// fields compare equal.
TTopicFields TForm1::topicFieldsOfControls(const QString& pubDate) const {
    TTopicFields fields;
    fields.headline = QMemo->toPlainText();
    fields.link = TopicLink->text();
    fields.synopsis = AMemo->toPlainText();
    fields.author = TopicAuthor->text();
    fields.comments = TopicComments->text();
    fields.source = TopicSource->text();
    fields.category = TopicCategory->text();
    fields.categoryDomain = TopicCategoryDomain;
    fields.guid = TopicGUID->text();
    fields.guidPermaLink = TopicGuidPermaLink;
    fields.enclosureUrl = TopicEnclosure->text();
    fields.enclosureLength = EnclosureLength->text();
    fields.enclosureType = EnclosureType->text();
    fields.pubDate = pubDate;
    return fields;
}

void TForm1::SaveBtnClick() {
    // An empty headline stops Save before anything is written.
    if (QMemo->toPlainText().isEmpty())
        return;
    // Add empties EditedPubDate, so a new topic takes the pickers' date.
    const QString pubDate =
        pubDateForSave(EditedPubDate, TopicDatePicker->date(), TopicTimePicker->time());
    // The backup is written before the document changes.
    SaveBackupFile();
    // absoluteIndex is the tree position of the selection, 0 for the channel and n for its nth
    // child, or CurrentTopicIndex when nothing is selected.
    int absoluteIndex = selectedNode() ? absoluteIndexOf(selectedNode()) : CurrentTopicIndex;

    // The cleaned synopsis goes back into the memo first, so the document and the memo hold the
    // same text.
    AMemo->setPlainText(withoutThreeSpaceRuns(AMemo->toPlainText()));
    const TTopicFields fields = topicFieldsOfControls(pubDate);
    const TXmlDocumentPtr& doc = XMLObject.document();
    // An edit whose ordinal names no item falls through to building a new item, which is appended
    // at the end.
    const TXmlNodePtr edited = AddingTopic ? nullptr : itemsOf(doc).item(CurrentNodeData);
    TXmlNodePtr saved = edited;
    if (edited) {
        applyTopicEdits(doc, edited, LoadedTopic, fields);
    } else {
        const TXmlElementPtr added = buildTopicItem(doc, fields);
        saved = added;
        insertTopic(doc, added,
                    AddingTopic && CurrentNodeData != ChannelNodeData
                        ? std::optional<long>(CurrentTopicIndex - 1)
                        : std::nullopt);
        // The new item sits one below the selected node, for example 3 becomes 4, so that node is
        // reselected.
        if (AddingTopic)
            ++absoluteIndex;
    }
    saveTopicPodcast(saved);
    LoadQandAData();
    SaveXMLFile(FeedFilePath);
    ViewMode(true);
    // Selection is made by position in the reloaded tree.
    selectNode(nodeAtAbsoluteIndex(absoluteIndex));
    QListBoxClick();
    ShowEnclosureFields(false);
}

void TForm1::CancelBtnClick() {
    // Undoes AddBtnClick's increment. Cancel writes nothing to the document.
    if (AddingTopic)
        --CurrentTopicIndex;
    ShowEnclosureFields(false);
    ViewMode(true);
    AMemo->setPlainText(SavedSynopsis);
    HTMLText->loadFromString(AMemo->toPlainText());
    QListBox->setFocus();
}

void TForm1::NextBtnClick() {
    // Checked here as well: SaveBtnClick would return quietly, and the AddBtnClick after it would
    // then clear the unsaved add.
    if (QMemo->toPlainText().isEmpty())
        return;
    SaveBtnClick();
    AddBtnClick();
}

void TForm1::RemoveBtnClick() {
    QTreeWidgetItem* node = selectedNode();
    if (!node)
        return;
    // The channel node is refused with a message and never removed.
    if (node == channelNode()) {
        dialogs().showMessage(EditingMessages::channelNodeNotRemovable());
        return;
    }
    // Backup first. An ordinal naming no item returns after the backup, and nothing is removed.
    SaveXMLFile(BackupFilePath);
    const TXmlDocumentPtr& doc = XMLObject.document();
    const TXmlNodeList items = itemsOf(doc);
    const TXmlNodePtr item = items.item(nodeData(node));
    if (!item)
        return;
    item->parentNode()->removeChild(item);
    LoadQandAData();
    SaveXMLFile(FeedFilePath);
    ViewMode(true);
    // After a removal the first topic is selected, whatever was removed.
    selectFirstTopic();
    PositionInList(1);
}

void TForm1::SetTopicTimeBtnClick() {
    // Asked for, so written even where the pickers showed that time already.
    EditedPubDate.reset();
    const QDateTime now = GetLocalTimeNUTC();
    TopicDatePicker->setDate(now.date());
    TopicTimePicker->setTime(now.time());
}

void TForm1::TopicEnclosureExit() {
    // Only a non-empty address is probed; emptying the field leaves the length and type as they
    // were.
    if (!TopicEnclosure->text().isEmpty())
        TopicEnclosureBtnClick();
}

void TForm1::TopicEnclosureBtnClick() {
    HttpEnclosure.URL = TopicEnclosure->text();
    // The header tells type and length; the episode itself is not fetched.
    HttpEnclosure.HeaderOnly = true;
    HttpEnclosure.Get();
    // An error page has a length and a type too: only a media file's are taken.
    QString refusal;
    // Checks run in this order: transport error, then a status outside 200–299 (redirects
    // included), then a non-media type. A refusal shows one message and changes no field.
    if (HttpEnclosure.ErrorCode() != 0)
        refusal = HttpEnclosure.ReasonPhrase();
    else if (HttpEnclosure.StatusCode() < 200 || HttpEnclosure.StatusCode() > 299)
        refusal = EditingMessages::enclosureStatus(HttpEnclosure.StatusCode(),
                                                   HttpEnclosure.ReasonPhrase());
    else if (!isMediaType(HttpEnclosure.ContentType()))
        refusal = EditingMessages::enclosureNotMedia(HttpEnclosure.ContentType());
    if (!refusal.isEmpty()) {
        dialogs().showMessage(EditingMessages::enclosureNotProbed(refusal));
        return;
    }
    EnclosureType->setText(HttpEnclosure.ContentType());
    // An enclosure's length is a size: 0 when the server announces none.
    EnclosureLength->setText(QString::number(std::max<qint64>(0, HttpEnclosure.ContentLength())));
    ShowEnclosureFields(true);
}

void TForm1::ShowEnclosureFields(bool Value) {
    for (QWidget* w : std::initializer_list<QWidget*>{EnclosureLengthLabel, EnclosureLength,
                                                      EnclosureTypeLabel, EnclosureType})
        w->setVisible(Value);
    // Hiding also clears both fields, so a later Save writes empty length and type unless a probe
    // or Edit fills them.
    if (!Value) {
        EnclosureType->clear();
        EnclosureLength->clear();
    }
}

void TForm1::TopicCategoryBtnClick() {
    // The current domain is the default answer. Cancelling keeps it, while an accepted empty
    // answer empties it.
    if (const std::optional<QString> domain =
            dialogs().prompt(EditingMessages::domainPathCaption(),
                             EditingMessages::domainPathQuestion(), TopicCategoryDomain))
        TopicCategoryDomain = *domain;
}

void TForm1::TopicGUIDBtnClick() {
    // Any answer other than yes stores "false"; the text is written as isPermaLink with the guid.
    TopicGuidPermaLink = dialogs().askYesNo(EditingMessages::permanentLinkCaption(),
                                            EditingMessages::permanentLinkQuestion())
                             ? QStringLiteral("true")
                             : QStringLiteral("false");
}

QTreeWidgetItem* TForm1::nodeAtAbsoluteIndex(int index) const {
    QTreeWidgetItem* channel = channelNode();
    // 0 gives the channel node, and a negative index or a missing channel gives null. Example: 3
    // gives child(2).
    if (index <= 0 || !channel)
        return index == 0 ? channel : nullptr;
    return channel->child(index - 1);
}

int TForm1::absoluteIndexOf(const QTreeWidgetItem* node) {
    const QTreeWidgetItem* parent = node->parent();
    // The inverse of nodeAtAbsoluteIndex: a top-level node gives 0, and a child at index 2 gives
    // 3.
    return parent ? parent->indexOfChild(const_cast<QTreeWidgetItem*>(node)) + 1 : 0;
}
