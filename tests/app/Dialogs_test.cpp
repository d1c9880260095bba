// The real list of findings, driven with the keyboard alone.
#include "app/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Three findings, so a list that shows every row has exactly three top-level items and the last
// index a key can reach is 2.
const QList<FindingRow> rows = {
    {QStringLiteral("error"), QStringLiteral("channel ttl"), QStringLiteral("ttl \"x\" ...")},
    {QStringLiteral("error"), QStringLiteral("item 1 \"A\" guid"), QStringLiteral("the guid ...")},
    {QStringLiteral("warning"), QStringLiteral("item 2 \"B\""), QStringLiteral("no guid ...")},
};

// Opens the list and, once it is up, presses keys in whatever has the focus
// in it; what it found is kept for the test to look at.
struct ListRun {
    // These start at values a working list never gives, so a dialog that never appears or has no
    // tree fails the checks in the test.
    bool resizable = false;
    QStringList headers;
    int shownRows = -1;

    // The zero-delay timer fires only once chooseFinding's dialog runs its own event loop, so the
    // lambda sees the dialog while it is open and the call returns whatever the keys chose.
    std::optional<int> run(const std::vector<int>& keys) {
        QtDialogs dialogs;
        QTimer::singleShot(0, [&] {
            QWidget* modal = nullptr;
            // qWaitFor keeps events flowing until a modal widget appears; if none comes before its
            // timeout, nothing is read or pressed.
            if (!QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()); }))
                return;
            auto* dialog = qobject_cast<QDialog*>(modal);
            // The size grip stands in for a resizable dialog; a modal widget that is not a QDialog
            // counts as not resizable.
            resizable = dialog && dialog->isSizeGripEnabled();
            if (auto* list = modal->findChild<QTreeWidget*>()) {
                for (int c = 0; c < list->columnCount(); ++c)
                    headers << list->headerItem()->text(c);
                shownRows = list->topLevelItemCount();
            }
            for (int key : keys) {
                // Each key goes to whatever holds the focus at that moment, so a key that moves
                // the focus changes where the next key lands.
                QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
                QTest::keyClick(target, static_cast<Qt::Key>(key));
            }
            // Whatever the keys did, the test never hangs on the dialog.
            if (modal->isVisible())
                QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->done(-1); });
        });
        return dialogs.chooseFinding(QStringLiteral("Check Publication"), rows);
    }
};

} // namespace

TEST(DialogsFindingsTest, TheKeyboardAloneChoosesOrCloses) {
    const struct {
        const char* what;
        std::vector<int> keys;
        std::optional<int> chosen;
    } cases[] = {
        {"Enter on the first line", {Qt::Key_Return}, 0},
        {"down, then Enter", {Qt::Key_Down, Qt::Key_Return}, 1},
        {"past the end", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter}, 2},
        {"Escape", {Qt::Key_Down, Qt::Key_Escape}, std::nullopt},
    };
    // Each case gets a new ListRun and dialog, so no state carries over from one case to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListRun list;
        // An index such as 2 means that row was chosen; nullopt means the list was closed without
        // a choice, as with Escape.
        EXPECT_EQ(list.run(c.keys), c.chosen);
        EXPECT_TRUE(list.resizable);
        EXPECT_EQ(list.headers, (QStringList{"Severity", "Where", "Message"}));
        EXPECT_EQ(list.shownRows, 3);
    }
}

namespace {

// Runs ask once the question is up, pressing key in it; the dialog is closed
// in any case so the test never hangs.
template <typename Ask> auto answerWith(int key, Ask ask) {
    // Takes key by value because the timer can fire after answerWith's own locals have gone.
    QTimer::singleShot(0, [key] {
        QWidget* modal = nullptr;
        if (!QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()); }))
            return;
        QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal,
                        static_cast<Qt::Key>(key));
        // A key that already closed the dialog leaves nothing to close; otherwise done(-1) is
        // posted so the question still ends.
        if (modal->isVisible())
            QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->done(-1); });
    });
    // ask opens the modal question, whose event loop is what lets the timer above fire.
    return ask();
}

} // namespace

// Enter pressed out of habit never does what a warning asks about.
TEST(DialogsQuestionsTest, EnterAnswersNoToAWarningAndYesToSaveTheTopic) {
    QtDialogs dialogs;
    // Return leaves askYesNo answering false, so No is its default button.
    EXPECT_FALSE(answerWith(Qt::Key_Return, [&] {
        return dialogs.askYesNo(QStringLiteral("Check Publication"),
                                QStringLiteral("Publish anyway?"));
    }));
    EXPECT_EQ(answerWith(Qt::Key_Return,
                         [&] {
                             return dialogs.askYesNoCancel(QStringLiteral("Quillo"),
                                                           QStringLiteral("Save the topic?"));
                         }),
              Dialogs::Answer::Yes);
    // Escape gives Cancel even though Return would give Yes.
    EXPECT_EQ(answerWith(Qt::Key_Escape,
                         [&] {
                             return dialogs.askYesNoCancel(QStringLiteral("Quillo"),
                                                           QStringLiteral("Save the topic?"));
                         }),
              Dialogs::Answer::Cancel);
}

TEST(DialogsFindingsTest, ALongMessageWrapsInTheWidthLeftAndIsWholeInItsTooltip) {
    const QString longMessage =
        QStringLiteral("the guid \"b-1\" is taken as a permalink but is not an absolute URL: "
                       "write the item's full address, or add isPermaLink=\"false\" to say "
                       "that it is an identifier and nothing more");
    QtDialogs dialogs;
    int usedWidth = 0, viewportWidth = 0, messageWidth = 0, lineHeight = 0, rowHeight = 0;
    QString tip;
    QTimer::singleShot(0, [&] {
        QWidget* modal = nullptr;
        if (!QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()); }))
            return;
        if (auto* list = modal->findChild<QTreeWidget*>()) {
            for (int c = 0; c < list->columnCount(); ++c)
                usedWidth += list->columnWidth(c);
            // The viewport is the width the columns have to share; the frame and scroll bar are
            // not part of it.
            viewportWidth = list->viewport()->width();
            messageWidth = list->columnWidth(2);
            QTreeWidgetItem* row = list->topLevelItem(0);
            lineHeight = list->fontMetrics().height();
            // The rows take their heights once the dialog is laid out.
            QTest::qWaitFor(
                [&] { return list->visualItemRect(row).height() > lineHeight * 3 / 2; });
            rowHeight = list->visualItemRect(row).height();
            tip = row->toolTip(2);
        }
        // The dialog is closed right away, so the chooseFinding result below is not checked.
        static_cast<QDialog*>(modal)->done(-1);
    });
    dialogs.chooseFinding(
        QStringLiteral("Check Publication"),
        {{QStringLiteral("error"), QStringLiteral("item 2 \"B\" guid"), longMessage}});
    EXPECT_LE(usedWidth, viewportWidth) << "no column reaches past the list";
    // The message column gets more than half of the list's width, so the other two columns take
    // what is left.
    EXPECT_GT(messageWidth, viewportWidth / 2);
    EXPECT_GT(rowHeight, lineHeight * 3 / 2) << "the message wraps onto more lines";
    // The tooltip holds the whole message, not only what the wrapped cell shows.
    EXPECT_EQ(tip, longMessage);
}
