// The window-level handlers: the close and page guards, the page follow-up,
// the half-and-half split, Help, and the error guard.
#include "form/FormFixture.h"

#include "app/ErrorGuard.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <stdexcept>

namespace {

// Sends a press and a release at the centre of the tab through sendEvent, which delivers them at
// once, so the page change or its refusal has happened when the call returns.
void clickTab(QTabWidget* pages, int index) {
    QTabBar* bar = pages->tabBar();
    const QPointF at = bar->tabRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}

// Sends only a key press, which is enough here for the tab bar and the tab widget to act on the
// key.
void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

// The text the page guard shows each time it refuses a page change.
const QString editPageMessage = QStringLiteral(
    "You are currently in Edit mode, please Save or Cancel your current changes before going to "
    "another page.");

} // namespace

// Has no state of its own; looping tests start and reset the form on each pass.
class Form1WindowTest : public FormFixture {};

TEST_F(Form1WindowTest, ClosingWhileEditingAsksWhetherToSaveTheTopic) {
    using A = Dialogs::Answer;
    // The answer decides whether close() succeeds, whether the editor stays open and whether the
    // typed words reach the feed file.
    const struct {
        const char* what;
        A answer;
        bool closes;
        bool stored;
    } cases[] = {
        {"Cancel stays in the editor", A::Cancel, false, false},
        {"No drops the topic", A::No, true, false},
        {"Yes saves it", A::Yes, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        form->Page->setCurrentWidget(form->TopicsPage);
        // Real clicks and key presses, so the editor's text arrives the way typing would put it
        // there.
        QTest::mouseClick(form->AddBtn, Qt::LeftButton);
        QTest::keyClicks(form->QMemo, QStringLiteral("Unsaved words"));
        dialogs.messages.clear();
        dialogs.yesNoCancelAnswers = {c.answer};
        // close() returns false when the close is refused, which here happens only for Cancel.
        EXPECT_EQ(form->close(), c.closes);
        EXPECT_EQ(dialogs.messages, QStringList{"Save the topic?"});
        EXPECT_EQ(form->InViewMode, c.closes);
        EXPECT_EQ(readFile(form->FeedFilePath).contains("Unsaved words"), c.stored);
        form.reset();
    }
}

TEST_F(Form1WindowTest, ClosingWritesTheChannelFieldBeingTyped) {
    start();
    form->activateWindow();
    QApplication::processEvents();
    // The window opens with the focus on the page tabs; Tab goes on to the
    // Feed Info tabs, then into the title.
    ASSERT_EQ(QApplication::focusWidget(), form->Page->tabBar());
    QTest::keyClick(form->Page->tabBar(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->FeedTabs->tabBar());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Tab from the Feed Info tab bar lands in the title field.
    ASSERT_EQ(QApplication::focusWidget(), form->TitleEdit);
    form->TitleEdit->selectAll();
    QTest::keyClicks(form->TitleEdit, QStringLiteral("Typed and not left"));
    // Ctrl+Q closes while the title still has the focus; the file holds the typed title, so the
    // field's text is taken without the focus having left it.
    QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(readFile(form->FeedFilePath).contains("<title>Typed and not left</title>"));
}

TEST_F(Form1WindowTest, PageChangeIsRefusedWhileEditingAndTopicsStaysActive) {
    start();
    form->setActivePage(form->TopicsPage);
    // Setting InViewMode false stands for an open editor without adding a topic.
    form->InViewMode = false;

    // Tab 2 is another page; the guard keeps Topics and shows its message.
    clickTab(form->Page, 2);
    EXPECT_EQ(form->Page->currentWidget(), form->TopicsPage);
    EXPECT_EQ(dialogs.messages, QStringList{editPageMessage});

    // The arrow key on the tab bar and Ctrl+Tab on the tab widget are each refused too, with one
    // message each, bringing the count to 3.
    pressKey(form->Page->tabBar(), Qt::Key_Right);
    pressKey(form->Page, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->Page->currentWidget(), form->TopicsPage);
    EXPECT_EQ(dialogs.messages.size(), 3);

    // A click on the page already shown asks nothing.
    clickTab(form->Page, 1);
    EXPECT_EQ(dialogs.messages.size(), 3);

    // Back in view mode, the change to the About page goes through without a message.
    form->InViewMode = true;
    clickTab(form->Page, 3);
    EXPECT_EQ(form->Page->currentWidget(), form->AboutPage);
    EXPECT_EQ(dialogs.messages.size(), 3);
}

TEST_F(Form1WindowTest, GoingToTopicsSelectsTheFirstTopicWhenNothingIsSelected) {
    writeFile(homePath("Default.xml"),
              feed("News", "<item><title>One</title><link/><description>S1</description></item>"
                           "<item><title>Two</title><link/><description>S2</description></item>"));
    start();
    // Nothing is selected before the page change, so the follow-up has to pick a topic.
    form->QListBox->clearSelection();
    ASSERT_EQ(form->selectedNode(), nullptr);

    clickTab(form->Page, 1);

    ASSERT_EQ(form->Page->currentWidget(), form->TopicsPage);
    // The channel's first child is selected and its synopsis shown.
    EXPECT_EQ(form->selectedNode(), form->channelNode()->child(0));
    EXPECT_EQ(form->AMemo->toPlainText(), QStringLiteral("S1"));
}

// With no items there is nothing to select, and no message is shown.
TEST_F(Form1WindowTest, GoingToTopicsOfAFeedWithoutItemsSelectsNothing) {
    writeFile(homePath("Default.xml"), feed("Empty", ""));
    start();
    ASSERT_EQ(form->selectedNode(), nullptr);
    clickTab(form->Page, 1);
    EXPECT_EQ(form->Page->currentWidget(), form->TopicsPage);
    EXPECT_EQ(form->selectedNode(), nullptr);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Form1WindowTest, TreeKeepsHalfOfTheTopicsPageWhenTheWindowWidens) {
    start();
    form->setActivePage(form->TopicsPage);
    // One of the widths is odd; both panels must equal half the bottom panel's width in integer
    // division.
    for (int width : {640, 1001, 1500}) {
        form->resize(width, 600);
        QApplication::processEvents();
        EXPECT_EQ(form->QPanel->width(), form->BottomPanel->width() / 2) << width;
        EXPECT_EQ(form->TopicPanel->width(), form->BottomPanel->width() / 2) << width;
    }
}

TEST_F(Form1WindowTest, HelpOpensQuillosOwnManualAsALocalFileThroughTheDesktop) {
    start();
    form->MHelp->trigger();
    // The URL goes to the scripted dialogs, which record it.
    ASSERT_EQ(dialogs.openedUrls.size(), 1);
    const QUrl help = dialogs.openedUrls.constFirst();
    ASSERT_TRUE(help.isLocalFile()) << help.toString().toStdString();
    EXPECT_TRUE(help.toLocalFile().endsWith(QStringLiteral("/manual.html")));
    const QByteArray manual = readFile(help.toLocalFile());
    EXPECT_TRUE(manual.contains("<title>Quillo manual</title>"));
    // The About page names the same manual path.
    EXPECT_TRUE(form->AboutMemo->toPlainText().contains(help.toLocalFile()));
}

TEST_F(Form1WindowTest, TheWindowShrinksBackInOneStep) {
    start();
    form->setActivePage(form->TopicsPage);
    // Widths go up and down; each resize must reach its exact width after one processEvents, with
    // the half-and-half split kept.
    for (int width : {1920, 640, 1500, 700}) {
        form->resize(width, 480);
        QApplication::processEvents();
        EXPECT_EQ(form->width(), width);
        EXPECT_EQ(form->QPanel->width(), form->BottomPanel->width() / 2) << width;
        EXPECT_EQ(form->TopicPanel->width(), form->BottomPanel->width() / 2) << width;
    }
}

TEST_F(Form1WindowTest, MenusOpenWithTheirAccessKeysAndTypeNothing) {
    start();
    form->activateWindow();
    // The window must be active for the Alt keys to reach the menu bar.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->TitleEdit->setFocus();
    const QString title = form->TitleEdit->text();
    EXPECT_EQ(form->MProject->title(), QStringLiteral("&Publication"));
    EXPECT_EQ(form->MHelp->text(), QStringLiteral("&Help"));

    // Alt+P opens the Publication menu, and the title keeps its text, so no letter was typed into
    // it.
    QTest::keyClick(form->TitleEdit, Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->MProject->isVisible(); }));
    EXPECT_EQ(form->TitleEdit->text(), title);
    form->MProject->close();

    // Alt+H runs the Help command directly, opening one URL and typing nothing.
    QTest::keyClick(form->TitleEdit, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(dialogs.openedUrls.size(), 1);
    EXPECT_EQ(form->TitleEdit->text(), title);
}

TEST_F(Form1WindowTest, TabNeverStopsOnAHiddenOrCoveredControl) {
    writeFile(homePath("Default.xml"),
              feed("News", "<item><title>One</title><link/><description>S1</description></item>"));
    start();
    form->setActivePage(form->TopicsPage);
    form->QListBox->setFocus();
    // Fields the test treats as covered on the Topics page; Tab must never land in one of them or
    // in a child of one.
    const QList<QWidget*> covered{form->TopicLink,     form->TopicAuthor, form->TopicEnclosure,
                                  form->TopicComments, form->TopicGUID,   form->AMemo};
    // Forty Tab presses, each focused widget checked before the next press.
    for (int stop = 0; stop < 40; ++stop) {
        QWidget* focused = form->focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused->isVisible()) << focused->metaObject()->className() << " " << stop;
        for (QWidget* field : covered)
            EXPECT_FALSE(focused == field || field->isAncestorOf(focused)) << stop;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
}

TEST_F(Form1WindowTest, HourAndDayListsFitEveryEntryInALargeFont) {
    const QFont before = QApplication::font();
    QFont large = before;
    // A 14-point application font makes the list entries larger than in the default font.
    large.setPointSize(14);
    QApplication::setFont(large);
    start();
    for (QListWidget* list : {form->HoursCheckListBox, form->DaysCheckListBox}) {
        for (int i = 0; i < list->count(); ++i) {
            QStyleOptionViewItem option;
            option.initFrom(list);
            option.font = list->font();
            // The delegate's size hint for each entry is the least the cell must hold in both
            // directions.
            const QSize needed = list->itemDelegate()->sizeHint(option, list->model()->index(i, 0));
            const QRect cell = list->visualItemRect(list->item(i));
            EXPECT_GE(cell.width(), needed.width()) << list->item(i)->text().toStdString();
            EXPECT_GE(cell.height(), needed.height()) << list->item(i)->text().toStdString();
        }
    }
    // The earlier font is restored; the loop uses EXPECT rather than ASSERT, so this line is still
    // reached after a failure.
    QApplication::setFont(before);
}

TEST_F(Form1WindowTest, TheAboutPageHoldsRealFacts) {
    start();
    // Seven lines in a fixed order: name and version, licence, program directory, settings file,
    // library versions, manual path, and a last line holding one space.
    const QStringList lines = form->AboutMemo->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("Quillo Version 1.0"));
    EXPECT_TRUE(
        lines[1].contains(QStringLiteral("GNU General Public License, version 3 or later")));
    EXPECT_EQ(lines[2], QStringLiteral("Program directory: ") + homePath());
    EXPECT_EQ(lines[3], QStringLiteral("Settings file: ") + homePath("quillo.ini"));
    // The library line begins with the version of Qt the test runs against.
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("libcurl ")));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Manual: /")));
    EXPECT_EQ(lines[6], QStringLiteral(" "));
}

TEST(Form1WindowErrorGuardTest, FailuresAreShownWithAFullStopAndStopOnlyTheHandler) {
    // runGuarded runs the handler, catches what it throws and shows the text through the scripted
    // dialogs.
    ScriptedDialogs dialogs;
    // A full stop is added when the text lacks one; the busy message already ends with one and is
    // shown as it is.
    runGuarded(dialogs, [] { throw std::runtime_error("Cannot open file /x/news.bak"); });
    runGuarded(dialogs, [] { throw std::runtime_error("HTTP component is busy."); });
    // A DOM exception is shown by its code number in a fixed sentence.
    runGuarded(dialogs, [] { throw TXmlDOMException(TXmlDOMException::NOT_FOUND_ERR); });
    bool ran = false;
    // After three failures the guard still runs the next handler.
    runGuarded(dialogs, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(dialogs.messages, (QStringList{QStringLiteral("Cannot open file /x/news.bak."),
                                             QStringLiteral("HTTP component is busy."),
                                             QStringLiteral("XML document error 8.")}));
}

TEST_F(Form1WindowTest, HelpWithoutABrowserSaysWhereTheManualIs) {
    start();
    // With urlsOpen false, opening the URL fails, but the attempt is still recorded.
    dialogs.urlsOpen = false;
    // F1 is the Help shortcut.
    QTest::keyClick(form.get(), Qt::Key_F1);
    ASSERT_EQ(dialogs.openedUrls.size(), 1);
    EXPECT_EQ(dialogs.messages,
              QStringList{"No program to show the manual could be started. The manual is " +
                          dialogs.openedUrls.constFirst().toLocalFile()});
}

TEST_F(Form1WindowTest, EveryMenuCommandHasAnAccessKeyAndTheUsualOnesTheirShortcuts) {
    start();
    // Every entry in both menus that is not a separator carries an ampersand for its access key.
    for (QAction* command : form->MProject->actions())
        if (!command->isSeparator())
            EXPECT_TRUE(command->text().contains(u'&')) << command->text().toStdString();
    for (QAction* command : form->PopMenu1->actions())
        if (!command->isSeparator())
            EXPECT_TRUE(command->text().contains(u'&')) << command->text().toStdString();
    // The expected shortcuts; Save As uses Ctrl+Shift+S.
    const struct {
        QAction* command;
        QKeySequence keys;
    } shortcuts[] = {
        {form->MPNew, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {form->MPOpen, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {form->MPSave, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {form->MPExit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {form->MHelp, QKeySequence(Qt::Key_F1)},
        {form->PMMoveUp, QKeySequence(Qt::ALT | Qt::Key_Up)},
        {form->PMMoveDown, QKeySequence(Qt::ALT | Qt::Key_Down)},
    };
    for (const auto& s : shortcuts)
        EXPECT_EQ(s.command->shortcut(), s.keys) << s.command->text().toStdString();
}

TEST_F(Form1WindowTest, CtrlTabSwitchesPagesFromAFieldThatTakesTab) {
    start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->setActivePage(form->AboutPage);
    form->AboutMemo->setFocus();
    // Ctrl+Tab from the last page wraps round to the Feed Info page, even from a memo that would
    // take a plain Tab.
    QTest::keyClick(form->AboutMemo, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->Page->currentWidget(), form->ChannelPage);
    form->TitleEdit->setFocus();
    // Ctrl+Shift+Tab from the first page wraps back to About.
    QTest::keyClick(form->TitleEdit, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->Page->currentWidget(), form->AboutPage);
    // Neither key put a tab character into the memo.
    EXPECT_TRUE(form->AboutMemo->toPlainText().indexOf(u'\t') < 0);
}

TEST_F(Form1WindowTest, TheDetailsTabIsWalkedInTheOrderItShowsItsFields) {
    start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->FeedTabs->setCurrentWidget(form->DetailsTab);
    form->WebMasterEdit->setFocus();
    QList<QWidget*> walked{QApplication::focusWidget()};
    // Seven Tab presses from the webmaster field record eight stops.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget();
    }
    // The language box takes the focus in its line edit.
    if (walked.size() > 5 && walked[5] && walked[5]->parentWidget() == form->LangBox)
        walked[5] = form->LangBox;
    EXPECT_EQ(walked,
              (QList<QWidget*>{form->WebMasterEdit, form->ManagingEditorEdit, form->CategoryEdit,
                               form->CategoryAttrBtn, form->CopyrightEdit, form->LangBox,
                               form->DocsEdit, form->RatingEdit}));
}

// guarded sends failures to the error list rather than the message list, and adds the full stop.
TEST_F(Form1WindowTest, AFailureIsShownAsAnError) {
    start();
    form->guarded([] { throw std::runtime_error("Cannot create file x"); });
    EXPECT_EQ(dialogs.errors, QStringList{"Cannot create file x."});
}
