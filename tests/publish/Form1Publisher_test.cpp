// The Publish page in the real window: the local and FTP targets, the prompts
// for what is missing, the list of FTP locations, and what Publish leaves in
// the settings, on the target and in LastPublishOutcome. FTP publications go
// to the FTP server from Debian on 127.0.0.1.
#include "form/EditingForm.h"
#include "publish/PublishTarget.h"
#include "support/FtpTestServer.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <filesystem>

namespace {

// Each test seeds the Publish settings, opens news.xml through startPublishing, clicks the real
// widgets, and then checks four things: what the dialogs object recorded (messages, prompts,
// folder requests, findings lists), the settings file, the files written, and
// form->LastPublishOutcome. startPublishing must come first in a test or loop pass, because it
// starts the form afresh on the feed. The dialogs object keeps its records across passes, so loops
// clear them by hand. The FTP tests add a server started in SetUp and clear the record of earlier
// publications, so each publication of the same feed is stored again.
const QString Publish = QStringLiteral("Publish");

QByteArray topic(const QByteArray& title) {
    return "<item><title>" + title + "</title><link>http://example.invalid/" + title +
           "</link></item>";
}

} // namespace

// Builds on EditingFormFixture with helpers that start the Publish page and read back settings,
// login visibility and the publish outcome.
class Form1PublisherTest : public EditingFormFixture {
protected:
    // Starts on news.xml with two topics and one without a headline, the
    // target chosen as location says ("LocalRadio" or "FTPRadio"), on the
    // Publish page.
    void startPublishing(const QString& location, const QString& localPath = {}) {
        // The Publish section is written before startOn so the form starts with that target. With
        // no localPath an empty LocalPath is stored, which counts as no directory known.
        TIniFile ini = settings();
        ini.writeString(Publish, QStringLiteral("Location"), location);
        ini.writeString(Publish, QStringLiteral("LocalPath"), localPath);
        // Three topics, the middle one blank, so a count of 2 afterwards shows the blank topic was
        // removed.
        startOn(QStringLiteral("news.xml"), feed("Feed", topic("one") + topic("") + topic("two")));
        showPage(form->PublishPage);
    }

    void fillFtp(const QString& location, const QString& user, const QString& password) {
        form->FTPComboBox->setEditText(location);
        form->UserIDField->setText(user);
        form->PasswordField->setText(password);
    }

    QString setting(const QString& section, const QString& key) const {
        return settings().readString(section, key, QStringLiteral("<none>"));
    }

    // loginShown and loginHidden are both needed: a mix of shown and hidden widgets fails both,
    // where a single negated helper would let it pass.
    bool loginShown() const {
        return !form->UserIDField->isHidden() && !form->PasswordField->isHidden() &&
               !form->UserIDLabel->isHidden() && !form->PasswordLabel->isHidden();
    }
    bool loginHidden() const {
        return form->UserIDField->isHidden() && form->PasswordField->isHidden() &&
               form->UserIDLabel->isHidden() && form->PasswordLabel->isHidden();
    }

    // Reads the file back through loaded(), so the count reflects what was saved to disk, not what
    // the form holds.
    int topicsIn(const QString& path) { return itemsOf(loaded(path)->document()).length(); }

    // A missing outcome fails the test here, but Incomplete is still returned so the caller's
    // comparison runs and reports too.
    TPublishResult result() const {
        EXPECT_TRUE(form->LastPublishOutcome.has_value());
        return form->LastPublishOutcome ? form->LastPublishOutcome->Result
                                        : TPublishResult::Incomplete;
    }
    QStringList outcomeLines() const {
        return form->LastPublishOutcome ? form->LastPublishOutcome->Lines : QStringList{"<none>"};
    }
};

TEST_F(Form1PublisherTest, LocalPublishingWritesTheFeedFileWithoutItsBlankTopics) {
    const QString dir = homePath(QStringLiteral("site"));
    QDir().mkpath(dir);
    // The directory is tried without and with a trailing slash; both must give dir + "/out.xml".
    // For example ".../site/" and "out.xml" must not become ".../site//out.xml".
    for (const QString& chosen : {dir, dir + u'/'}) {
        SCOPED_TRACE(chosen.toStdString());
        dialogs.messages.clear();
        startPublishing(QStringLiteral("LocalRadio"), chosen);
        // LocalLabel shows the stored LocalPath exactly as written, slash included, even though
        // the published path is normalised.
        EXPECT_EQ(form->LocalLabel->text(), chosen);
        form->FileNameField->setText(QStringLiteral("out.xml"));
        click(form->PublishBtn);

        const QString published = dir + QStringLiteral("/out.xml");
        // Publishing saves the feed without its blank topic first, so the published copy equals
        // the saved file byte for byte.
        EXPECT_EQ(topicsIn(feedPath()), 2);
        EXPECT_EQ(readFile(published), readFile(feedPath()));
        EXPECT_EQ(dialogs.messages,
                  QStringList{"Your Feed has been published to " + published + "."});
        EXPECT_EQ(result(), TPublishResult::Published);
        EXPECT_EQ(form->LastPublishOutcome->Destination, published);
        EXPECT_TRUE(form->isVisible());
        // Removing the file makes the second pass prove it wrote out.xml itself.
        QFile::remove(published);
    }
}

// Publish stores the Publish and per-feed settings before checking the target, so a stop for a
// missing directory still saves them. The per-feed section is keyed by feedPath().
TEST_F(Form1PublisherTest, PublishWritesTheSettingsWhateverFollows) {
    startPublishing(QStringLiteral("LocalRadio"));
    form->FTPComboBox->setEditText(QStringLiteral("ftp.example.com/feeds"));
    form->UserIDField->setText(QStringLiteral("me"));
    form->PasswordField->setText(QStringLiteral("pw"));
    form->FileNameField->setText(QStringLiteral("out.xml"));
    // LocalPath is stored from LocalLabel2, not from LocalLabel. LocalLabel stays empty here,
    // which is why Publish asks for a directory.
    form->LocalLabel2->setText(QStringLiteral("/nowhere/shown"));
    click(form->PublishBtn);
    EXPECT_EQ(dialogs.messages, QStringList{"Please select a Local Directory."});

    EXPECT_EQ(setting(Publish, "LocalPath"), "/nowhere/shown");
    EXPECT_EQ(setting(Publish, "FTPPath"), "ftp.example.com/feeds");
    EXPECT_EQ(setting(Publish, "FileName"), "out.xml");
    EXPECT_EQ(setting(feedPath(), "UserID"), "me");
    EXPECT_EQ(setting(feedPath(), "Password"), "pw");
    EXPECT_EQ(setting(feedPath(), "FileName"), "out.xml");

    // An empty name is kept for the feed, while "Publish" keeps the last one published.
    form->FileNameField->clear();
    click(form->PublishBtn);
    EXPECT_EQ(setting(feedPath(), "FileName"), "");
    EXPECT_EQ(setting(Publish, "FileName"), "out.xml");
}

TEST_F(Form1PublisherTest, MissingNameOrDirectoryStopsWithItsMessage) {
    const QString nameWithFolder =
        R"(The "Name of RSS File" must be a file name alone, without "/" or "..": the file )"
        "is published in the chosen place.";
    // Each case stops Publish before anything is written. "../escaped.xml" from site would land in
    // homePath, and "sub/out.xml" in homePath("sub"); the entry lists check that neither appeared.
    const struct {
        const char* name;
        QString fileName;
        QString localPath;
        QString message;
    } cases[] = {
        {"no file name", "", homePath(),
         R"(Please enter a file name in the "Name of RSS File" field.)"},
        {"no directory", "out.xml", "", "Please select a Local Directory."},
        {"a name that climbs out of the directory", "../escaped.xml", homePath("site"),
         nameWithFolder},
        {"a name with a folder", "sub/out.xml", homePath(), nameWithFolder},
    };
    // Both directories exist, so a name with a folder would succeed if it were followed; only the
    // name check can stop it.
    QDir().mkpath(homePath("site"));
    QDir().mkpath(homePath("sub"));
    for (const auto& c : cases) {
        for (const bool unattended : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (unattended ? ", unattended" : ""));
            dialogs.messages.clear();
            startPublishing(QStringLiteral("LocalRadio"), c.localPath);
            // Set after startPublishing, because each pass starts the form afresh.
            form->UnattendedRun = unattended;
            form->FileNameField->setText(c.fileName);
            click(form->PublishBtn);

            // Unattended runs show no dialog, yet the outcome lines carry the same message either
            // way.
            EXPECT_EQ(dialogs.messages, unattended ? QStringList{} : QStringList{c.message});
            EXPECT_EQ(result(), TPublishResult::Incomplete);
            EXPECT_EQ(outcomeLines(), QStringList{c.message});
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(topicsIn(feedPath()), 2) << "blank topics go first";
            EXPECT_EQ(QDir(homePath()).entryList({"out.xml", "escaped.xml"}), QStringList{});
            EXPECT_EQ(QDir(homePath("sub")).entryList({"out.xml"}), QStringList{});
        }
    }
}

TEST_F(Form1PublisherTest, AFailedLocalWriteIsReportedAndNeverClosesTheRun) {
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "interactive");
        dialogs.messages.clear();
        // The "gone" directory is never created, so creating out.xml fails and the outcome is
        // Failed rather than Incomplete.
        startPublishing(QStringLiteral("LocalRadio"), homePath(QStringLiteral("gone")));
        form->UnattendedRun = unattended;
        form->FileNameField->setText(QStringLiteral("out.xml"));
        click(form->PublishBtn);

        const QString message =
            QStringLiteral("Cannot create file ") + homePath(QStringLiteral("gone/out.xml")) + '.';
        EXPECT_EQ(dialogs.messages, unattended ? QStringList{} : QStringList{message});
        EXPECT_EQ(result(), TPublishResult::Failed);
        EXPECT_EQ(outcomeLines(), QStringList{message});
        // The window stays open after a failure, even unattended.
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(Form1PublisherTest, UnattendedLocalPublishingShowsNothingAndClosesTheWindow) {
    startPublishing(QStringLiteral("LocalRadio"), homePath());
    form->UnattendedRun = true;
    form->FileNameField->setText(QStringLiteral("out.xml"));
    // Called directly rather than through click().
    form->PublishBtnClick();
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // A successful unattended publish hides the window.
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(readFile(homePath(QStringLiteral("out.xml"))), readFile(feedPath()));
    EXPECT_TRUE(form->LastPublishOutcome->published());
}

TEST_F(Form1PublisherTest, PublishToLocalWithoutADirectoryOpensTheFolderDialogAtOnce) {
    // Starting on FTP shows the login fields, so the switch to Local must hide them.
    startPublishing(QStringLiteral("FTPRadio"));
    EXPECT_TRUE(loginShown());

    // No folder answer is queued, so the request made on switching is cancelled and the target
    // stays empty.
    click(form->LocalRadio); // the dialog is cancelled
    ASSERT_EQ(dialogs.folderRequests.size(), 1);
    const FolderDialogRequest& request = dialogs.folderRequests[0];
    EXPECT_EQ(request.title, "Select directory to save file to.");
    EXPECT_EQ(request.statusText, "Once directory is selected, click OK.");
    EXPECT_EQ(request.initialDirectory, form->ProgramDirectory);
    EXPECT_EQ(form->LocalLabel->text(), "");
    EXPECT_TRUE(loginHidden());
    // The location is stored on switching even though no directory was chosen, and LocalPath stays
    // empty.
    EXPECT_EQ(setting(Publish, "Location"), "LocalRadio");
    EXPECT_EQ(setting(Publish, "LocalPath"), "");

    // Chosen from the button, the directory becomes the target; the dialog
    // still starts at the program directory.
    dialogs.folderAnswers = {QStringLiteral("/srv/www")};
    // The second request also starts at ProgramDirectory rather than at a directory chosen
    // earlier.
    click(form->SelectLocalBtn);
    EXPECT_EQ(dialogs.folderRequests.size(), 2);
    EXPECT_EQ(dialogs.folderRequests[1].initialDirectory, form->ProgramDirectory);
    EXPECT_EQ(form->LocalLabel->text(), "/srv/www");
    EXPECT_EQ(form->LocalLabel2->text(), "/srv/www");
    EXPECT_EQ(setting(Publish, "LocalPath"), "/srv/www");

    // With a directory known, choosing Local asks for nothing.
    click(form->FTPRadio);
    dialogs.messages.clear();
    click(form->LocalRadio);
    EXPECT_EQ(dialogs.folderRequests.size(), 2);
    EXPECT_EQ(form->LocalLabel->text(), "/srv/www");
}

TEST_F(Form1PublisherTest, ADirectoryChosenWhilePublishingByFtpLeavesTheTargetAlone) {
    startPublishing(QStringLiteral("FTPRadio"));
    fillFtp(QStringLiteral("ftp.example.com/feeds"), QStringLiteral("me"), QStringLiteral("pw"));
    click(form->FTPRadio);
    dialogs.folderAnswers = {QStringLiteral("/srv/www")};
    click(form->SelectLocalBtn);
    // With FTP chosen, LocalLabel keeps showing the FTP location; only LocalLabel2 takes the
    // chosen directory.
    EXPECT_EQ(form->LocalLabel->text(), "ftp.example.com/feeds");
    EXPECT_EQ(form->LocalLabel2->text(), "/srv/www");
}

TEST_F(Form1PublisherTest, PublishToFtpAsksForWhatIsMissing) {
    const QString add = QStringLiteral("Please add an FTP Site.");
    const QString select = QStringLiteral("Please select an FTP Site.");
    const QString both = QStringLiteral("Enter your FTP User ID in the User ID field and Enter "
                                        "your FTP Password in the Password field");
    const QString user = QStringLiteral("Enter your FTP User ID in the User ID field");
    const QString end = QStringLiteral("Then:\nPress the Publish Button.");
    // messages lists the whole sequence shown after clicking FTPRadio. A missing location brings
    // the add prompt; a location added while the list has none leads to a second, select message.
    // dropsDown says whether the location list is left open.
    const struct {
        const char* name;
        QStringList sites;
        QString location, userId, password;
        std::optional<QString> added; // the answer to the add prompt, when one is expected
        QStringList messages;
        bool dropsDown;
    } cases[] = {
        {"everything filled in", {}, "host/feeds", "me", "pw", {}, {}, false},
        {"both login fields empty", {}, "host/feeds", "", "", {}, {both + '\n' + end}, false},
        {"no location known, login filled",
         {},
         "",
         "me",
         "pw",
         std::nullopt,
         {add + '\n' + end},
         false},
        {"no location known, login empty, one added",
         {},
         "",
         "",
         "",
         QString("host/new"),
         {add + "\nThen:\n" + both + '\n' + end, select + "\nThen:\n" + both + '\n' + end},
         true},
        {"none chosen, user ID empty",
         {"host/a", "host/b"},
         "",
         "",
         "pw",
         {},
         {select + "\nThen:\n" + user + '\n' + end},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        dialogs.prompts.clear();
        // Removing the list file makes each case see only its own sites.
        QFile::remove(homePath(QStringLiteral("ftpsites.txt")));
        if (!c.sites.isEmpty())
            writeFile(homePath(QStringLiteral("ftpsites.txt")), c.sites.join("\r\n").toUtf8());
        startPublishing(QStringLiteral("LocalRadio"), homePath());
        EXPECT_TRUE(loginHidden());
        fillFtp(c.location, c.userId, c.password);
        // The add prompt appears only when there is neither a stored list nor a typed location.
        const bool prompts = c.sites.isEmpty() && c.location.isEmpty();
        // With no answer queued the add prompt is cancelled, as in the third case.
        if (c.added)
            dialogs.promptAnswers = {c.added};

        click(form->FTPRadio);
        EXPECT_EQ(dialogs.messages, c.messages);
        EXPECT_EQ(dialogs.prompts, prompts ? QStringList{"FTP Location"} : QStringList{});
        EXPECT_EQ(form->FTPComboBox->view()->isVisible(), c.dropsDown);
        // Closing the list keeps an open popup from leaking into the next case.
        form->FTPComboBox->hidePopup();
        EXPECT_TRUE(loginShown());
        EXPECT_EQ(setting(Publish, "Location"), "FTPRadio");
        // The target shows the added location if one was given, else the typed text, which may be
        // empty.
        EXPECT_EQ(form->LocalLabel->text(), c.added.value_or(c.location));
    }
}

TEST_F(Form1PublisherTest, TheTargetButtonsDoNothingAwayFromThePublishPage) {
    startPublishing(QStringLiteral("LocalRadio"), homePath());
    showPage(form->ChannelPage);
    // The click handler takes the button as its sender. Away from the Publish page it shows
    // nothing, leaves the login hidden and stores no location.
    form->LocalRadioClick(form->FTPRadio);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    EXPECT_TRUE(loginHidden());
    EXPECT_EQ(setting(Publish, "Location"), "LocalRadio");
}

TEST_F(Form1PublisherTest, AddingALocationWritesTheWholeListWithCrLf) {
    // An LF list without a final newline still loads as two locations.
    writeFile(homePath(QStringLiteral("ftpsites.txt")), "host/a\nhost/b");
    startPublishing(QStringLiteral("FTPRadio"));
    ASSERT_EQ(form->FTPComboBox->count(), 2);

    // A cancelled prompt leaves the file byte for byte as it was, still with LF, and adds no
    // entry.
    click(form->AddFTPBtn); // cancelled
    EXPECT_EQ(dialogs.prompts, QStringList{"FTP Location"});
    EXPECT_EQ(dialogs.promptQuestions,
              QStringList{"Enter name of FTP server and upload directory."});
    ASSERT_EQ(dialogs.promptInitialTexts.size(), 1);
    EXPECT_TRUE(dialogs.promptInitialTexts[0].endsWith("/upload directory"));
    EXPECT_EQ(readFile(homePath(QStringLiteral("ftpsites.txt"))), "host/a\nhost/b");
    EXPECT_EQ(form->FTPComboBox->count(), 2);

    // Three answers are queued; each click consumes one, in order.
    dialogs.promptAnswers = {QStringLiteral("host/c"), QStringLiteral(""),
                             QStringLiteral("host/a")};
    click(form->AddFTPBtn);
    // The whole list is rewritten with CRLF after every entry, the last one included.
    EXPECT_EQ(readFile(homePath(QStringLiteral("ftpsites.txt"))), "host/a\r\nhost/b\r\nhost/c\r\n");
    EXPECT_EQ(form->FTPComboBox->currentText(), "host/c");
    EXPECT_EQ(form->LocalLabel->text(), "host/c");
    // Empty and repeated locations are kept as entered.
    click(form->AddFTPBtn);
    click(form->AddFTPBtn);
    EXPECT_EQ(readFile(homePath(QStringLiteral("ftpsites.txt"))),
              "host/a\r\nhost/b\r\nhost/c\r\n\r\nhost/a\r\n");
    EXPECT_EQ(form->FTPComboBox->count(), 5);

    // While publishing locally the target stays the directory.
    form->LocalRadio->setChecked(true);
    form->LocalLabel->setText(QStringLiteral("/srv/www"));
    dialogs.promptAnswers = {QStringLiteral("host/d")};
    click(form->AddFTPBtn);
    EXPECT_EQ(form->FTPComboBox->currentText(), "host/d");
    // The new location becomes the list's current entry, but while Local is chosen it does not
    // replace the directory as target.
    EXPECT_EQ(form->LocalLabel->text(), "/srv/www");
}

TEST_F(Form1PublisherTest, AListThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    startPublishing(QStringLiteral("FTPRadio"));
    // A directory in the way of the list file.
    QDir().mkpath(homePath(QStringLiteral("ftpsites.txt")));
    dialogs.promptAnswers = {QStringLiteral("host/c")};
    click(form->AddFTPBtn);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Cannot create file "));
    // When the write fails, the location is not added to the list either.
    EXPECT_EQ(form->FTPComboBox->count(), 0);
}

TEST_F(Form1PublisherTest, PickingALocationFromTheListMakesItTheTarget) {
    writeFile(homePath(QStringLiteral("ftpsites.txt")), "host/a\r\nhost/b\r\n");
    for (const bool ftp : {true, false}) {
        SCOPED_TRACE(ftp ? "FTP" : "local");
        // Row 1 is picked with a real mouse click in the popup. The popup opens and closes
        // asynchronously, hence the waits.
        startPublishing(ftp ? QStringLiteral("FTPRadio") : QStringLiteral("LocalRadio"),
                        QStringLiteral("/srv/www"));
        form->FTPComboBox->showPopup();
        QAbstractItemView* list = form->FTPComboBox->view();
        ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }));
        const QRect b = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, b.center());
        ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }));
        EXPECT_EQ(form->FTPComboBox->currentText(), "host/b");
        // Picking a location updates the target only when FTP is chosen.
        EXPECT_EQ(form->LocalLabel->text(), ftp ? "host/b" : "/srv/www");
    }
    // Text typed into the box is used by Publish, but is not shown as the target.
    form->FTPRadio->setChecked(true);
    form->LocalLabel->setText(QStringLiteral("host/b"));
    enter(form->FTPComboBox);
    selectAll();
    type(QStringLiteral("x/y"));
    EXPECT_EQ(form->FTPComboBox->currentText(), "x/y");
    EXPECT_EQ(form->LocalLabel->text(), "host/b");
}

class Form1PublisherFtpTest : public Form1PublisherTest {
protected:
    testsupport::FtpTestServer server;

    void SetUp() override {
        Form1PublisherTest::SetUp();
        // If the server cannot start, the test stops before anything tries to connect.
        ASSERT_TRUE(server.start());
        // The feeds directory must exist, so the only failure in these tests is the one each case
        // sets up.
        std::filesystem::create_directories(server.root() / "feeds");
    }

    QString host() const { return QString::fromStdString(server.host()); }

    // Each case publishes the same feed to the same target: the target is
    // made to forget it, or the next publication would store nothing.
    void forgetPublication() {
        // The key is the percent-encoded destination, so with host h it is h%2Ffeeds%2Fnews.xml in
        // the Published section. An empty value clears the earlier publication.
        settings().writeString(QStringLiteral("Published"),
                               QUrl::toPercentEncoding(host() + "/feeds/news.xml"), QString());
    }

    void publishTo(const QString& location, const QString& password) {
        startPublishing(QStringLiteral("FTPRadio"));
        // The user always comes from the server; only the password varies, so the tests can have
        // the login refused or leave it empty.
        fillFtp(location, QString::fromStdString(server.user), password);
        form->FileNameField->setText(QStringLiteral("news.xml"));
        click(form->PublishBtn);
    }
};

TEST_F(Form1PublisherFtpTest, TheFeedFileGoesToTheLocationsDirectory) {
    // Both spellings of the location must reach feeds/news.xml, not a doubled slash or the login
    // directory.
    for (const QString& location : {host() + "/feeds", host() + "/feeds/"}) {
        SCOPED_TRACE(location.toStdString());
        dialogs.messages.clear();
        std::filesystem::remove(server.root() / "feeds/news.xml");
        // Removing the file and forgetting the publication make each pass store the feed again.
        forgetPublication();
        publishTo(location, QString::fromStdString(server.password));
        EXPECT_EQ(dialogs.messages,
                  QStringList{"Your Feed has been published to " + host() + "/feeds/news.xml."});
        EXPECT_EQ(topicsIn(feedPath()), 2);
        EXPECT_EQ(QByteArray::fromStdString(server.read("feeds/news.xml")), readFile(feedPath()));
        EXPECT_EQ(result(), TPublishResult::Published);
        EXPECT_EQ(form->LastPublishOutcome->Destination, host() + "/feeds/news.xml");
        // The outcome line omits the destination that the dialog message includes; the destination
        // is held in Destination instead.
        EXPECT_EQ(outcomeLines(), QStringList{"Your Feed has been published."});
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(Form1PublisherFtpTest, AWrongPasswordLeavesThePublishedFeedAsItWas) {
    // The earlier content must survive a refused login unchanged.
    server.write("feeds/news.xml", "the feed as published before");
    publishTo(host() + "/feeds", QStringLiteral("wrong"));
    const QString detail = "Login to " + host() + " refused";
    EXPECT_EQ(dialogs.messages,
              QStringList{"Unable to publish Feed.  Check FTP settings.\n" + detail});
    EXPECT_EQ(server.read("feeds/news.xml"), "the feed as published before");
    EXPECT_EQ(result(), TPublishResult::Failed);
    // The dialog joins the headline and the detail with a newline, while the outcome keeps them as
    // two lines.
    EXPECT_EQ(outcomeLines(),
              (QStringList{"Unable to publish Feed.  Check FTP settings.", detail}));
}

// Stored in the login directory, the feed would reach no reader while the
// publisher said it was published.
TEST_F(Form1PublisherFtpTest, AMissingDirectoryIsAFailureAndStoresNothing) {
    // A file in the login directory shows that nothing was written there in place of the missing
    // directory.
    server.write("news.xml", "not the feed");
    publishTo(host() + "/nowhere", QString::fromStdString(server.password));
    const QString detail = "Directory nowhere not found on " + host();
    EXPECT_EQ(dialogs.messages,
              QStringList{"Unable to publish Feed.  Check FTP settings.\n" + detail});
    EXPECT_EQ(server.read("news.xml"), "not the feed");
    // The missing directory is not created either.
    EXPECT_FALSE(std::filesystem::exists(server.root() / "nowhere"));
    EXPECT_EQ(result(), TPublishResult::Failed);
    EXPECT_EQ(outcomeLines(),
              (QStringList{"Unable to publish Feed.  Check FTP settings.", detail}));
}

// A scheme typed wrong is never taken for plain FTP to a server of that name.
TEST_F(Form1PublisherFtpTest, AMistypedSchemeIsRefusedBeforeAnyConnection) {
    // Each address is malformed near its scheme separator. The detail quotes the address with
    // "/news.xml" appended.
    for (const QString& location : {"ftpes://" + host() + "/feeds", "sftp:/" + host() + "/feeds",
                                    "sftp//" + host() + "/feeds"}) {
        SCOPED_TRACE(location.toStdString());
        dialogs.messages.clear();
        publishTo(location, QString::fromStdString(server.password));
        const QString detail = "Unknown publishing address " + location +
                               "/news.xml: write it as server/directory, "
                               "ftps://server/directory or sftp://server/directory";
        EXPECT_EQ(dialogs.messages,
                  QStringList{"Unable to publish Feed.  Check FTP settings.\n" + detail});
        EXPECT_EQ(result(), TPublishResult::Failed);
        // Nothing reached feeds, and the root still holds only feeds.
        EXPECT_EQ(server.names("feeds"), std::vector<std::string>{});
        EXPECT_EQ(server.names(""), std::vector<std::string>{"feeds"});
    }
}

TEST_F(Form1PublisherFtpTest, IncompleteDetailsPromptInsteadOfPublishing) {
    // User ID filled and password empty, so only the password part of the prompt appears and
    // nothing is sent.
    publishTo(host() + "/feeds", QString());
    EXPECT_EQ(dialogs.messages, QStringList{"Enter your FTP Password in the Password field\n"
                                            "Then:\nPress the Publish Button."});
    EXPECT_EQ(server.names("feeds"), std::vector<std::string>{});
    EXPECT_EQ(result(), TPublishResult::Incomplete);
}

TEST_F(Form1PublisherFtpTest, AnUnattendedRunShowsNothingAndClosesAfterTrying) {
    const struct {
        const char* name;
        QString password;
        TPublishResult result;
        bool closes;
    } cases[] = {
        {"published", QString::fromStdString(server.password), TPublishResult::Published, true},
        {"refused", "wrong", TPublishResult::Failed, true},
        {"no password", "", TPublishResult::Incomplete, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgetting the publication makes the first case store the feed rather than skip it.
        forgetPublication();
        startPublishing(QStringLiteral("FTPRadio"));
        form->UnattendedRun = true;
        fillFtp(host() + "/feeds", QString::fromStdString(server.user), c.password);
        form->FileNameField->setText(QStringLiteral("news.xml"));
        form->PublishBtnClick();
        // The messages are joined so an unexpected dialog is shown in the failure output.
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u'|').toStdString();
        EXPECT_TRUE(dialogs.prompts.isEmpty());
        EXPECT_FALSE(form->FTPComboBox->view()->isVisible());
        EXPECT_EQ(result(), c.result);
        EXPECT_FALSE(outcomeLines().isEmpty());
        EXPECT_EQ(form->isVisible(), !c.closes);
    }
}

// A feed with an error goes out only when the user says so; warnings alone
// (these topics have no guid) never ask.
TEST_F(Form1PublisherTest, ErrorsOfTheFeedCheckAskBeforePublishing) {
    const QString dir = homePath(QStringLiteral("site"));
    QDir().mkpath(dir);
    const QString published = dir + QStringLiteral("/out.xml");
    const struct {
        const char* name;
        QByteArray items;
        // answers feeds the Yes/No question; questions is how many findings lists are shown.
        // Saying No stops the publish with Failed and no file written.
        std::deque<bool> answers;
        int questions;
        bool publishes;
    } cases[] = {
        {"an error, then No", topic("one") + "<item><title>Dated</title><pubDate>7/12/2026"
                              "</pubDate></item>", {false}, 1, false},
        {"an error, then Yes", topic("one") + "<item><title>Dated</title><pubDate>7/12/2026"
                               "</pubDate></item>", {true}, 1, true},
        {"warnings only", topic("one") + topic("two"), {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(published);
        TIniFile ini = settings();
        ini.writeString(Publish, QStringLiteral("Location"), QStringLiteral("LocalRadio"));
        ini.writeString(Publish, QStringLiteral("LocalPath"), dir);
        startOn(QStringLiteral("news.xml"), feed("Feed", c.items));
        showPage(form->PublishPage);
        form->FileNameField->setText(QStringLiteral("out.xml"));
        dialogs.yesNoAnswers = c.answers;
        // findingLists is never cleared between cases, so each case counts only what it added.
        const qsizetype listsBefore = dialogs.findingLists.size();
        click(form->PublishBtn);

        EXPECT_EQ(dialogs.findingLists.size() - listsBefore, c.questions);
        // An empty queue shows every queued answer was used, and no unexpected question was
        // answered.
        EXPECT_TRUE(dialogs.yesNoAnswers.empty());
        EXPECT_EQ(QFile::exists(published), c.publishes);
        EXPECT_EQ(result(), c.publishes ? TPublishResult::Published : TPublishResult::Failed);
        if (c.publishes) {
            EXPECT_EQ(readFile(published), readFile(feedPath()));
        }
    }
}

TEST_F(Form1PublisherTest, TheDeleteKeyInTheListRemovesALocation) {
    writeFile(homePath(QStringLiteral("ftpsites.txt")), "host/a\nhost/b\nhost/c");
    startPublishing(QStringLiteral("FTPRadio"));
    // Choosing row 1 and then deleting it tests the case where the current location is the one
    // removed.
    form->FTPComboBox->setCurrentIndex(1);
    form->FTPComboBox->showPopup();
    QAbstractItemView* list = form->FTPComboBox->view();
    list->setCurrentIndex(list->model()->index(1, 0));
    // Delete on the popup's current row removes that location from both the list file and the box.
    QTest::keyClick(list, Qt::Key_Delete);
    form->FTPComboBox->hidePopup();
    // Read back through readFtpSites, the file holds only the two remaining locations.
    EXPECT_EQ(readFtpSites(homePath()), (QStringList{"host/a", "host/c"}));
    EXPECT_EQ(form->FTPComboBox->count(), 2);
    // The location that was chosen is gone: none is chosen now.
    EXPECT_EQ(form->FTPComboBox->currentText(), QString());
    // With no location chosen, the FTP target label becomes empty as well.
    EXPECT_EQ(form->LocalLabel->text(), QString());
}
