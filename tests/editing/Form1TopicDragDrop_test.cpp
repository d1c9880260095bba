// Reordering topics by dragging their nodes in the headline tree with the
// mouse, and the double clicks that start editing.
#include "form/FormFixture.h"

#include "editing/TopicMove.h"
#include "feed/FeedLookups.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {

// Fields in the order some publishing systems write them: the tree and the
// preview must find them by name.
QByteArray item(const QByteArray& headline) {
    // Builds one topic with its description first, its guid second and its title last. The
    // description is always "About " followed by the headline, which the drop test's last check
    // uses to tell whose synopsis the memo shows.
    return "<item><description>About " + headline + "</description><guid>http://q.example/" +
           headline + "</guid><title>" + headline + "</title></item>";
}

// The starting order for every drop: A, B, C, D, all children of the channel node captioned
// "News".
const QByteArray fourTopics = item("A") + item("B") + item("C") + item("D");

} // namespace

// Opens the form on a feed file of its own and drives the headline tree with mouse events sent
// straight to its viewport, so each drag finishes before the call returns.
class Form1TopicDragDropTest : public FormFixture {
protected:
    // Where startOn writes the feed, and where the backup is expected whenever the feed is
    // rewritten.
    QString feedPath;
    QString backupPath;

    // The settings must name the feed before start() so the window opens that file. The backup is
    // deleted only after start(), so a backup found later comes from the action under test and not
    // from an earlier run or from opening.
    void startOn(const QByteArray& items) {
        feedPath = homePath(QStringLiteral("news.xml"));
        backupPath = homePath(QStringLiteral("news.bak"));
        writeFile(feedPath, feed("News", items));
        TIniFile ini = settings();
        ini.writeString(QStringLiteral("Publication"), QStringLiteral("FilePath"), feedPath);
        start();
        form->setActivePage(form->TopicsPage);
        QFile::remove(backupPath);
    }

    // The node shown with that caption: a topic, or the channel for "News".
    QTreeWidgetItem* node(const QString& caption) const {
        // MatchRecursive reaches the topics nested under the channel node. With duplicate captions
        // the first match wins, and a missing caption gives nullptr, which drag() turns into a
        // fatal assertion.
        const QList<QTreeWidgetItem*> found =
            form->QListBox->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.constFirst();
    }

    // Item views take their mouse input on the viewport, so the event goes there with viewport
    // coordinates and the matching global position. For a move the button argument is NoButton and
    // held says which buttons are down; a release names the button that went up, with nothing
    // held.
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) {
        QWidget* viewport = form->QListBox->viewport();
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

    // Presses on one node, moves the mouse onto the other with the button held
    // and lets go there.
    void drag(const QString& from, const QString& onto) {
        QTreeWidgetItem* source = node(from);
        QTreeWidgetItem* target = node(onto);
        ASSERT_TRUE(source && target);
        // Both points are row centres, so the press and the release each hit their own node and
        // not a neighbour.
        const QPoint start = form->QListBox->visualItemRect(source).center();
        const QPoint end = form->QListBox->visualItemRect(target).center();
        mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // The first move goes startDragDistance() + 2 pixels to the right, past the threshold that
        // separates a click from a drag. With a distance of 10 it lands 12 pixels from the press,
        // still on the same row.
        const QPoint away = start + QPoint(QApplication::startDragDistance() + 2, 0);
        mouse(QEvent::MouseMove, away, Qt::NoButton, Qt::LeftButton);
        // Only the second move reaches the target, and the release happens at that same point.
        mouse(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    }

    // "(none)" makes a missing selection show up readably in a failed comparison instead of a null
    // dereference.
    QString selectedCaption() const {
        QTreeWidgetItem* selected = form->selectedNode();
        return selected ? selected->text(0) : QStringLiteral("(none)");
    }
};

// One drop scenario. what is printed with each failure; dragged and target are captions; the
// messages are the dialog texts expected, in order.
struct DropCase {
    const char* what;
    const char* dragged;
    const char* target;
    QStringList order; // afterwards
    // Caption of the node expected to be selected after the drop.
    const char* selected;
    bool written; // backup and feed file written
    QStringList messages;
};

class Form1TopicDragDropDropsTest : public Form1TopicDragDropTest,
                                    public ::testing::WithParamInterface<DropCase> {};

TEST_P(Form1TopicDragDropDropsTest, DroppingANodeMovesItsTopicThroughTheDocument) {
    const DropCase& c = GetParam();
    startOn(fourTopics);
    // Raw bytes of the hand-written feed, which must stay identical whenever no write is expected.
    const QByteArray before = readFile(feedPath);
    // The document as the program writes it, before the drop.
    form->SaveXMLFile(homePath(QStringLiteral("unchanged.xml")));
    // The backup is compared with the program's own serialisation rather than with before, because
    // the hand-written feed and the program's output need not match byte for byte.
    const QByteArray unchanged = readFile(homePath(QStringLiteral("unchanged.xml")));
    drag(QString::fromUtf8(c.dragged), QString::fromUtf8(c.target));

    EXPECT_EQ(headlines(), c.order) << c.what;
    EXPECT_EQ(selectedCaption(), QString::fromUtf8(c.selected)) << c.what;
    EXPECT_EQ(dialogs.messages, c.messages) << c.what;
    // Dragging never leaves view mode, in any of the cases.
    EXPECT_TRUE(form->InViewMode);
    if (c.written) {
        // The backup holds the document as it was before the move, so it was taken before the new
        // order was written.
        EXPECT_EQ(readFile(backupPath), unchanged) << c.what;
        // The file holds the tree's order.
        TXmlObjModel written;
        const QByteArray bytes = readFile(feedPath);
        // The case stops here if the written file no longer parses, since the loop below would
        // otherwise compare an empty order.
        ASSERT_TRUE(written.loadFromMemory(bytes.constData(), bytes.size()));
        QStringList fileOrder;
        for (const TXmlNodePtr& it : written.document()->getElementsByTagName(u"item").nodes())
            fileOrder << QString::fromStdU16String(headlineOf(it));
        EXPECT_EQ(fileOrder, c.order) << c.what;
    } else {
        // When nothing moves, neither file is touched: no backup appears and the feed keeps its
        // bytes.
        EXPECT_FALSE(QFile::exists(backupPath)) << c.what;
        EXPECT_EQ(readFile(feedPath), before) << c.what;
    }
    // The synopsis shown is the selected topic's own.
    if (QTreeWidgetItem* selected = form->selectedNode(); selected && selected->parent()) {
        // The channel node has no parent, so this check runs only for topics. Each topic's
        // description was "About " plus its headline, so a mismatch means the memo still shows
        // another topic's synopsis.
        EXPECT_EQ(form->AMemo->toPlainText(), QStringLiteral("About ") + selected->text(0));
    }
}

// Traced on A, B, C, D: the dragged topic is taken out and put back just before the target. A onto
// C gives B, A, C, D; D onto B gives A, D, B, C. The channel as target puts the topic first. B
// onto C ends where it started, yet the file is written again. A topic or the channel dropped on
// itself writes nothing, and the channel dropped on a topic only shows the message.
INSTANTIATE_TEST_SUITE_P(
    Drops, Form1TopicDragDropDropsTest,
    ::testing::Values(DropCase{"a topic moved down lands before the target, which is selected",
                               "A",
                               "C",
                               {"B", "A", "C", "D"},
                               "C",
                               true,
                               {}},
                      DropCase{"a topic moved up lands before the target and is selected",
                               "D",
                               "B",
                               {"A", "D", "B", "C"},
                               "D",
                               true,
                               {}},
                      DropCase{"a topic dropped on the channel goes to the top",
                               "C",
                               "News",
                               {"C", "A", "B", "D"},
                               "News",
                               true,
                               {}},
                      DropCase{"a drop on the next topic keeps the order but writes again",
                               "B",
                               "C",
                               {"A", "B", "C", "D"},
                               "C",
                               true,
                               {}},
                      DropCase{"a drop on the dragged topic itself does nothing",
                               "B",
                               "B",
                               {"A", "B", "C", "D"},
                               "B",
                               false,
                               {}},
                      DropCase{"the channel dropped on itself does nothing",
                               "News",
                               "News",
                               {"A", "B", "C", "D"},
                               "News",
                               false,
                               {}},
                      DropCase{"the channel cannot be dropped on a topic",
                               "News",
                               "B",
                               {"A", "B", "C", "D"},
                               "News",
                               false,
                               {TopicMessages::cannotDragIntoItself()}}));

// A press on A followed by a move over C with the button held must leave both the selection and
// LastCurrentNode on A, so passing over rows during a drag does not switch the topic shown.
TEST_F(Form1TopicDragDropTest, MovingTheMouseWithTheButtonHeldDoesNotSelectOtherTopics) {
    startOn(fourTopics);
    const QPoint start = form->QListBox->visualItemRect(node("A")).center();
    mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, form->QListBox->visualItemRect(node("C")).center(), Qt::NoButton,
          Qt::LeftButton);
    EXPECT_EQ(selectedCaption(), QStringLiteral("A"));
    EXPECT_EQ(form->LastCurrentNode, node("A"));
    // Escape gives the drag up: letting go afterwards moves nothing.
    QTest::keyClick(form->QListBox, Qt::Key_Escape);
    mouse(QEvent::MouseButtonRelease, form->QListBox->visualItemRect(node("C")).center(),
          Qt::LeftButton, Qt::NoButton);
    // After Escape, the release over C counts as an ordinary release: the order stays and no
    // backup is written.
    EXPECT_EQ(headlines(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_FALSE(QFile::exists(backupPath));
}

TEST_F(Form1TopicDragDropTest, ReleasingBelowTheLastTopicPutsTheTopicLast) {
    startOn(fourTopics);
    form->SaveXMLFile(homePath(QStringLiteral("unchanged.xml")));
    const QByteArray unchanged = readFile(homePath(QStringLiteral("unchanged.xml")));
    const QPoint start = form->QListBox->visualItemRect(node("B")).center();
    // A point two pixels above the viewport's bottom edge, in the press's column. The assertion
    // checks that the four rows do not reach it, so the release really falls on empty space.
    const QPoint empty(start.x(), form->QListBox->viewport()->height() - 2);
    ASSERT_EQ(form->QListBox->itemAt(empty), nullptr);
    mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, empty, Qt::NoButton, Qt::LeftButton);
    // A release with no item under it appends the dragged topic after the last one, D.
    mouse(QEvent::MouseButtonRelease, empty, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(headlines(), (QStringList{"A", "C", "D", "B"}));
    EXPECT_EQ(selectedCaption(), QStringLiteral("B"));
    EXPECT_EQ(readFile(backupPath), unchanged);
    const QByteArray written = readFile(feedPath);
    // Compares byte offsets in the written file: B's title must come after D's.
    EXPECT_GT(written.indexOf("<title>B</title>"), written.indexOf("<title>D</title>"));
}

TEST_F(Form1TopicDragDropTest, OnlyTheTreeItselfIsASourceOfDrops) {
    startOn(fourTopics);
    // QListBoxDragOver accepts a drag only when its source is the tree itself; any other widget,
    // or a null source, is refused.
    EXPECT_TRUE(form->QListBoxDragOver(form->QListBox));
    EXPECT_FALSE(form->QListBoxDragOver(form->CaptureSiteEdit));
    EXPECT_FALSE(form->QListBoxDragOver(nullptr));
    // The view itself takes no drops and starts no drag of its own.
    EXPECT_FALSE(form->QListBox->viewport()->acceptDrops());
    EXPECT_EQ(form->QListBox->dragDropMode(), QAbstractItemView::NoDragDrop);
}

// An item with an attribute, CDATA, two categories, an empty enclosure element and a guid
// attribute. It is placed last, so the drag has to carry it past both other items to the top.
TEST_F(Form1TopicDragDropTest, TheMovedItemKeepsEveryChildAndAttribute) {
    const QByteArray rich = "<item id=\"r\"><title>R</title><link>http://r/</link>"
                            "<description><![CDATA[<b>x</b>]]></description>"
                            "<category domain=\"d\">one</category><category>two</category>"
                            "<enclosure length=\"5\" type=\"audio/mpeg\" url=\"http://r/a\"/>"
                            "<guid isPermaLink=\"false\">g</guid></item>";
    startOn(item("A") + item("B") + rich);
    drag(QStringLiteral("R"), QStringLiteral("A"));
    EXPECT_EQ(headlines(), (QStringList{"R", "A", "B"}));
    TXmlObjModel written;
    const QByteArray bytes = readFile(feedPath);
    ASSERT_TRUE(written.loadFromMemory(bytes.constData(), bytes.size()));
    // After R is dropped onto A, the first item in the file is the moved one.
    const TXmlNodePtr first = written.document()->getElementsByTagName(u"item").item(0);
    EXPECT_EQ(attributeOf(first, u"id"), u"r");
    QStringList children;
    // Only element children are collected, so whitespace or other node kinds between them do not
    // disturb the order compared.
    for (const TXmlNodePtr& child : first->childNodes().nodes())
        if (child->nodeType() == ELEMENT_NODE)
            children << QString::fromStdU16String(child->nodeName());
    EXPECT_EQ(children, (QStringList{"title", "link", "description", "category", "category",
                                     "enclosure", "guid"}));
    const TXmlNodeList categories = selectNodesOf(first, u"category");
    EXPECT_EQ(attributeOf(categories.item(0), u"domain"), u"d");
    EXPECT_EQ(textOf(categories.item(1)), u"two");
    const TXmlNodePtr enclosure = selectNodesOf(first, u"enclosure").item(0);
    EXPECT_EQ(attributeOf(enclosure, u"length"), u"5");
    EXPECT_EQ(attributeOf(enclosure, u"type"), u"audio/mpeg");
    EXPECT_EQ(attributeOf(enclosure, u"url"), u"http://r/a");
    EXPECT_EQ(attributeOf(selectNodesOf(first, u"guid").item(0), u"isPermaLink"), u"false");
    // The CDATA section comes back as its text, markup included, so it survived the move.
    EXPECT_EQ(textOf(selectNodesOf(first, u"description").item(0)), u"<b>x</b>");
}

TEST_F(Form1TopicDragDropTest, UndoAfterAMoveRestoresTheOrder) {
    startOn(fourTopics);
    // A dropped onto D gives B, C, A, D, and one undo restores the order from before the drag.
    drag(QStringLiteral("A"), QStringLiteral("D"));
    ASSERT_EQ(headlines(), (QStringList{"B", "C", "A", "D"}));
    form->UndoBtnClick();
    EXPECT_EQ(headlines(), (QStringList{"A", "B", "C", "D"}));
}

TEST_F(Form1TopicDragDropTest, DoubleClickOnThePreviewEditsTheTopicInTheSynopsisMemo) {
    startOn(item("A") +
            "<item><title>B</title><link/><description><![CDATA[one   two]]></description></item>");
    // The focus check at the end only holds in an active window, so the test waits for activation
    // before clicking.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->selectNode(node("B"));
    QWidget* preview = form->HTMLText->viewport();
    const QPoint at = preview->rect().center();
    // A double click in the middle of the preview opens the selected topic, B, in the editor.
    QTest::mouseDClick(preview, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(form->InViewMode);
    EXPECT_EQ(form->QMemo->toPlainText(), QStringLiteral("B"));
    // The three spaces stored in B's description come back in the synopsis memo as a line break.
    EXPECT_EQ(form->AMemo->toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_TRUE(form->AMemo->hasFocus());
}

TEST_F(Form1TopicDragDropTest, DoubleClickOnATopicEditsItInTheHeadlineMemo) {
    startOn(fourTopics);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // A double click as the mouse gives it: press, release, double click, release.
    const QPoint at = form->QListBox->visualItemRect(node("C")).center();
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // The double click leaves view mode with C's headline in QMemo, which takes the focus.
    EXPECT_FALSE(form->InViewMode);
    EXPECT_EQ(form->QMemo->toPlainText(), QStringLiteral("C"));
    EXPECT_TRUE(form->QMemo->hasFocus());
}
