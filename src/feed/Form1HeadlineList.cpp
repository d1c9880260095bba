// TForm1's headline list: the tree, the synopsis list and the channel fields
// rebuilt from the feed document, and the selection of the current topic.
#include "app/Form1.h"

#include "feed/FeedLookups.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

// Copies the UTF-16 text into a QString.
QString qText(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// Wraps the string's own buffer without copying, so the view is valid only while text lives. In
// insertNewTopicNode the strings it wraps are temporaries that last until the end of the
// comparison they appear in.
QStringView textView(const std::u16string& text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size()));
}

// Text of the named child of channel. It is also called with the text-input and image elements as
// the parent.
QString fieldText(const TXmlNodePtr& channel, const std::u16string& name) {
    return qText(textOf(channelField(channel, name)));
}

} // namespace

// Connects the tree's signals through connectGuarded and installs the event watchers. The context
// menu is connected directly, not guarded.
void TForm1::wireHeadlineList() {
    connectGuarded(QListBox, &QTreeWidget::itemSelectionChanged, &TForm1::QListBoxChange);
    connectGuarded(QListBox, &QTreeWidget::itemClicked, &TForm1::QListBoxClick);
    connectGuarded(QListBox, &QTreeWidget::itemCollapsed, &TForm1::QListBoxCollapsed);
    connectGuarded(QListBox, &QTreeWidget::itemExpanded, &TForm1::QListBoxExpanded);
    // For a tree view the requested position is in viewport coordinates, so it is mapped from the
    // viewport, not the tree, to place the menu at the pointer.
    connect(QListBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopMenu1->popup(QListBox->viewport()->mapToGlobal(at)); });
    watchEvents(QListBox->viewport(), &TForm1::QListBoxViewportEvent);
    watchEvents(QListBox, &TForm1::CoverEvent);
    watchEvents(HTMLText, &TForm1::CoverEvent);
    // The watchers react only to later Show and Hide events, so the covered controls are matched
    // to the current visibility once here.
    hideCoveredControls();
}

// Sees each viewport event before the tree does: returning true swallows it, and returning false
// lets the tree handle it.
bool TForm1::QListBoxViewportEvent(QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto* press = static_cast<QMouseEvent*>(event);
    const QPoint at = press->position().toPoint();
    // Runs for every press, on an item or not, and before the tree's own handling, so the
    // selection it sees is still the previous one.
    guarded([&] { QListBoxMouseDown(press->button(), at); });
    if (QListBox->itemAt(at))
        return false;
    // A press on empty space keeps the current topic, so the view's own
    // handling, which would clear the selection, is skipped; the tree still
    // takes the focus as for any click.
    QListBox->setFocus(Qt::MouseFocusReason);
    return true;
}

// Watched on both the tree and the preview. Returning false lets the show or hide go ahead as
// usual.
bool TForm1::CoverEvent(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        hideCoveredControls();
    return false;
}

void TForm1::hideCoveredControls() {
    // The topic fields lie under the tree and the synopsis memo under the
    // preview: while covered they are hidden too, so the keyboard never stops
    // on a control nobody can see.
    TopicFields->setHidden(!QListBox->isHidden());
    AMemo->setHidden(!HTMLText->isHidden());
}

// Puts the view on the first topic after a load: the first child node is selected, and the memo
// and preview get the first synopsis. With no synopses the memo keeps its previous text and the
// preview is reloaded from it. Index and node data are set to 0, the first item's ordinal, whether
// or not such a node exists.
void TForm1::selectFirstTopic() {
    if (QTreeWidgetItem* channel = channelNode(); channel && channel->childCount() > 0)
        selectNode(channel->child(0));
    if (!AListBox.isEmpty())
        AMemo->setPlainText(AListBox.constFirst());
    HTMLText->loadFromString(AMemo->toPlainText());
    CurrentTopicIndex = 0;
    CurrentNodeData = 0;
    SetCurrentTopic();
}

// The cheap path of LoadQandAData. It succeeds only when the tree is the single channel root
// holding count-1 leaf nodes numbered 0..count-2, the synopsis list has the same count-1 entries,
// and both match the document except for one missing item. Anything else returns false and the
// caller rebuilds. An empty document gives count-1 = -1, which no child count equals.
bool TForm1::insertNewTopicNode(const TXmlNodeList& items) {
    QTreeWidgetItem* root = channelNode();
    const long count = items.length();
    if (QListBox->topLevelItemCount() != 1 || nodeData(root) != ChannelNodeData ||
        root->childCount() != count - 1 || AListBox.size() != count - 1)
        return false;
    // The one document item the tree lacks: nodes before it show the items
    // at their own ordinal, nodes after it the items one further on.
    long added = -1;
    // Scans in order: until the first mismatch, node k must show item k; from then on node k must
    // show item k+1. Example: tree A, C and document A, B, C. At k=0 A matches; at k=1 the node
    // shows C, not B, so added=1, and that node must then show item 2, which is C.
    for (long k = 0; k < count - 1; ++k) {
        const QTreeWidgetItem* node = root->child(static_cast<int>(k));
        if (node->childCount() != 0 || nodeData(node) != k)
            return false;
        // A node shows an item only when its caption equals the item's headline and the synopsis
        // at the same index equals the item's synopsis.
        const auto shows = [&](long ordinal) {
            const TXmlNodePtr item = items.item(ordinal);
            return node->text(0) == textView(headlineOf(item)) &&
                   AListBox.at(k) == textView(synopsisOf(item));
        };
        if (added < 0 && !shows(k))
            added = k;
        if (added >= 0 && !shows(k + 1))
            return false;
    }
    // Every node matched its own ordinal, so the missing item is the last one and goes at the end.
    if (added < 0)
        added = count - 1;

    const TXmlNodePtr item = items.item(added);
    auto* node = new QTreeWidgetItem(QStringList(qText(headlineOf(item))));
    // The node data is the item ordinal, which QListBoxClick uses as the index into AListBox.
    node->setData(0, Qt::UserRole, static_cast<int>(added));
    node->setIcon(0, ImageList.value(2));
    root->insertChild(static_cast<int>(added), node);
    // The nodes after the new one now stand one place later, so their ordinals are raised to
    // match. AListBox gets the new synopsis at the same index, keeping the two lists parallel.
    for (long k = added + 1; k < count; ++k)
        root->child(static_cast<int>(k))->setData(0, Qt::UserRole, static_cast<int>(k));
    AListBox.insert(added, qText(synopsisOf(item)));
    // As after a rebuild: nothing selected or current, the channel open and
    // named as the document names it, the list at its top.
    QListBox->setCurrentItem(nullptr);
    QListBox->clearSelection();
    const QString channelName = qText(channelDisplayName(XMLObject.document()));
    if (root->text(0) != channelName)
        root->setText(0, channelName);
    // The caller blocks signals during this call, so QListBoxExpanded does not set the open icon.
    // It is set here, as the full rebuild does.
    root->setIcon(0, ImageList.value(1));
    root->setExpanded(true);
    QListBox->scrollToTop();
    return true;
}

// Rebuilds the headline tree, the synopsis list and the channel fields from XMLObject's document.
// Hiding the tree passes through CoverEvent, so the topic fields under it are shown until the tree
// is shown again at the end.
void TForm1::LoadQandAData() {
    QListBox->hide();
    {
        // The rebuild is not a user selection: no handler runs for it.
        QSignalBlocker quiet(QListBox);
        QListBox->setUpdatesEnabled(false);
        // clear() deletes the items this pointer could name, and QListBoxClick falls back to it,
        // so it is dropped before the tree changes.
        LastCurrentNode = nullptr;

        const TXmlDocumentPtr& doc = XMLObject.document();
        const TXmlNodePtr channel = channelOf(doc);
        const TXmlNodeList items = itemsOf(doc);
        // A Save that added one topic to a tree showing the rest needs only
        // that topic's node, which is what rebuilding the tree would give.
        if (!channel || !insertNewTopicNode(items)) {
            AListBox.clear();
            QListBox->clear();
        }
        // True only after the clear above: a successful insert leaves the root in place and skips
        // the full rebuild.
        if (channel && QListBox->topLevelItemCount() == 0) {
            auto* root = new QTreeWidgetItem(QStringList(qText(channelDisplayName(doc))));
            root->setData(0, Qt::UserRole, ChannelNodeData);
            // Set directly because the blocked signals keep QListBoxExpanded from running when
            // setExpanded opens the node.
            root->setIcon(0, ImageList.value(1));
            QListBox->addTopLevelItem(root);

            QList<QTreeWidgetItem*> nodes;
            nodes.reserve(items.length());
            AListBox.reserve(items.length());
            const QIcon page = ImageList.value(2);
            // k becomes each node's data and the index of its synopsis in AListBox; appending both
            // in the same loop keeps them in step.
            int k = 0;
            for (const TXmlNodePtr& item : items.nodes()) {
                // Nodes carry no tool tip, so a caption that does not fit pops none up.
                auto* node = new QTreeWidgetItem(QStringList(qText(headlineOf(item))));
                node->setData(0, Qt::UserRole, k++);
                node->setIcon(0, page);
                nodes.append(node);
                AListBox.append(qText(synopsisOf(item)));
            }
            // Added in one call after the loop, while updates are off.
            root->addChildren(nodes);
            root->setExpanded(true);
        }
        QListBox->setUpdatesEnabled(true);

        TitleEdit->setText(fieldText(channel, u"title"));
        LinkEdit->setText(fieldText(channel, u"link"));
        DescEdit->setText(fieldText(channel, u"description"));
        LangBox->setEditText(fieldText(channel, u"language"));
        CopyrightEdit->setText(fieldText(channel, u"copyright"));
        WebMasterEdit->setText(fieldText(channel, u"webMaster"));
        ManagingEditorEdit->setText(fieldText(channel, u"managingEditor"));
        DocsEdit->setText(fieldText(channel, u"docs"));
        RatingEdit->setText(fieldText(channel, u"rating"));
        TTLSpin->setValue(decimalOrZero(textOf(channelField(channel, u"ttl"))));

        // Only what the feed names is checked; a value that names no entry is skipped.
        for (QListWidget* list : {HoursCheckListBox, DaysCheckListBox})
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(Qt::Unchecked);
        // Each hour's text must be a whole number that indexes an entry: with N entries, only 0 to
        // N-1 check one. Text that is not a number, or is out of range, is skipped.
        if (TXmlNodePtr skipHours = channelField(channel, u"skipHours")) {
            const TXmlNodeList hours = selectNodesOf(skipHours, u"hour");
            for (const TXmlNodePtr& hour : hours.nodes()) {
                bool isNumber = false;
                const int h = qText(textOf(hour)).toInt(&isNumber);
                if (isNumber && h >= 0 && h < HoursCheckListBox->count())
                    HoursCheckListBox->item(h)->setCheckState(Qt::Checked);
            }
        }
        if (TXmlNodePtr skipDays = channelField(channel, u"skipDays")) {
            const TXmlNodeList days = selectNodesOf(skipDays, u"day");
            for (const TXmlNodePtr& day : days.nodes()) {
                const QString name = qText(textOf(day));
                for (int i = 0; i < DaysCheckListBox->count(); ++i) {
                    QListWidgetItem* entry = DaysCheckListBox->item(i);
                    // Case-insensitive, so "monday" checks an entry named "Monday". Every entry
                    // with that text is checked.
                    if (entry->text().compare(name, Qt::CaseInsensitive) == 0)
                        entry->setCheckState(Qt::Checked);
                }
            }
        }
        // Unlike the fields set above, the category, cloud and text-input edits are written only
        // when the feed has that element. The domain is written only when the category has
        // attributes.
        if (TXmlNodePtr category = channelField(channel, u"category")) {
            CategoryEdit->setText(qText(textOf(category)));
            if (category->hasAttributes())
                ChannelCategoryDomain = qText(attributeOf(category, u"domain"));
        }
        if (TXmlNodePtr cloud = channelField(channel, u"cloud")) {
            CloudDomainEdit->setText(qText(attributeOf(cloud, u"domain")));
            CloudPortEdit->setText(qText(attributeOf(cloud, u"port")));
            CloudPathEdit->setText(qText(attributeOf(cloud, u"path")));
            CloudRegisterEdit->setText(qText(attributeOf(cloud, u"registerProcedure")));
            CloudProtocolEdit->setText(qText(attributeOf(cloud, u"protocol")));
        }
        if (TXmlNodePtr textInput = channelField(channel, u"textInput")) {
            TITitleEdit->setText(fieldText(textInput, u"title"));
            TIDescEdit->setText(fieldText(textInput, u"description"));
            TINameEdit->setText(fieldText(textInput, u"name"));
            TILinkEdit->setText(fieldText(textInput, u"link"));
        }
        // The image's width and height are read with channelField, called here with the image
        // element as the parent.
        const TXmlNodePtr image = firstImageOf(doc);
        ImageTitleEdit->setText(fieldText(image, u"title"));
        ImageSiteLinkEdit->setText(fieldText(image, u"link"));
        ImageLinkEdit->setText(fieldText(image, u"url"));
        ImageWSpin->setValue(decimalOrZero(textOf(channelField(image, u"width"))));
        ImageHSpin->setValue(decimalOrZero(textOf(channelField(image, u"height"))));
    }
    // Outside the blocker's scope, so the tree's signals are no longer blocked from here on.
    loadPodcastPage();
    QListBox->show();
}

// Records the selected node as LastCurrentNode. The channel title comes from the node's parent, or
// from the node itself when it is the top-level channel node. Nothing changes when no node is
// selected.
void TForm1::SetCurrentTopic() {
    QTreeWidgetItem* selected = selectedNode();
    if (!selected)
        return;
    QTreeWidgetItem* parent = selected->parent();
    CurrentChannelTitle = (parent ? parent : selected)->text(0);
    LastCurrentNode = selected;
}

// N is the 1-based position shown in the headline caption. For the channel node the number is set
// and then dropped again.
void TForm1::PositionInList(int N) {
    QuestionPanel->setCaption(QStringLiteral(" Headline: ") + QString::number(N));
    TopicPanel->setCaption(QStringLiteral(" Channel: ") + AddAmp(CurrentChannelTitle));
    if (CurrentNodeData == ChannelNodeData)
        QuestionPanel->setCaption(QStringLiteral(" Headline: "));
}

// Doubles each '&', so "Q&A" becomes "Q&&A", the form Qt captions use to show one literal
// ampersand instead of a mnemonic marker.
QString TForm1::AddAmp(const QString& Text) {
    QString result = Text;
    result.replace(u'&', QStringLiteral("&&"));
    return result;
}

// Makes the selected node current. When a click left nothing selected, the last current node is
// selected again first. CurrentTopicIndex is the node's row under its parent, or its top-level row
// for the channel. CurrentNodeData is its stored ordinal.
void TForm1::QListBoxClick() {
    if (!selectedNode() && LastCurrentNode)
        selectNode(LastCurrentNode);
    QTreeWidgetItem* node = selectedNode();
    if (!node)
        return;
    CurrentNodeData = nodeData(node);
    SetCurrentTopic();
    QTreeWidgetItem* parent = node->parent();
    CurrentTopicIndex = parent ? parent->indexOfChild(node) : QListBox->indexOfTopLevelItem(node);
    PositionInList(CurrentTopicIndex + 1);
    // The channel node has no synopsis: its caption replaces the one PositionInList just set, and
    // the memo and preview are emptied.
    if (CurrentNodeData == ChannelNodeData) {
        QuestionPanel->setCaption(QStringLiteral("Channel: ") + AddAmp(node->text(0)));
        AMemo->clear();
        HTMLText->loadFromString(QString());
    } else {
        // value() gives an empty string for an ordinal outside AListBox instead of failing.
        AMemo->setPlainText(AListBox.value(CurrentNodeData));
        HTMLText->loadFromString(AMemo->toPlainText());
    }
}

// Runs the click handling only when the change leaves a node selected; a cleared selection keeps
// the current topic.
void TForm1::QListBoxChange() {
    if (selectedNode())
        QListBoxClick();
}

// Acts only when some node is already selected. On empty space itemAt gives null, and
// QListBoxClick then falls back to LastCurrentNode if nothing ends up selected.
void TForm1::QListBoxMouseDown(Qt::MouseButton, const QPoint& Position) {
    if (!selectedNode())
        return;
    selectNode(QListBox->itemAt(Position));
    QListBoxClick();
}

// The icon indices match those set in the rebuild: 3 when closed, 1 when open.
void TForm1::QListBoxCollapsed(QTreeWidgetItem* Node) {
    Node->setIcon(0, ImageList.value(3));
}

void TForm1::QListBoxExpanded(QTreeWidgetItem* Node) {
    Node->setIcon(0, ImageList.value(1));
}
