// The Publication menu: New, Open, Save As and Exit switch the window from one
// feed file to another, with scripted file dialogs.
#include "app/SettingsKeys.h"
#include "form/FormFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace {

// Builds one RSS item with a fixed link, so a test varies only the headline and the synopsis that
// the topic list and the memo show; a call without a synopsis gets "About".
QByteArray topic(const QByteArray& headline, const QByteArray& synopsis = "About") {
    return "<item><title>" + headline + "</title><link>http://a/</link><description>" + synopsis +
           "</description></item>";
}

} // namespace

class Form1PublicationCommandsTest : public FormFixture {
protected:
    // Full path of the feed that the start-up opens; expectNewsStillOpen compares the window and
    // the file against it.
    QString newsPath;
    QByteArray newsBytes; // the open feed's file as the start-up left it

    // The TTL of 60, the skip day and skip hour 5 give scheduleCleared something to clear. The
    // login, publication name and capture keys sit in a settings section named by the feed's own
    // path, so each test can see whether a command kept or replaced them. The bytes are read only
    // after start() so that later checks compare with the file as it stood once the window was up.
    void SetUp() override {
        FormFixture::SetUp();
        newsPath = homePath(QStringLiteral("news.xml"));
        writeFile(newsPath, feed("News", topic("Local", "Here"),
                                 "<ttl>60</ttl><skipDays><day>Monday</day></skipDays>"
                                 "<skipHours><hour>5</hour></skipHours>"));
        TIniFile ini = settings();
        ini.writeString(SettingsKeys::PublicationSection, SettingsKeys::FilePath, newsPath);
        ini.writeString(newsPath, SettingsKeys::UserID, "ann");
        ini.writeString(newsPath, SettingsKeys::Password, "secret");
        ini.writeString(newsPath, SettingsKeys::FileName, "published.xml");
        ini.writeString(newsPath, SettingsKeys::Capture, "http://capture.test/news");
        ini.writeBool(newsPath, SettingsKeys::AdvancedCapture, true);
        ini.writeString(newsPath, SettingsKeys::HeadlineTag, "headline");
        ini.writeString(newsPath, SettingsKeys::SynopsisTag, "synopsis");
        start();
        newsBytes = readFile(newsPath);
    }

    // Chooses the menu command, answering its file dialog with path (none: cancelled).
    void choose(QAction* command, const std::optional<QString>& path) {
        // The answer is queued before trigger() because the command's file dialog takes it from
        // the scripted dialogs while trigger() runs; std::nullopt stands for pressing Cancel.
        dialogs.fileAnswers.push_back(path);
        command->trigger();
    }

    // True only when no hour or day item is checked or partly checked and the TTL spin box is
    // zero.
    bool scheduleCleared() const {
        for (QListWidget* list : {form->DaysCheckListBox, form->HoursCheckListBox})
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->checkState() != Qt::Unchecked)
                    return false;
        return form->TTLSpin->value() == 0;
    }

    // The base and backup paths come from the chosen path with its last four characters cut:
    // /h/copy.xml gives the base /h/copy and the backup /h/copy.bak. The stored path check shows
    // that the choice also reached the settings file.
    void expectFeedFile(const QString& path) const {
        EXPECT_EQ(form->FeedFilePath, path);
        EXPECT_EQ(form->BasePath, path.chopped(4));
        EXPECT_EQ(form->BackupFilePath, path.chopped(4) + ".bak");
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillo - ") + path);
        EXPECT_EQ(storedFeedPath(), path);
    }

    // Holds after any command that had to leave the start-up feed in place: the same paths, the
    // one topic, the file bytes unchanged and the login from its settings section.
    void expectNewsStillOpen() const {
        expectFeedFile(newsPath);
        EXPECT_EQ(headlines(), QStringList{"Local"});
        EXPECT_EQ(readFile(newsPath), newsBytes);
        EXPECT_EQ(form->UserIDField->text(), "ann");
    }

    // Checks one recorded dialog request. The directory is compared through QDir, so a trailing
    // separator or another spelling of the same folder still matches.
    void expectDialog(int index, const QString& title, const QString& filter,
                      const QString& fileName, const QString& suffix) const {
        // An ASSERT inside a void helper returns from the helper, so a missing request skips the
        // field checks instead of reading past the end of the list.
        ASSERT_GT(dialogs.fileRequests.size(), index);
        const FileDialogRequest& r = dialogs.fileRequests.at(index);
        EXPECT_EQ(r.title, title);
        EXPECT_EQ(r.filter, filter);
        EXPECT_EQ(QDir(r.directory), QDir(home.path()));
        EXPECT_EQ(r.fileName, fileName);
        EXPECT_EQ(r.defaultSuffix, suffix);
    }
};

TEST_F(Form1PublicationCommandsTest, NewStartsATemplateFeedUnderANewOrAnExistingName) {
    // Hour 5 is checked after the start-up, which shows the schedule starts out filled, so
    // scheduleCleared below proves that New cleared it.
    ASSERT_TRUE(form->HoursCheckListBox->item(5)->checkState() == Qt::Checked);
    const QString existing = homePath("old.xml");
    writeFile(existing, feed("Old", topic("Old topic")));
    QByteArray templateBytes;
    // Runs New twice, once under a name with no file and once over an existing feed, each time
    // starting from the feed the previous pass left open.
    for (const QString& path : {homePath("fresh.xml"), existing}) {
        SCOPED_TRACE(path.toStdString());
        const QString previous = form->FeedFilePath;
        const QByteArray previousBytes = readFile(previous);
        // Set before each New so that the later check that it ends unchecked means something on
        // both passes.
        form->Advanced->setChecked(true);
        choose(form->MPNew, path);

        // The last request is the one this pass made; its suggested file name is that of the feed
        // open before it, not the one being chosen.
        expectDialog(dialogs.fileRequests.size() - 1, "Enter New Publication Name",
                     "RSS Files (*.xml)", QFileInfo(previous).fileName(), "xml");
        expectFeedFile(path);
        EXPECT_EQ(form->channelNode()->text(0), "Channel Title");
        EXPECT_EQ(headlines(), QStringList{QString()});
        EXPECT_EQ(form->selectedNode(), form->channelNode()->child(0));
        const QByteArray written = readFile(path);
        EXPECT_TRUE(written.contains("<title>Channel Title</title>")) << written.toStdString();
        EXPECT_FALSE(written.contains("pubDate")) << written.toStdString();
        EXPECT_FALSE(written.contains("lastBuildDate")) << written.toStdString();
        // The first pass records the template and the second must write the same bytes; the
        // missing publication and build dates keep those bytes the same from one run to the next.
        if (templateBytes.isEmpty())
            templateBytes = written;
        EXPECT_EQ(written, templateBytes);
        // New writes only the chosen file, never the one it leaves.
        EXPECT_EQ(readFile(previous), previousBytes);
        EXPECT_FALSE(form->Advanced->isChecked());
        EXPECT_EQ(form->CaptureSiteEdit->text(), "");
        EXPECT_EQ(form->FileNameField->text(), QFileInfo(path).fileName());
        // The login of the previous feed stays, for its next publication.
        EXPECT_EQ(form->UserIDField->text(), "ann");
        EXPECT_EQ(form->PasswordField->text(), "secret");
        // "none" comes back only when the new path's section has no UserID key, so the login kept
        // on screen was not saved for the new feed.
        EXPECT_EQ(settings().readString(path, SettingsKeys::UserID, "none"), "none");
        EXPECT_TRUE(scheduleCleared());
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

TEST_F(Form1PublicationCommandsTest, ACancelledDialogChangesNothing) {
    // Snapshots of the settings file and of the directory listing let the loop prove that a
    // cancelled dialog writes and creates nothing.
    const QByteArray ini = readFile(homePath("quillo.ini"));
    const QStringList files = QDir(home.path()).entryList(QDir::Files);
    for (QAction* command : {form->MPNew, form->MPOpen, form->MPSave}) {
        SCOPED_TRACE(command->text().toStdString());
        choose(command, std::nullopt);
        expectNewsStillOpen();
        EXPECT_EQ(readFile(homePath("quillo.ini")), ini);
        EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), files);
        EXPECT_TRUE(form->Advanced->isChecked());
    }
    // One request per command shows that each asked once and stopped at the cancelled answer.
    EXPECT_EQ(dialogs.fileRequests.size(), 3);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

TEST_F(Form1PublicationCommandsTest, OpenShowsTheChosenFeedWithItsSettings) {
    const QString other = homePath("other.xml");
    const QByteArray otherBytes = feed("Other", topic("First", "One") + topic("Second", "Two"));
    writeFile(other, otherBytes);
    // The settings for other.xml have no password and turn advanced capture off, so the checks
    // below show that Open replaces the previous feed's values rather than merging with them.
    TIniFile ini = settings();
    ini.writeString(other, SettingsKeys::UserID, "bob");
    ini.writeString(other, SettingsKeys::Capture, "http://capture.test/other");
    ini.writeBool(other, SettingsKeys::AdvancedCapture, false);
    ini.writeString(other, SettingsKeys::HeadlineTag, "other-headline");

    choose(form->MPOpen, other);

    expectDialog(0, "Select Publication", "RSS (*.xml)", QString(), QString());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    expectFeedFile(other);
    EXPECT_EQ(headlines(), (QStringList{"First", "Second"}));
    // Open selects the first topic and shows its synopsis in the memo; CurrentTopicIndex counts
    // from zero.
    EXPECT_EQ(form->selectedNode(), form->channelNode()->child(0));
    EXPECT_EQ(form->AMemo->toPlainText(), "One");
    EXPECT_EQ(form->CurrentTopicIndex, 0);
    EXPECT_EQ(form->UserIDField->text(), "bob");
    EXPECT_EQ(form->PasswordField->text(), "");
    EXPECT_EQ(form->FileNameField->text(), "other.xml");
    EXPECT_EQ(form->CaptureSiteEdit->text(), "http://capture.test/other");
    EXPECT_FALSE(form->Advanced->isChecked());
    // The class names come from the start-up alone.
    EXPECT_EQ(form->HeadlineClassName, "headline");
    EXPECT_TRUE(scheduleCleared());
    // Open writes nothing.
    EXPECT_EQ(readFile(other), otherBytes);
    EXPECT_EQ(readFile(newsPath), newsBytes);

    // A new start with no argument reopens other.xml, which shows that Open stored it as the
    // publication to start with.
    form.reset();
    start();
    EXPECT_EQ(form->FeedFilePath, other);
}

// Only the check's message is shown; the open feed, its file, the settings
// and the window stay as they were, also when the check tried a backup.
TEST_F(Form1PublicationCommandsTest, OpenOfAFileThatFailsTheCheckKeepsTheOpenFeed) {
    // Feed bytes unlike news.xml's, so if they were ever written into news.xml the newsBytes check
    // in expectNewsStillOpen would catch it.
    const QByteArray newsBackup = feed("News backup", topic("Backed up"));
    const struct {
        const char* what;
        QString chosen;
        QByteArray bytes;
        QString backup; // written with backupBytes beside the chosen file
        QByteArray backupBytes;
    } cases[] = {
        {"a feed without items, with a failing backup", homePath("bad.xml"), feed("Bad", {}),
         homePath("bad.bak"), "<html>not a feed either</html>"},
        // news.rss's backup goes to news.xml, the open feed's file.
        {"a file whose backup belongs to the open feed", homePath("news.rss"),
         "<html>no feed</html>", homePath("news.bak"), newsBackup},
    };
    // Each case writes its own files and clears earlier messages, so the single expected message
    // belongs to this Open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.chosen, c.bytes);
        writeFile(c.backup, c.backupBytes);
        dialogs.messages.clear();
        const QByteArray ini = readFile(homePath("quillo.ini"));

        choose(form->MPOpen, c.chosen);

        EXPECT_EQ(dialogs.messages,
                  QStringList{"Selected Publication file is not properly formatted."});
        expectNewsStillOpen();
        EXPECT_EQ(readFile(homePath("quillo.ini")), ini);
        // The backup file stays byte for byte as written, even when the check read it.
        EXPECT_EQ(readFile(c.backup), c.backupBytes);
        EXPECT_TRUE(form->Advanced->isChecked());
        // Hour 5 still checked shows that the refused Open did not clear the open feed's schedule.
        EXPECT_EQ(form->HoursCheckListBox->item(5)->checkState(), Qt::Checked);
    }
}

TEST_F(Form1PublicationCommandsTest, OpenOfAFeedThatDoesNotLoadCleanlyKeepsACopyFirst) {
    const QString broken = homePath("broken.xml");
    // The closing title tag is misspelt, so the reader stops partway through the item, yet Open
    // still goes ahead and switches to the file.
    const QByteArray bytes =
        feed("Broken", "<item><title>A</titel><description>x</description></item>");
    writeFile(broken, bytes);
    choose(form->MPOpen, broken);

    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.front().startsWith("The feed file could not be read completely ("))
        << dialogs.messages.front().toStdString();
    // The copy's name is the base path plus ".damaged.xml", and the original file stays unchanged
    // beside it.
    EXPECT_EQ(readFile(homePath("broken.damaged.xml")), bytes);
    EXPECT_EQ(readFile(broken), bytes);
    expectFeedFile(broken);
}

TEST_F(Form1PublicationCommandsTest, SaveAsContinuesWithTheNewFileAndLeavesTheOldOne) {
    const QString copy = homePath("copy.xml");
    // Save As suggests the open file's name and writes the current tree to the new file.
    choose(form->MPSave, copy);

    expectDialog(0, "Enter New Publication Name", "RSS Files (*.xml)", "news.xml", "xml");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    expectFeedFile(copy);
    EXPECT_EQ(readFile(copy), newsBytes);
    EXPECT_EQ(readFile(newsPath), newsBytes);
    // A name never used has no login and no publication name yet.
    EXPECT_EQ(form->UserIDField->text(), "");
    EXPECT_EQ(form->PasswordField->text(), "");
    EXPECT_EQ(form->FileNameField->text(), "copy.xml");
    // The tree and the capture settings stay.
    EXPECT_EQ(headlines(), QStringList{"Local"});
    EXPECT_EQ(form->CaptureSiteEdit->text(), "http://capture.test/news");
    EXPECT_TRUE(form->Advanced->isChecked());
    // The TTL of 60 from news.xml survives Save As, unlike New, which resets it to zero.
    EXPECT_EQ(form->TTLSpin->value(), 60);

    // Adds and saves a topic to show that later saves go to the new file and keep their backup
    // beside it.
    form->AddBtnClick();
    form->QMemo->setPlainText("Added later");
    form->SaveBtnClick();
    EXPECT_TRUE(readFile(copy).contains("Added later"));
    // copy.bak holds what copy.xml contained before this save, which was news.xml's content;
    // news.xml stays as it was and no news.bak is made.
    EXPECT_EQ(readFile(homePath("copy.bak")), newsBytes);
    EXPECT_EQ(readFile(newsPath), newsBytes);
    EXPECT_FALSE(QFile::exists(homePath("news.bak")));
}

TEST_F(Form1PublicationCommandsTest, SaveAsUnderANameWithSettingsLoadsThem) {
    const QString known = homePath("known.xml");
    // known.xml has settings but no file on disk; Save As creates the file.
    TIniFile ini = settings();
    ini.writeString(known, SettingsKeys::UserID, "carol");
    ini.writeString(known, SettingsKeys::FileName, "known-feed.xml");
    ini.writeString(known, SettingsKeys::Capture, "http://capture.test/known");
    choose(form->MPSave, known);

    EXPECT_EQ(form->UserIDField->text(), "carol");
    EXPECT_EQ(form->FileNameField->text(), "known-feed.xml");
    // The capture site stays the one from news.xml even though known.xml has its own, while the
    // login and the publication name come from known.xml's section.
    EXPECT_EQ(form->CaptureSiteEdit->text(), "http://capture.test/news");
}

// The new file is written before anything switches to it.
TEST_F(Form1PublicationCommandsTest, SaveAsUnderANameThatCannotBeWrittenStaysOnTheOldFile) {
    const QString blocked = homePath("blocked.xml");
    // A directory holding the target name makes writing the file fail.
    ASSERT_TRUE(QDir(home.path()).mkdir("blocked.xml"));
    choose(form->MPSave, blocked);

    // One message reports the failed write, and the publication name field keeps the open feed's
    // value.
    EXPECT_EQ(dialogs.messages.size(), 1);
    expectNewsStillOpen();
    EXPECT_EQ(form->FileNameField->text(), "published.xml");
}

TEST_F(Form1PublicationCommandsTest, SwitchingFeedsWhileEditingAsksFirst) {
    form->AddBtnClick();
    form->QMemo->setPlainText(QStringLiteral("Half done"));
    // Cancel: nothing is asked for next and the topic stays open.
    dialogs.yesNoCancelAnswers = {Dialogs::Answer::Cancel, Dialogs::Answer::Cancel};
    // Exit and New each show the save question once and stop at the Cancel queued for them.
    form->MPExit->trigger();
    form->MPNew->trigger();
    EXPECT_TRUE(form->isVisible());
    // InViewMode false means the topic editor is still open.
    EXPECT_FALSE(form->InViewMode);
    EXPECT_EQ(dialogs.messages, (QStringList{"Save the topic?", "Save the topic?"}));
    // Neither command got as far as its file dialog.
    EXPECT_TRUE(dialogs.fileRequests.isEmpty());

    // No: the topic is dropped before the other feed is opened, so Save
    // cannot write it there.
    const QString before = form->FeedFilePath;
    // No answers the question, then the queued path answers New's file dialog.
    dialogs.yesNoCancelAnswers = {Dialogs::Answer::No};
    dialogs.fileAnswers = {homePath("other.xml")};
    form->MPNew->trigger();
    // Back in view mode, with the half-written text in neither the old file nor the new one.
    EXPECT_TRUE(form->InViewMode);
    EXPECT_EQ(form->FeedFilePath, homePath("other.xml"));
    EXPECT_FALSE(readFile(before).contains("Half done"));
    EXPECT_FALSE(readFile(homePath("other.xml")).contains("Half done"));

    // With nothing being edited, Exit asks nothing and hides the window.
    form->MPExit->trigger();
    EXPECT_FALSE(form->isVisible());
}
