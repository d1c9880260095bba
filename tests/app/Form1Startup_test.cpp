// The start-up sequence over a temporary program directory: settings, the feed
// argument, the template, and a feed file that does not load cleanly.
#include "form/FormFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QWindow>

namespace {

// CDATA sections around the title and the synopsis show that the reader takes their text as it is.
const QByteArray oneTopic = "<item><title><![CDATA[First]]></title><link>http://a/</link>"
                            "<description><![CDATA[Synopsis one]]></description></item>";

} // namespace

// Has no state of its own: each test prepares files and settings before calling start(), and a
// looping test resets the form before starting again.
class Form1StartupTest : public FormFixture {};

TEST_F(Form1StartupTest, FreshProgramDirectoryShowsTheTemplateOnFeedInfo) {
    // With no settings file and no feed argument, the start-up opens Default.xml in the program
    // directory and builds the template there.
    start();

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillo - ") + homePath("Default.xml"));
    EXPECT_EQ(form->Page->currentWidget(), form->ChannelPage);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();

    QTreeWidgetItem* channel = form->channelNode();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->text(0), QStringLiteral("Channel Title"));
    // The channel node is recognised by its item data, not by its place in the tree.
    EXPECT_EQ(TForm1::nodeData(channel), TForm1::ChannelNodeData);
    ASSERT_EQ(channel->childCount(), 1);
    EXPECT_EQ(channel->child(0)->text(0), QString());
    EXPECT_EQ(form->selectedNode(), channel->child(0));
    // The template's one topic has an empty headline, so the headline list holds one empty string.
    EXPECT_EQ(form->AListBox, QStringList{QString()});
    EXPECT_EQ(form->TitleEdit->text(), QStringLiteral("Channel Title"));
    EXPECT_EQ(form->LinkEdit->text(), QStringLiteral("http://"));
    EXPECT_EQ(form->DescEdit->text(), QStringLiteral("RSS Feed"));

    // Local publishing is the default, and the login fields stay hidden with it.
    EXPECT_TRUE(form->LocalRadio->isChecked());
    for (QWidget* login : std::initializer_list<QWidget*>{form->UserIDLabel, form->UserIDField,
                                                          form->PasswordLabel, form->PasswordField})
        EXPECT_TRUE(login->isHidden());
    // With no FileName setting, the publication name is the feed's own file name.
    EXPECT_EQ(form->FileNameField->text(), QStringLiteral("Default.xml"));

    // Both date pickers and both time pickers match startTime from the fixture.
    EXPECT_EQ(form->DatePicker->date(), startTime.date());
    EXPECT_EQ(form->BuildDatePicker->date(), startTime.date());
    EXPECT_EQ(form->TimePicker->time(), startTime.time());
    EXPECT_EQ(form->BuildTimePicker->time(), startTime.time());
    // The captions begin with a space; the headline caption counts from 1 while CurrentTopicIndex
    // counts from 0.
    EXPECT_EQ(form->QuestionPanel->caption(), QStringLiteral(" Headline: 1"));
    EXPECT_EQ(form->TopicPanel->caption(), QStringLiteral(" Channel: Channel Title"));
    EXPECT_EQ(form->CurrentTopicIndex, 0);
    EXPECT_EQ(form->CurrentNodeData, 0);
}

TEST_F(Form1StartupTest, FeedArgumentChoosesTheFeedFile) {
    const QString elsewhere = homePath("elsewhere/other.xml");
    struct Case {
        QString argument;
        QString feedPath;
    } cases[] = {
        // Relative to the program directory, whatever the working directory is.
        {QStringLiteral("news.xml"), homePath("news.xml")},
        {QStringLiteral("sub/news.xml"), homePath("sub/news.xml")},
        {elsewhere, elsewhere},
        // ".xml" in any letter case names a feed.
        {QStringLiteral("NEWS.XML"), homePath("NEWS.XML")},
        {QStringLiteral("--verbose"), homePath("settings.xml")},
    };
    // Each pass writes a FilePath into the settings so the argument has to win over it. An
    // argument not ending in .xml, such as --verbose, is ignored and the settings path is used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        TIniFile ini = settings();
        ini.writeString(QStringLiteral("Publication"), QStringLiteral("FilePath"),
                        homePath("settings.xml"));
        // The arguments are passed to start() as a list.
        start({c.argument});
        EXPECT_EQ(form->FeedFilePath, c.feedPath);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillo - ") + c.feedPath);
        // Reset before the next pass, so start() builds a new form from the same settings file.
        form.reset();
    }
}

TEST_F(Form1StartupTest, FeedSectionAndPublishingSettingsFillTheControls) {
    const QString feedPath = homePath("feeds/news.xml");
    writeFile(feedPath, feed("News", oneTopic));
    // Lines end with CR LF; the combo box gets one entry per line, without the line ends.
    writeFile(homePath("ftpsites.txt"), "ftp.one/upload\r\nftp.two/www\r\n");
    // The Publication, Publish and per-feed sections each fill different controls, all checked
    // below.
    TIniFile ini = settings();
    ini.writeString(QStringLiteral("Publication"), QStringLiteral("FilePath"), feedPath);
    ini.writeString(QStringLiteral("Publish"), QStringLiteral("LocalPath"),
                    QStringLiteral("/srv/www"));
    ini.writeString(QStringLiteral("Publish"), QStringLiteral("FTPPath"),
                    QStringLiteral("ftp.two/www"));
    ini.writeString(QStringLiteral("Publish"), QStringLiteral("Location"),
                    QStringLiteral("FTPRadio"));
    ini.writeString(feedPath, QStringLiteral("UserID"), QStringLiteral("editor"));
    ini.writeString(feedPath, QStringLiteral("Password"), QStringLiteral("secret"));
    ini.writeString(feedPath, QStringLiteral("FileName"), QStringLiteral("public.xml"));
    ini.writeString(feedPath, QStringLiteral("Capture"), QStringLiteral("http://127.0.0.1/page"));
    ini.writeBool(feedPath, QStringLiteral("AdvancedCapture"), true);
    ini.writeString(feedPath, QStringLiteral("HeadlineTag"), QStringLiteral("head"));
    ini.writeString(feedPath, QStringLiteral("SynopsisTag"), QStringLiteral("syn"));

    start();

    // LocalLabel2 shows the local path; with Location set to FTPRadio, LocalLabel shows the FTP
    // path.
    EXPECT_EQ(form->LocalLabel2->text(), QStringLiteral("/srv/www"));
    EXPECT_TRUE(form->FTPRadio->isChecked());
    EXPECT_EQ(form->LocalLabel->text(), QStringLiteral("ftp.two/www"));
    // Choosing FTP shows the login fields that the default start hides.
    EXPECT_FALSE(form->UserIDField->isHidden());
    EXPECT_FALSE(form->PasswordField->isHidden());
    EXPECT_EQ(form->FTPComboBox->currentText(), QStringLiteral("ftp.two/www"));
    ASSERT_EQ(form->FTPComboBox->count(), 2);
    EXPECT_EQ(form->FTPComboBox->itemText(0), QStringLiteral("ftp.one/upload"));
    EXPECT_EQ(form->UserIDField->text(), QStringLiteral("editor"));
    EXPECT_EQ(form->PasswordField->text(), QStringLiteral("secret"));
    EXPECT_EQ(form->FileNameField->text(), QStringLiteral("public.xml"));
    EXPECT_EQ(form->CaptureSiteEdit->text(), QStringLiteral("http://127.0.0.1/page"));
    EXPECT_TRUE(form->Advanced->isChecked());
    EXPECT_EQ(form->HeadlineClassName, QStringLiteral("head"));
    EXPECT_EQ(form->SynopsisClassName, QStringLiteral("syn"));
    // The base and backup paths keep the feeds subdirectory, and only the four-character extension
    // is replaced.
    EXPECT_EQ(form->BasePath, homePath("feeds/news"));
    EXPECT_EQ(form->BackupFilePath, homePath("feeds/news.bak"));
    EXPECT_EQ(form->channelNode()->child(0)->text(0), QStringLiteral("First"));
    EXPECT_EQ(form->AMemo->toPlainText(), QStringLiteral("Synopsis one"));
}

TEST_F(Form1StartupTest, AnyLocationButLocalRadioSelectsFtp) {
    // Only the exact spelling LocalRadio selects local publishing, as the test title says; a
    // different letter case or an empty value falls back to FTP.
    for (const QString& location :
         {QStringLiteral("FTPRadio"), QStringLiteral("localradio"), QStringLiteral("")}) {
        SCOPED_TRACE(location.toStdString());
        TIniFile ini = settings();
        ini.writeString(QStringLiteral("Publish"), QStringLiteral("Location"), location);
        start();
        EXPECT_TRUE(form->FTPRadio->isChecked());
        EXPECT_FALSE(form->LocalRadio->isChecked());
        form.reset();
    }
}

TEST_F(Form1StartupTest, EmptyFileNameFallsBackToTheFeedsOwnName) {
    struct Case {
        QString feedFile;
        QString fileName;
    } cases[] = {
        {QStringLiteral("feeds/news.xml"), QStringLiteral("news.xml")},
        // Four characters are cut whatever they are.
        {QStringLiteral("feeds/news.rss"), QStringLiteral("news.xml")},
        {QStringLiteral("feeds/weekly"), QStringLiteral("we.xml")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feedFile.toStdString());
        TIniFile ini = settings();
        ini.writeString(QStringLiteral("Publication"), QStringLiteral("FilePath"),
                        homePath(c.feedFile));
        // An empty FileName counts as missing, so the name comes from the feed path: cutting four
        // characters from weekly leaves we, which gives we.xml.
        ini.writeString(homePath(c.feedFile), QStringLiteral("FileName"), QString());
        start();
        EXPECT_EQ(form->FileNameField->text(), c.fileName);
        form.reset();
    }
}

TEST_F(Form1StartupTest, DamagedFeedFileIsKeptBesideItAndReported) {
    // left(150) cuts the document short, so the reader cannot close its elements.
    const QByteArray damaged = feed("Half", oneTopic).left(150);
    writeFile(homePath("Default.xml"), damaged);

    start();

    // The copy's name replaces .xml with .damaged.xml beside the original.
    const QString copy = homePath("Default.damaged.xml");
    EXPECT_EQ(readFile(copy), damaged);
    ASSERT_EQ(dialogs.messages.size(), 1);
    const QString message = dialogs.messages.constFirst();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The feed file could not be read completely (")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("). A copy of it was kept as ") + copy + u'.'))
        << message.toStdString();
    // The message quotes the reader's first error, trimmed, between the parentheses.
    const QString firstError =
        QString::fromStdU16String(form->XMLObject.errorList().front()).trimmed();
    EXPECT_TRUE(message.contains(u'(' + firstError + u')')) << message.toStdString();
    // The start-up goes on with what the reader built.
    ASSERT_NE(form->channelNode(), nullptr);
    // The channel title read before the cut still reaches the tree.
    EXPECT_EQ(form->channelNode()->text(0), QStringLiteral("Half"));
}

TEST_F(Form1StartupTest, DamagedFeedFileInAnUnattendedRunIsKeptWithoutAMessage) {
    // The first start loads a whole feed. The damaged bytes are written afterwards and reached
    // through Undo, which reads the feed file again.
    writeFile(homePath("Default.xml"), feed("Whole", oneTopic));
    start();
    const QByteArray damaged = "<rss><channel><title>Cut</title><item>";
    writeFile(homePath("Default.xml"), damaged);

    // With UnattendedRun set, the copy is still made but no dialog appears.
    form->UnattendedRun = true;
    form->UndoBtnClick();

    EXPECT_EQ(readFile(homePath("Default.damaged.xml")), damaged);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Form1StartupTest, CleanFeedFileMakesNoCopy) {
    writeFile(homePath("Default.xml"), feed("Whole", oneTopic));
    start();
    // No copy appears when the reader reports no error.
    EXPECT_FALSE(QFile::exists(homePath("Default.damaged.xml")));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Form1StartupTest, DamagedFeedThatCannotBeKeptIsReportedAndTheStartUpGoesOn) {
    const QByteArray damaged = "<rss><channel><title>Cut</title><item>";
    writeFile(homePath("Default.xml"), damaged);
    // Something that is not a file already holds the copy's name.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Default.damaged.xml")));

    start();

    // The exact message joins the reader's first error to the copy failure, which names the path
    // that could not be created.
    const QString firstError =
        QString::fromStdU16String(form->XMLObject.errorList().front()).trimmed();
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("The feed file could not be read completely (") +
                          firstError +
                          QStringLiteral("). No copy of it could be kept (Cannot create file ") +
                          homePath("Default.damaged.xml") + QStringLiteral(").")});
    // Failing to keep a copy leaves the original feed file as it was.
    EXPECT_EQ(readFile(homePath("Default.xml")), damaged);
    EXPECT_TRUE(form->isVisible());
    // The start-up went on with what the reader built.
    ASSERT_NE(form->channelNode(), nullptr);
    EXPECT_EQ(form->channelNode()->text(0), QStringLiteral("Cut"));
    EXPECT_EQ(form->TopicPanel->caption(), QStringLiteral(" Channel: Cut"));
}

TEST_F(Form1StartupTest, FeedFileThatCannotBeReadAtAllIsReportedAndTheStartUpGoesOn) {
    // A folder holds the feed file's name: it exists but has no bytes to read.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Default.xml")));

    start();

    // A single message covers both failures: the read and the copy, which could not open the
    // folder as a file.
    ASSERT_EQ(dialogs.messages.size(), 1);
    const QString message = dialogs.messages.constFirst();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The feed file could not be read completely (")))
        << message.toStdString();
    EXPECT_TRUE(
        message.contains(QStringLiteral("). No copy of it could be kept (Cannot open file ") +
                         homePath("Default.xml") + QStringLiteral(").")))
        << message.toStdString();
    // No stray space stands before a closing parenthesis, even though nothing could be read.
    EXPECT_FALSE(message.contains(QStringLiteral(" )")));
    // The title still names the feed path after the failed read.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillo - ") + homePath("Default.xml"));
    EXPECT_NE(form->QuestionPanel->caption(), QStringLiteral("Item:"));
}

TEST_F(Form1StartupTest, StartUpMessagesAppearOverTheWindowOnTheScreen) {
    writeFile(homePath("Default.xml"), "<rss><channel><title>Cut</title><item>");
    QList<bool> exposed;
    // Runs as each message is shown and records whether the window was already exposed at that
    // moment; the damaged feed gives exactly one message.
    dialogs.onMessage = [&] {
        exposed << (form->windowHandle() && form->windowHandle()->isExposed());
    };
    start();
    EXPECT_EQ(exposed, QList<bool>{true});
}

TEST_F(Form1StartupTest, AFirstSynopsisNestedTwentyThousandLevelsDeepDoesNotFreezeTheStartUp) {
    QByteArray deep;
    // Twenty thousand nested list openings in the first synopsis, inside CDATA so that the feed
    // itself stays well formed.
    for (int i = 0; i < 20000; ++i)
        deep += "<ul><li>";
    writeFile(homePath("Default.xml"),
              feed("Deep", "<item><title>Deep</title><link/><description><![CDATA[" + deep +
                               "]]></description></item>"));
    start();
    // The preview shows a notice and the raw markup as text instead of rendering it, while the
    // memo keeps the synopsis unchanged.
    EXPECT_TRUE(form->HTMLText->toPlainText().startsWith(
        QStringLiteral("This synopsis nests its markup too deeply")));
    EXPECT_TRUE(form->HTMLText->toPlainText().contains(QStringLiteral("<ul><li><ul><li>")));
    EXPECT_EQ(form->AMemo->toPlainText(), QString::fromLatin1(deep));
}
