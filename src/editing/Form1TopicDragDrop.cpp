// TForm1's topic drag and drop: a topic's node dragged onto another node of the
// headline tree moves its item in the feed document, and the tree is rebuilt
// from the document. Double clicks on the tree and the preview start editing.
//
// The drag is the window's own handling of the tree's mouse events, so it
// behaves the same on every platform and nothing but the tree can start one.
#include "app/Form1.h"

#include "app/Dialogs.h"
#include "editing/TopicMove.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

namespace {

int indexAmongSiblings(QTreeWidget* tree, QTreeWidgetItem* node) {
    QTreeWidgetItem* parent = node->parent();
    return parent ? parent->indexOfChild(node) : tree->indexOfTopLevelItem(node);
}

} // namespace

void TForm1::wireTopicDragDrop() {
    connectGuarded(HTMLText, &THtmlView::doubleClicked, &TForm1::HTMLTextMouseDouble);
    connectGuarded(PMMoveUp, &QAction::triggered, [](TForm1* form) { form->moveTopicBy(-1); });
    connectGuarded(PMMoveDown, &QAction::triggered, [](TForm1* form) { form->moveTopicBy(1); });
    watchEvents(QListBox->viewport(), &TForm1::QListBoxDragEvent);
    watchEvents(QListBox, &TForm1::QListBoxDragKeyEvent);
}

bool TForm1::QListBoxDragEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        const QPoint at = press->position().toPoint();
        topicDrag_.armed = press->button() == Qt::LeftButton && QListBox->itemAt(at);
        topicDrag_.running = false;
        topicDrag_.press = at;
        return false;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (!topicDrag_.armed)
            return false;
        if (!(move->buttons() & Qt::LeftButton)) {
            endTopicDrag();
            return false;
        }
        const QPoint at = move->position().toPoint();
        if (!topicDrag_.running &&
            (at - topicDrag_.press).manhattanLength() >= QApplication::startDragDistance())
            topicDrag_.running = true;
        if (topicDrag_.running) {
            const bool dropsHere =
                QListBoxDragOver(QListBox) && QListBox->viewport()->rect().contains(at);
            QListBox->viewport()->setCursor(dropsHere ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        }
        // While the button is held after a press on a node, the view must not
        // select the nodes the mouse passes over: the pressed one is dragged.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* release = static_cast<QMouseEvent*>(event);
        if (release->button() != Qt::LeftButton || !topicDrag_.running) {
            if (release->button() == Qt::LeftButton)
                endTopicDrag();
            return false;
        }
        endTopicDrag();
        const QPoint at = release->position().toPoint();
        if (QListBoxDragOver(QListBox))
            guarded([&] { QListBoxDragDrop(at); });
        return true;
    }
    default:
        return false;
    }
}

bool TForm1::QListBoxDragKeyEvent(QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        endTopicDrag();
        return false;
    }
    if (event->type() != QEvent::KeyPress || !topicDrag_.running)
        return false;
    // Escape gives the drag up; other keys wait until it is over.
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        endTopicDrag();
    return true;
}

void TForm1::endTopicDrag() {
    if (topicDrag_.running)
        QListBox->viewport()->unsetCursor();
    topicDrag_.armed = false;
    topicDrag_.running = false;
}

bool TForm1::QListBoxDragOver(QObject* Source) const {
    return Source == QListBox;
}

void TForm1::QListBoxDragDrop(const QPoint& Position) {
    if (!QListBox->viewport()->rect().contains(Position))
        return;
    QTreeWidgetItem* dragged = LastCurrentNode;
    if (!dragged)
        return;
    QTreeWidgetItem* target = QListBox->itemAt(Position);
    // Below the last node is the place after the last topic.
    if (!target) {
        if (dragged->parent())
            moveTopicTo(indexAmongSiblings(QListBox, dragged), dragged->parent()->childCount());
        return;
    }
    const int targetRow = absoluteIndexOf(target);
    if (target->parent() && target->parent() == dragged) {
        dialogs().showMessage(TopicMessages::cannotDragIntoItself());
        return;
    }
    if (target == dragged || !dragged->parent())
        return;

    const int source = indexAmongSiblings(QListBox, dragged);
    const int before = target->parent() ? indexAmongSiblings(QListBox, target) : 0;
    if (moveTopicTo(source, before))
        selectNode(nodeAtAbsoluteIndex(targetRow));
}

bool TForm1::moveTopicTo(int source, int before) {
    const TXmlDocumentPtr& doc = XMLObject.document();
    // A node without an item of the channel behind it (items outside the
    // channel) cannot be moved; nothing is written then.
    if (!canMoveTopic(doc, source, before))
        return false;
    SaveXMLFile(BackupFilePath);
    moveTopic(doc, source, before);
    LoadQandAData();
    SaveXMLFile(FeedFilePath);
    ViewMode(true);
    // The moved topic stays selected, wherever it went.
    const int at = before > source ? before - 1 : before;
    selectNode(nodeAtAbsoluteIndex(at + 1));
    return true;
}

void TForm1::moveTopicBy(int step) {
    QTreeWidgetItem* node = selectedNode();
    if (!InViewMode || !node || !node->parent())
        return;
    const int source = indexAmongSiblings(QListBox, node);
    const int target = source + step;
    if (target < 0 || target >= node->parent()->childCount())
        return;
    // The rebuild takes the focus from the tree; the next move is made from it.
    if (moveTopicTo(source, step < 0 ? target : target + 1))
        QListBox->setFocus(Qt::OtherFocusReason);
}

void TForm1::HTMLTextMouseDouble() {
    EditBtnClick(HTMLText);
}
