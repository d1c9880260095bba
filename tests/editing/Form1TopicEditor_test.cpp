// The topic editor: the two states, Add, Edit, Save, Cancel, Next Topic and
// Remove, each checked in the feed and backup files the window wrote.
#include "form/EditingForm.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A topic with a headline and a link built from it; three holds A, B, C in that order.
QByteArray topic(const QByteArray& title) {
    return "<item><title>" + title + "</title><link>http://example.invalid/" + title +
           "</link></item>";
}
const QByteArray three = topic("A") + topic("B") + topic("C");
// The pubDate text expected for a topic dated while the fixture's clocks still read their starting
// time. The last test also builds its expected markup from it.
const std::string startStamp = "Sat, 14 Mar 2026 09:26:53 +0000";

} // namespace

class Form1TopicEditorTest : public EditingFormFixture {
protected:
    // Opens the form on news.xml with a channel titled "Feed", then shows the topics page, where
    // selection and the editor buttons act.
    void startOnTopics(const QByteArray& items) {
        startOn("news.xml", feed("Feed", items));
        showPage(form->TopicsPage);
    }

    // Reads the headlines back from the file on disk, not from the tree, so each check shows what
    // was actually written.
    QStringList fileHeadlines(const QString& path) {
        const auto model = loaded(path);
        QStringList result;
        for (const TXmlNodePtr& item : itemsOf(model->document()).nodes())
            result << QString::fromStdU16String(headlineOf(item));
        return result;
    }
};

// Adds a topic after the first one and fills every field the editor shows. It then checks the
// backup, the order in the file and the exact markup of the new item.
TEST_F(Form1TopicEditorTest, AddingWritesTheItemAfterTheSelectedTopic) {
    startOnTopics(three);
    const QByteArray before = readFile(feedPath());
    selectTopic(0);
    click(form->AddBtn);
    ASSERT_FALSE(form->InViewMode);
    // Add puts the focus in the headline memo, so typing goes straight into the headline.
    EXPECT_EQ(QApplication::focusWidget(), form->QMemo);
    // The ampersand makes the writer wrap the headline in CDATA, as the expected markup shows.
    type("Fresh & new");
    enter(form->AMemo);
    type("line a\nline b");
    form->TopicLink->setText("http://example.invalid/f");
    form->TopicAuthor->setText("ann@example.invalid");
    click(form->SaveBtn);

    EXPECT_TRUE(form->InViewMode);
    // The backup equals the file before the save, so it was taken before the new item was written.
    EXPECT_EQ(readFile(backupPath()), before);
    EXPECT_EQ(fileHeadlines(feedPath()), (QStringList{"A", "Fresh & new", "B", "C"}));
    EXPECT_EQ(itemIn(feedPath(), 1),
              "<item><title><![CDATA[Fresh & new]]></title><link>http://example.invalid/f</link>"
              // Enter put the line-break tag before the break, and the break
              // is stored as three spaces.
              "<description><![CDATA[line a<br />   line b]]></description>"
              "<author>ann@example.invalid</author><pubDate>" +
                  startStamp + "</pubDate></item>");
    // The new topic, the channel's second child, is selected, and the synopsis memo shows its
    // stored text with the break tag and the three spaces.
    EXPECT_EQ(form->selectedNode(), form->channelNode()->child(1));
    EXPECT_EQ(form->AMemo->toPlainText(), QStringLiteral("line a<br />   line b"));
}

// Each case opens a fresh window on A, B, C. In both cases the new topic N lands after C.
TEST_F(Form1TopicEditorTest, ANewTopicGoesWhereTheSelectionSays) {
    const struct {
        const char* what;
        int selected; // -1: the channel node
        QStringList headlines;
        int selectedAfter; // -1: the channel node
    } cases[] = {
        {"after the last topic", 2, {"A", "B", "C", "N"}, 3},
        {"with the channel node selected", -1, {"A", "B", "C", "N"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startOnTopics(three);
        // A value of -1 selects the channel node instead of a topic.
        selectTopic(c.selected);
        click(form->AddBtn);
        type("N");
        click(form->SaveBtn);
        EXPECT_EQ(fileHeadlines(feedPath()), c.headlines);
        EXPECT_EQ(headlines(), c.headlines);
        EXPECT_EQ(form->selectedNode(), form->channelNode()->child(c.selectedAfter));
        // Destroying the window lets the next case open news.xml afresh.
        form.reset();
    }
}

TEST_F(Form1TopicEditorTest, TheStatesShowTheirControls) {
    startOnTopics(three);
    selectTopic(1);
    // Visibility of each part of the window, plus the headline label's text for the states that
    // check it.
    struct Shown {
        bool viewing, left, tree, right, next, memo;
        QString qLabel;
    };
    const auto shown = [this] {
        return Shown{form->InViewMode,
                     !form->LeftPanel->isHidden(),
                     !form->QListBox->isHidden(),
                     !form->RightPanel->isHidden(),
                     !form->NextBtn->isHidden(),
                     !form->QMemo->isHidden(),
                     form->QViewLabel->text()};
    };
    const auto expect = [&](const char* step, Shown want) {
        SCOPED_TRACE(step);
        const Shown got = shown();
        EXPECT_EQ(got.viewing, want.viewing);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.tree, want.tree);
        EXPECT_EQ(got.right, want.right);
        EXPECT_EQ(got.next, want.next);
        EXPECT_EQ(got.memo, want.memo);
        // A null label, as in the first step, skips the label check.
        if (!want.qLabel.isNull()) {
            EXPECT_EQ(got.qLabel, want.qLabel);
        }
    };
    // View mode: the tree and left panel are shown, the right panel and memo hidden, and Next
    // Topic is shown.
    expect("start", {true, true, true, false, true, false, QString()});
    click(form->EditBtn);
    expect("edit", {false, false, false, true, true, true, "Headline Options below."});
    EXPECT_EQ(form->QMemo->toPlainText(), QStringLiteral("B"));
    click(form->CancelBtn);
    expect("cancel", {true, true, true, false, true, false, "Headlines"});
    // Cancel writes nothing, so the backup reads back empty.
    EXPECT_EQ(readFile(backupPath()), QByteArray());

    click(form->AddBtn);
    expect("add", {false, false, false, true, true, true, "Headline Options below."});
    const QByteArray before = readFile(feedPath());
    // Next Topic and Save with an empty headline keep the editor open and leave the feed
    // untouched.
    click(form->NextBtn);
    click(form->SaveBtn);
    expect("empty headline", {false, false, false, true, true, true, "Headline Options below."});
    EXPECT_EQ(readFile(feedPath()), before);
    type("N1");
    click(form->NextBtn);
    expect("next", {false, false, false, true, true, true, "Headline Options below."});
    type("N2");
    click(form->SaveBtn);
    // After the save the window is back in view mode, and Next Topic is hidden.
    expect("saved", {true, true, true, false, false, false, "Headlines"});
    // Both headlines typed, N1 then N2, end up after B, the topic selected when Add was clicked.
    EXPECT_EQ(fileHeadlines(feedPath()), (QStringList{"A", "B", "N1", "N2", "C"}));
    click(form->EditBtn);
    // Next Topic stays hidden once an added topic was saved.
    expect("edit again", {false, false, false, true, false, true, "Headline Options below."});
}

// The episode carries fields the editor has no control for: a namespaced duration, a comment, two
// categories and a guid attribute. Its pubDate is in a zone other than UTC.
TEST_F(Form1TopicEditorTest, SavingAnEditKeepsWhatTheEditorDoesNotShow) {
    const QByteArray episode =
        "<item id=\"e1\"><title>Episode</title><link>http://example.invalid/e</link>"
        "<description><![CDATA[One   Two]]></description><itunes:duration>42:00</itunes:duration>"
        "<category domain=\"http://d/\">Talk</category><category>Second</category>"
        "<guid isPermaLink=\"false\">ep-1</guid>"
        "<enclosure url=\"http://example.invalid/e.mp3\" length=\"123456789\" "
        "type=\"audio/mpeg\"/><!-- note --><pubDate>Tue, 5 Apr 2005 14:30 PST</pubDate></item>";
    startOnTopics(topic("A") + episode);
    selectTopic(1);
    click(form->EditBtn);
    // Three spaces in the stored description show as one line break in the memo.
    EXPECT_EQ(form->AMemo->toPlainText(), QStringLiteral("One\nTwo"));
    EXPECT_EQ(form->EnclosureLength->text(), QStringLiteral("123456789"));
    EXPECT_FALSE(form->EnclosureLength->isHidden());
    EXPECT_EQ(form->TopicDatePicker->date(), QDate(2005, 4, 5));
    // 14:30 PST is eight hours behind UTC, so the picker shows 22:30.
    EXPECT_EQ(form->TopicTimePicker->time(), QTime(22, 30, 0));
    enter(form->QMemo);
    // End moves the caret past "Episode", so the typed "!" is appended to the headline.
    key(form->QMemo, Qt::Key_End);
    type("!");
    click(form->SaveBtn);
    // Only the headline changed, in its own element and form.
    QByteArray expected = episode;
    // Every other byte of the item must stay as it was, the comment and the original pubDate text
    // included.
    expected.replace("<title>Episode</title>", "<title>Episode!</title>");
    EXPECT_EQ(itemIn(feedPath(), 1), expected.toStdString());

    // A date the user moves is written anew.
    click(form->EditBtn);
    // Moving the time makes the save write the date anew in full form, with a two-digit day,
    // seconds and +0000.
    form->TopicTimePicker->setTime(QTime(8, 0, 0));
    click(form->SaveBtn);
    EXPECT_NE(itemIn(feedPath(), 1).find("<pubDate>Tue, 05 Apr 2005 08:00:00 +0000</pubDate>"),
              std::string::npos);
}

// Editing and cancelling G first makes G the topic last loaded into the editor before Add.
TEST_F(Form1TopicEditorTest, AddStartsWithAnEmptyGuidAndNoOtherFieldOfTheLastTopic) {
    startOnTopics(topic("A") + "<item><title>G</title><link>l</link><author>au</author>"
                               "<guid isPermaLink=\"true\">http://g/</guid></item>");
    selectTopic(1);
    click(form->EditBtn);
    click(form->CancelBtn);
    click(form->AddBtn);
    EXPECT_EQ(form->TopicGUID->text(), QString());
    EXPECT_EQ(form->TopicAuthor->text(), QString());
    type("H");
    click(form->NextBtn);
    type("I");
    click(form->SaveBtn);
    for (long i : {2, 3})
        EXPECT_EQ(itemIn(feedPath(), i).find("<guid"), std::string::npos) << i;
}

// Each case starts from A, B, C. The channel node cannot be removed, and selecting it for removal
// only shows the message.
TEST_F(Form1TopicEditorTest, RemoveTakesTheTopicWhateverItsPlace) {
    const struct {
        const char* what;
        int selected;
        QStringList headlines;
        std::string message;
    } cases[] = {
        {"a middle topic", 1, {"A", "C"}, ""},
        {"the last topic", 2, {"A", "B"}, ""},
        {"the channel node",
         -1,
         {"A", "B", "C"},
         "This object cannot be removed. Click on the Publication menu to create a new "
         "Publication."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startOnTopics(three);
        const QByteArray before = readFile(feedPath());
        selectTopic(c.selected);
        click(form->RemoveBtn);
        EXPECT_EQ(fileHeadlines(feedPath()), c.headlines);
        EXPECT_EQ(headlines(), c.headlines);
        // Messages are joined with line breaks, so a case with none compares equal to the empty
        // string.
        EXPECT_EQ(dialogs.messages.join('\n').toStdString(), c.message);
        if (c.message.empty()) {
            EXPECT_EQ(readFile(backupPath()), before);
            // After a removal the first topic is selected, and one undo brings the removed topic
            // back.
            EXPECT_EQ(form->selectedNode(), form->channelNode()->child(0));
            form->UndoBtnClick();
            EXPECT_EQ(headlines(), (QStringList{"A", "B", "C"}));
        }
        // The dialog record belongs to the fixture and outlives each window, so it is cleared by
        // hand.
        form.reset();
        dialogs.messages.clear();
    }
}

// Removing the last remaining topic leaves the channel with no item element at all, and shows no
// dialog.
TEST_F(Form1TopicEditorTest, RemovingTheOnlyTopicLeavesNoEmptyItem) {
    startOnTopics(topic("Only"));
    selectTopic(0);
    click(form->RemoveBtn);
    EXPECT_EQ(headlines(), QStringList{});
    EXPECT_FALSE(readFile(feedPath()).contains("<item"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The topic has a value in every optional field, and it is loaded into the editor once before Add.
TEST_F(Form1TopicEditorTest, AddStartsEmptyAtThePresentTime) {
    startOnTopics("<item><title>Old</title><link>http://l/</link><author>au</author>"
                  "<enclosure url=\"http://e/x.mp3\" length=\"9\" type=\"audio/mpeg\"/>"
                  "<comments>c</comments><source>s</source><category>k</category></item>");
    selectTopic(0);
    click(form->EditBtn);
    click(form->CancelBtn);
    const QDateTime later(QDate(2026, 3, 14), QTime(17, 5, 9), Qt::UTC);
    // Both clocks return the same fixed instant, so the stamp does not depend on which of them the
    // form reads.
    setClocks([later] { return later; }, [later] { return later; });
    click(form->AddBtn);
    // Every text field starts empty after Add; nothing is copied from the topic last edited.
    for (QLineEdit* field :
         {form->TopicLink, form->TopicAuthor, form->TopicEnclosure, form->TopicComments,
          form->TopicSource, form->TopicCategory, form->TopicGUID})
        EXPECT_EQ(field->text(), QString()) << field->objectName().toStdString();
    // With no enclosure, the length field stays hidden.
    EXPECT_TRUE(form->EnclosureLength->isHidden());
    EXPECT_EQ(form->TopicTimePicker->time(), later.time());
    type("New");
    click(form->SaveBtn);
    const std::string written = itemIn(feedPath(), 1);
    // None of Old's values or elements may reach the new item.
    for (const char* copied : {"http://l/", "au", "enclosure", "<comments", "<source", "<category"})
        EXPECT_EQ(written.find(copied), std::string::npos) << copied << " in " << written;
    // The pubDate comes from the clock at the time of Add, in full form ending in +0000.
    EXPECT_NE(written.find("<pubDate>Sat, 14 Mar 2026 17:05:09 +0000</pubDate>"), std::string::npos)
        << written;

    // "Current" is the present time too, not the time the window opened.
    const QDateTime evening(QDate(2026, 3, 14), QTime(21, 0, 1), Qt::UTC);
    // With the clocks moved on, SetTopicTimeBtn reads the present time at its click, not the time
    // the window opened.
    setClocks([evening] { return evening; }, [evening] { return evening; });
    click(form->AddBtn);
    click(form->SetTopicTimeBtn);
    EXPECT_EQ(form->TopicTimePicker->time(), evening.time());
}

TEST_F(Form1TopicEditorTest, UndoAfterSaveBringsBackTheTopicAsItWas) {
    startOnTopics(three);
    selectTopic(0);
    click(form->EditBtn);
    // The whole headline is replaced; undo must then restore both the file and the tree.
    selectAll();
    type("Changed");
    click(form->SaveBtn);
    ASSERT_EQ(headlines(), (QStringList{"Changed", "B", "C"}));
    click(form->UndoBtn);
    EXPECT_EQ(fileHeadlines(feedPath()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(headlines(), (QStringList{"A", "B", "C"}));
}

// The category button prompts for a domain and the GUID button asks a yes/no question. Both
// answers are queued before the clicks.
TEST_F(Form1TopicEditorTest, ThePromptsEditTheAttributeValuesOfTheirTopicAlone) {
    startOnTopics(three);
    selectTopic(0);
    click(form->AddBtn);
    dialogs.promptAnswers = {QStringLiteral("http://cats/")};
    dialogs.yesNoAnswers = {false};
    click(form->TopicCategoryBtn);
    click(form->TopicGUIDBtn);
    // Exactly one prompt and one question were asked, one for each button.
    EXPECT_EQ(dialogs.prompts, (QStringList{"Domain Path"}));
    EXPECT_EQ(dialogs.messages, QStringList{"Is this GUID the topic's permanent address?"});
    type("H");
    form->TopicCategory->setText("Cat");
    form->TopicGUID->setText("id");
    click(form->SaveBtn);
    const std::string written = itemIn(feedPath(), 1);
    // The domain from the prompt and "false" from the No answer appear as attributes, category
    // first and guid after it.
    EXPECT_NE(written.find("<category domain=\"http://cats/\">Cat</category>"
                           "<guid isPermaLink=\"false\">id</guid>"),
              std::string::npos)
        << written;

    // Yes writes "true"; a later topic whose kind was never asked has none.
    selectTopic(2);
    // The list is now A, H, B, C, so a topic added after B goes to index 3; the Yes answer writes
    // "true".
    click(form->AddBtn);
    dialogs.yesNoAnswers = {true};
    click(form->TopicGUIDBtn);
    type("I");
    form->TopicGUID->setText("http://example.invalid/i");
    click(form->SaveBtn);
    EXPECT_NE(itemIn(feedPath(), 3).find("<guid isPermaLink=\"true\">"), std::string::npos)
        << itemIn(feedPath(), 3);
    // A third Add that never presses the GUID button writes isPermaLink with an empty value.
    selectTopic(0);
    click(form->AddBtn);
    type("J");
    form->TopicGUID->setText("j");
    click(form->SaveBtn);
    EXPECT_NE(itemIn(feedPath(), 1).find("<guid isPermaLink=\"\">j</guid>"), std::string::npos)
        << itemIn(feedPath(), 1);
}

// An error page has a length and a type as well: neither is taken for the enclosure's.
TEST_F(Form1TopicEditorTest, TheEnclosureProbeTakesOnlyAMediaFile) {
    using S = ScriptedServer;
    // Each response carries a type and length of its own, which must not replace the 9 and
    // audio/mpeg already stored.
    const struct {
        const char* what;
        QByteArray response;
        QString message;
    } cases[] = {
        {"a missing file",
         "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 335\r\n\r\n",
         "The enclosure's length and type were left as they were: the server answered 404 Not "
         "Found."},
        {"a page", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 335\r\n\r\n",
         "The enclosure's length and type were left as they were: \"text/html\" is not a media "
         "type."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server;
        // The server sends only the header and then holds the connection for ten seconds, so the
        // probe must decide from the header without waiting for the body to end.
        server.addScript({S::send(c.response), S::pause(10000)});
        startOnTopics("<item><title>P</title><enclosure url=\"http://e/x.mp3\" length=\"9\" "
                      "type=\"audio/mpeg\"/></item>");
        selectTopic(0);
        click(form->EditBtn);
        // Clearing the dialog list leaves only the probe's message to compare.
        dialogs.messages.clear();
        form->TopicEnclosure->setText(server.url("/gone.mp3"));
        click(form->TopicEnclosureBtn);
        EXPECT_EQ(dialogs.messages, QStringList{c.message});
        EXPECT_EQ(form->EnclosureLength->text(), QStringLiteral("9"));
        EXPECT_EQ(form->EnclosureType->text(), QStringLiteral("audio/mpeg"));
        form.reset();
    }
}

TEST_F(Form1TopicEditorTest, TheEditorIsUsedByKeyboardAlone) {
    startOnTopics(three);
    selectTopic(0);
    form->QListBox->setFocus();
    // A button's access key clicks it as the mouse would, once the press is shown.
    const auto alt = [](QWidget* target, Qt::Key key) {
        QTest::keyClick(target, key, Qt::AltModifier);
    };
    // Alt+A with the tree focused clicks Add.
    alt(form->QListBox, Qt::Key_A);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->InViewMode; }));
    ASSERT_EQ(QApplication::focusWidget(), form->QMemo);
    QTest::keyClicks(form->QMemo, QStringLiteral("Head"));
    // Tab moves on instead of typing a tab character, Shift+Tab comes back.
    QTest::keyClick(form->QMemo, Qt::Key_Tab);
    // Tab leaves the headline memo without adding a tab character, and Shift+Tab returns to it.
    EXPECT_NE(QApplication::focusWidget(), form->QMemo);
    EXPECT_EQ(form->QMemo->toPlainText(), QStringLiteral("Head"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->QMemo);
    enter(form->AMemo);
    QTest::keyClicks(form->AMemo, QStringLiteral("Body"));
    // Tab in the synopsis memo also moves the focus on, so the body keeps just its typed text.
    QTest::keyClick(form->AMemo, Qt::Key_Tab);
    EXPECT_EQ(form->AMemo->toPlainText(), QStringLiteral("Body"));
    // Escape gives the topic up.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape cancels the new topic: view mode returns and the file is unchanged.
    EXPECT_TRUE(form->InViewMode);
    EXPECT_EQ(fileHeadlines(feedPath()), (QStringList{"A", "B", "C"}));

    alt(form->QListBox, Qt::Key_A);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->InViewMode; }));
    QTest::keyClicks(form->QMemo, QStringLiteral("Kept"));
    // Alt+S saves, and "Kept" goes after the selected topic A.
    alt(form->QMemo, Qt::Key_S);
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->InViewMode; }));
    EXPECT_EQ(fileHeadlines(feedPath()), (QStringList{"A", "Kept", "B", "C"}));
}

TEST_F(Form1TopicEditorTest, MoveUpAndDownTakeABackupAndKeepTheTopicSelected) {
    startOnTopics(three);
    selectTopic(0);
    const QByteArray before = readFile(feedPath());
    form->QListBox->setFocus();
    // Alt+Down moves A down one place, writes the file with a backup of what was there before, and
    // keeps the selection on A.
    QTest::keyClick(form->QListBox, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(fileHeadlines(feedPath()), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(readFile(backupPath()), before);
    EXPECT_EQ(form->selectedNode(), form->channelNode()->child(1));
    QTest::keyClick(form->QListBox, Qt::Key_Down, Qt::AltModifier);
    // The third press, with A already last, changes nothing.
    QTest::keyClick(form->QListBox, Qt::Key_Down, Qt::AltModifier); // already last
    EXPECT_EQ(fileHeadlines(feedPath()), (QStringList{"B", "C", "A"}));
    // Alt+Up moves A back one place, and the selection follows it to index 1.
    QTest::keyClick(form->QListBox, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(fileHeadlines(feedPath()), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(form->selectedNode(), form->channelNode()->child(1));
}

// Probing a long episode costs one round trip: the body is never read, and a
// server that announces no length gives 0, the size of an unknown length.
TEST_F(Form1TopicEditorTest, TheEnclosureProbeReadsTheHeaderAndNotTheFile) {
    using S = ScriptedServer;
    // The first answer announces 500000000 bytes, waits 50 ms, then sends 1 MiB of body. The
    // second answer carries no Content-Length.
    ScriptedServer server;
    server.addScript({S::send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n"
                              "Content-Length: 500000000\r\n\r\n"),
                      S::pause(50), S::send(QByteArray(1024 * 1024, 'm')), S::pause(10000)});
    server.addScript(
        {S::send("HTTP/1.0 200 OK\r\nContent-Type: audio/ogg\r\n\r\n"), S::pause(10000)});
    startOnTopics(three);
    selectTopic(0);
    click(form->AddBtn);
    form->TopicEnclosure->setText(server.url("/long.mp3"));
    click(form->TopicEnclosureBtn);
    EXPECT_EQ(form->EnclosureLength->text(), QStringLiteral("500000000"));
    // RcvdCount stays 0 and the client is ready again, so the body bytes sent after the header
    // were never read.
    EXPECT_EQ(form->HttpEnclosure.RcvdCount(), 0);
    EXPECT_EQ(form->HttpEnclosure.State(), httpReady);

    form->TopicEnclosure->setText(server.url("/unknown.ogg"));
    click(form->TopicEnclosureBtn);
    EXPECT_EQ(form->EnclosureType->text(), QStringLiteral("audio/ogg"));
    // Without a length header, the length field shows "0".
    EXPECT_EQ(form->EnclosureLength->text(), QStringLiteral("0"));
}

// Podcast hosts serve their episodes over https: the probe verifies the
// server's certificate and reads the same header fields.
TEST_F(Form1TopicEditorTest, TheEnclosureProbeWorksOverHttps) {
    using S = ScriptedServer;
    // The test authority must load before the server can present a certificate signed by it. The
    // trust object makes the probe accept that authority for as long as it lives.
    ASSERT_TRUE(testsupport::testAuthority().ok()) << testsupport::testAuthority().error();
    const testsupport::TrustTestAuthority trust;
    // The certificate is issued for localhost, which matches the host in the URL the probe opens.
    const QSslConfiguration config = serverTls(QStringLiteral("localhost"));
    ScriptedServer server(&config);
    server.addScript({S::send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n"
                              "Content-Length: 7340032\r\n\r\n"),
                      S::pause(10000)});
    startOnTopics(three);
    selectTopic(0);
    click(form->AddBtn);
    form->TopicEnclosure->setText(
        QStringLiteral("https://localhost:%1/show/episode.mp3").arg(server.port()));
    click(form->TopicEnclosureBtn);
    EXPECT_EQ(form->EnclosureType->text(), QStringLiteral("audio/mpeg"));
    EXPECT_EQ(form->EnclosureLength->text(), QStringLiteral("7340032"));
    // One connection carrying a plain HTTP/1.0 GET for the path: the probe uses GET and stops
    // reading after the header.
    ASSERT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.requestLine(0), "GET /show/episode.mp3 HTTP/1.0");
}

// The type header's case is folded: Audio/MPEG becomes audio/mpeg.
TEST_F(Form1TopicEditorTest, TheEnclosureProbeFillsTypeAndLengthFromTheHeader) {
    using S = ScriptedServer;
    ScriptedServer server;
    server.addScript({S::send("HTTP/1.0 200 OK\r\nContent-Type: Audio/MPEG\r\n"
                              "Content-Length: 4\r\n\r\nabcd"),
                      S::close()});
    startOnTopics(three);
    selectTopic(0);
    click(form->AddBtn);
    // Leaving the field empty runs no probe.
    enter(form->TopicEnclosure);
    enter(form->TopicAuthor);
    // Moving the focus out of the empty enclosure field opens no connection and leaves the length
    // hidden.
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_TRUE(form->EnclosureLength->isHidden());

    enter(form->TopicEnclosure);
    type(server.url("/e.mp3"));
    // Leaving the filled field runs the probe on the URL typed.
    enter(form->TopicAuthor);
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(form->EnclosureType->text(), QStringLiteral("audio/mpeg"));
    EXPECT_EQ(form->EnclosureLength->text(), QStringLiteral("4"));
    EXPECT_FALSE(form->EnclosureLength->isHidden());
    enter(form->QMemo);
    type("H");
    click(form->SaveBtn);
    // The enclosure's attributes are written in the order length, type, url.
    EXPECT_NE(itemIn(feedPath(), 1)
                  .find("<enclosure length=\"4\" type=\"audio/mpeg\" url=\"" +
                        server.url("/e.mp3").toStdString() + "\"/>"),
              std::string::npos)
        << itemIn(feedPath(), 1);
    // Once saved and back in view mode, the length field is hidden again.
    EXPECT_TRUE(form->EnclosureLength->isHidden());
}

namespace {

// Feeds as other programs write them: fields in other orders, fields
// missing, other vocabularies, markup in CDATA or escaped, 8-bit and UTF-8.
struct RoundTripCase {
    // Used as the test-name suffix and by PrintTo.
    const char* name;
    QByteArray feed;
    QString headline; // of the first topic, as the tree shows it
    QString synopsis; // of the first topic, as the preview gets it
};

// Podcast has the description before the title, a media:title that must not become the headline,
// and UTF-8 text in CDATA. PublishingSystem has an escaped ampersand in the title and other
// vocabularies. Latin1EscapedMarkup is ISO-8859-1 with escaped markup, where "&amp;amp;" decodes
// once to "&amp;". PreBlockWithoutDate keeps line breaks and indentation inside pre and has no
// date. HeadlineOnly has no synopsis at all.
const RoundTripCase roundTripCases[] = {
    {"Podcast",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
     "xmlns:media=\"http://search.yahoo.com/mrss/\">\n<channel>\n"
     "<description>Talk</description><title>The Show</title><link>http://pod.test/</link>\n"
     "<itunes:author>Ann</itunes:author>\n"
     "<item>\n<guid isPermaLink=\"false\">ep-2</guid>\n"
     "<description><![CDATA[<p>Notes for <b>two</b> \xE2\x80\x94 caf\xC3\xA9</p>]]></description>\n"
     "<media:title>Not this</media:title>\n<title>Episode 2</title>\n"
     "<enclosure url=\"http://pod.test/2.mp3\" length=\"123456\" type=\"audio/mpeg\"/>\n"
     "<itunes:duration>31:00</itunes:duration>\n"
     "<pubDate>Tue, 05 Apr 2005 14:30:00 +0000</pubDate>\n</item>\n"
     "<item>\n<description>Only a synopsis</description>\n<guid>ep-1</guid>\n</item>\n"
     "</channel>\n</rss>\n",
     "Episode 2", QString::fromUtf8("<p>Notes for <b>two</b> \xE2\x80\x94 caf\xC3\xA9</p>")},
    {"PublishingSystem",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
     "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n<channel>\n"
     "<title>Blog</title><link>http://blog.test/</link><description>Posts</description>\n"
     "<item>\n<title>Hello &amp; welcome</title>\n<link>http://blog.test/hello</link>\n"
     "<comments>http://blog.test/hello#c</comments>\n"
     "<pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate>\n<dc:creator>Bo</dc:creator>\n"
     "<category><![CDATA[News]]></category>\n<category domain=\"tags\">First</category>\n"
     "<guid isPermaLink=\"false\">http://blog.test/?p=1</guid>\n"
     "<description><![CDATA[Short   summary]]></description>\n"
     "<content:encoded><![CDATA[<p>Long</p>]]></content:encoded>\n</item>\n"
     "<item>\n<title>Second</title>\n<link>http://blog.test/2</link>\n</item>\n"
     "</channel>\n</rss>\n",
     "Hello & welcome", "Short   summary"},
    {"Latin1EscapedMarkup",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<rss version=\"2.0\"><channel>"
     "<title>Caf\xE9</title><link>http://l1.test/</link><description>D</description>"
     "<item><link>http://l1.test/a</link>"
     "<description>&lt;p&gt;Cr\xE8me &amp;amp; br\xFBl\xE9"
     "e&lt;/p&gt;</description>"
     "<title>Cr\xE8me</title></item>"
     "<item><title>Sans date</title></item></channel></rss>\n",
     QString::fromUtf8("Cr\xC3\xA8me"),
     QString::fromUtf8("<p>Cr\xC3\xA8me &amp; br\xC3\xBBl\xC3\xA9"
                       "e</p>")},
    {"PreBlockWithoutDate",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
     "<title>Code</title><link>http://c.test/</link><description>D</description>"
     "<item><title>Snippet</title>"
     "<description><![CDATA[<pre>int main() {\n    return 0;\n}</pre>]]></description>"
     "</item></channel></rss>\n",
     "Snippet", "<pre>int main() {\n    return 0;\n}</pre>"},
    {"HeadlineOnly",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
     "<title>T</title><link>http://t.test/</link><description>D</description>"
     "<item><title>Just a headline \xF0\x9F\x99\x82</title></item></channel></rss>\n",
     QString::fromUtf8("Just a headline \xF0\x9F\x99\x82"), ""},
};

// Printing only the name makes gtest identify a failing case instead of dumping its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

// Every field of the feed as python3-feedparser reads it, one JSON text.
QByteArray readerView(const QString& path) {
    // Runs python3 with feedparser on the path given as argv[1]. The JSON keys are sorted, so two
    // equal readings give equal text.
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import feedparser, json, sys
d = feedparser.parse(sys.argv[1])
keys = ("title", "link", "summary", "published", "id", "author", "comments")
out = {"channel": {k: d.feed.get(k) for k in ("title", "link", "subtitle")}, "items": [
    dict({k: e.get(k) for k in keys},
         enclosures=[dict(x) for x in e.get("enclosures", [])],
         tags=[(t.get("term"), t.get("scheme")) for t in e.get("tags", [])],
         content=[c.get("value") for c in e.get("content", [])])
    for e in d.entries]}
sys.stdout.write(json.dumps(out, sort_keys=True))
)"),
                                                      path});
    // waitForFinished uses its default timeout. A failing exit prints the reader's stderr with the
    // failure.
    EXPECT_TRUE(reader.waitForFinished());
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    return reader.readAllStandardOutput();
}

// Each item of the file as the writer gives it on its own, line ends as LF.
std::vector<std::string> itemMarkups(const QString& path) {
    // Formatted output is off, so the writer adds no indentation of its own to each item taken
    // alone.
    auto model = std::make_unique<TXmlObjModel>();
    model->setFormattedOutput(false);
    EXPECT_TRUE(model->loadFromSource(path.toStdString()));
    std::vector<std::string> items;
    for (const TXmlNodePtr& item : itemsOf(model->document()).nodes()) {
        QString text = QString::fromStdU16String(xmlText(*item));
        // CRLF is replaced before a lone CR; the other order would turn each CRLF into two line
        // feeds.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        items.push_back(text.toStdString());
    }
    return items;
}

} // namespace

class Form1TopicEditorRoundTripTest : public EditingFormFixture,
                                      public ::testing::WithParamInterface<RoundTripCase> {};

// Opening a topic in the editor and saving it without changes must leave both feedparser's view of
// the whole feed and every item's markup as they were.
TEST_P(Form1TopicEditorRoundTripTest, EditAndSaveUnchangedKeepsEveryField) {
    const RoundTripCase& c = GetParam();
    startOn("news.xml", c.feed);
    showPage(form->TopicsPage);
    const QByteArray readerBefore = readerView(feedPath());
    const std::vector<std::string> itemsBefore = itemMarkups(feedPath());

    // The tree and the preview show the fields by their names.
    selectTopic(0);
    // QListBoxClick loads the selected topic into the preview before the tree and the memo are
    // checked.
    form->QListBoxClick();
    EXPECT_EQ(form->channelNode()->child(0)->text(0), c.headline);
    EXPECT_EQ(form->AMemo->toPlainText(), c.synopsis);

    click(form->EditBtn);
    ASSERT_FALSE(form->InViewMode);
    EXPECT_EQ(form->QMemo->toPlainText(), c.headline);
    click(form->SaveBtn);
    ASSERT_TRUE(form->InViewMode);

    EXPECT_EQ(readerView(feedPath()), readerBefore);
    EXPECT_EQ(itemMarkups(feedPath()), itemsBefore);
    EXPECT_EQ(form->channelNode()->child(0)->text(0), c.headline);
}

INSTANTIATE_TEST_SUITE_P(Feeds, Form1TopicEditorRoundTripTest, ::testing::ValuesIn(roundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Applies the edits one after another to the first item. expected carries each earlier change, so
// the link edit anchors on the revised headline, and the order of the table matters.
TEST_F(Form1TopicEditorTest, EditingOneFieldChangesOnlyItsElement) {
    startOn("news.xml", roundTripCases[0].feed);
    showPage(form->TopicsPage);
    const std::vector<std::string> before = itemMarkups(feedPath());
    const struct {
        const char* what;
        std::function<void(TForm1&)> edit;
        std::string from;
        std::string to;
    } edits[] = {
        {"headline", [](TForm1& f) { f.QMemo->setPlainText("Episode 2, revised"); },
         "<title>Episode 2</title>", "<title>Episode 2, revised</title>"},
        {"guid", [](TForm1& f) { f.TopicGUID->setText("ep-2b"); }, ">ep-2</guid>", ">ep-2b</guid>"},
        // A link entered goes after the headline, the field before it.
        {"link", [](TForm1& f) { f.TopicLink->setText("http://pod.test/2"); },
         "<title>Episode 2, revised</title>",
         "<title>Episode 2, revised</title><link>http://pod.test/2</link>"},
    };
    std::string expected = before[0];
    for (const auto& e : edits) {
        selectTopic(0);
        click(form->EditBtn);
        e.edit(*form);
        click(form->SaveBtn);
        // Only the first occurrence of from is replaced, and from must be present in the markup
        // expected so far.
        const std::size_t at = expected.find(e.from);
        ASSERT_NE(at, std::string::npos) << e.what;
        expected.replace(at, e.from.size(), e.to);
        const std::vector<std::string> after = itemMarkups(feedPath());
        EXPECT_EQ(after[0], expected) << e.what;
        // The second item must stay byte-identical after every edit to the first.
        EXPECT_EQ(after[1], before[1]) << e.what;
    }

    // A topic without a date gets one only when the date is set.
    startOn("news.xml", roundTripCases[3].feed);
    // This feed's only topic has no pubDate.
    showPage(form->TopicsPage);
    const std::string undated = itemMarkups(feedPath())[0];
    selectTopic(0);
    click(form->EditBtn);
    click(form->SaveBtn);
    // Saving without touching the date adds none.
    EXPECT_EQ(itemMarkups(feedPath())[0], undated);
    selectTopic(0);
    click(form->EditBtn);
    // Setting the time stamps the topic from the clocks' starting time.
    click(form->SetTopicTimeBtn);
    click(form->SaveBtn);
    std::string dated = undated;
    // 7 is the length of "</item>", so the pubDate is expected as the last child, just before the
    // closing tag.
    dated.insert(dated.size() - 7, "<pubDate>" + startStamp + "</pubDate>");
    EXPECT_EQ(itemMarkups(feedPath())[0], dated);
}
