// The feed file store: writing the document, Undo from the one-step backup,
// and the quick check of a file about to be opened.
#include "form/FormFixture.h"

#include <QLineEdit>
#include <QTreeWidget>

#include <stdexcept>

namespace {

const QByteArray itemOne = "<item><title>One</title><link/><description>S</description></item>";
const QByteArray itemTwo = "<item><title>Two</title><link/><description>S</description></item>";

} // namespace

class Form1FeedFileStoreTest : public FormFixture {
protected:
    void startOn(const QString& feedFile, const QByteArray& bytes) {
        writeFile(homePath(feedFile), bytes);
        TIniFile ini = settings();
        ini.writeString(QStringLiteral("Publication"), QStringLiteral("FilePath"),
                        homePath(feedFile));
        start();
    }
};

TEST_F(Form1FeedFileStoreTest, UndoRestoresTheBackupAndAgainChangesNothingMore) {
    const QByteArray before = feed("News", itemOne);
    startOn(QStringLiteral("news.xml"), before);
    // A topic change writes the unchanged document as the backup first.
    form->SaveXMLFile(form->BackupFilePath);
    writeFile(homePath("news.xml"), feed("News", itemOne + itemTwo));
    const QByteArray backup = readFile(homePath("news.bak"));

    form->UndoBtnClick();
    EXPECT_EQ(readFile(homePath("news.xml")), backup);
    EXPECT_EQ(headlines(), QStringList{"One"});

    form->UndoBtnClick();
    EXPECT_EQ(readFile(homePath("news.xml")), backup);
    EXPECT_EQ(headlines(), QStringList{"One"});
    EXPECT_TRUE(QFile::exists(homePath("news.bak")));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Form1FeedFileStoreTest, UndoWithoutBackupReloadsTheFeedUnchanged) {
    startOn(QStringLiteral("news.xml"), feed("News", itemOne + itemTwo));
    // Every start-up stamps the channel's dates with the start time and writes the feed.
    const QByteArray bytes = readFile(homePath("news.xml"));
    form->LoadQandAData();
    form->UndoBtnClick();
    EXPECT_EQ(readFile(homePath("news.xml")), bytes);
    EXPECT_EQ(headlines(), (QStringList{"One", "Two"}));
    EXPECT_EQ(form->selectedNode(), form->channelNode()->child(0));
}

TEST_F(Form1FeedFileStoreTest, UndoOfAFeedNotEndingInXmlWritesTheXmlName) {
    startOn(QStringLiteral("news.rss"), feed("Current", itemOne));
    // As the start-up wrote it, with the channel's dates stamped.
    const QByteArray current = readFile(homePath("news.rss"));
    writeFile(homePath("news.bak"), feed("Backup", itemTwo));
    form->UndoBtnClick();
    EXPECT_EQ(readFile(homePath("news.rss")), current);
    EXPECT_EQ(readFile(homePath("news.xml")), readFile(homePath("news.bak")));
    EXPECT_EQ(form->TitleEdit->text(), QStringLiteral("Current"));
}

TEST_F(Form1FeedFileStoreTest, SaveToAPlaceThatCannotBeWrittenFails) {
    startOn(QStringLiteral("news.xml"), feed("News", itemOne));
    const QString path = homePath("missing/dir/news.xml");
    try {
        form->SaveXMLFile(path);
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Cannot create file ") + path);
    }
}

TEST_F(Form1FeedFileStoreTest, FileCopyReportsTheMissingSource) {
    start();
    const QString source = homePath("absent.bak");
    try {
        form->FileCopy(source, homePath("copy.xml"));
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Cannot open file ") + source);
    }
}

TEST_F(Form1FeedFileStoreTest, FeedCheckAcceptsFeedsAndRefusesOthers) {
    start();
    struct Case {
        const char* name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"feed", feed("News", itemOne), true},
        {"no item", feed("News", ""), false},
        {"item with attributes", feed("News", "<item id=\"1\"><description>S</description></item>"),
         false},
        {"only empty descriptions",
         "<rss version=\"2.0\"><channel><description/><item><description/></item></channel></rss>",
         false},
        {"upper case", feed("News", itemOne).toUpper(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        const QString path = homePath(QStringLiteral("check.xml"));
        writeFile(path, c.bytes);
        EXPECT_EQ(form->ValidTagsInFile(path), c.valid);
        EXPECT_EQ(dialogs.messages.isEmpty(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(dialogs.messages,
                      QStringList{"Selected Publication file is not properly formatted."});
        }
    }
    EXPECT_FALSE(form->ValidTagsInFile(homePath("absent.xml")));
}

TEST_F(Form1FeedFileStoreTest, FeedCheckPutsAPassingBackupInPlaceAndKeepsWhatItReplaced) {
    start();
    const QByteArray broken = feed("News", itemOne).replace("</description>", "");
    const QByteArray backup = feed("Backup", itemTwo);
    writeFile(homePath("news.xml"), broken);
    writeFile(homePath("news.bak"), backup);

    EXPECT_TRUE(form->ValidTagsInFile(homePath("news.xml")));
    EXPECT_EQ(readFile(homePath("news.xml")), backup);
    EXPECT_EQ(readFile(homePath("news.damaged.xml")), broken);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Form1FeedFileStoreTest, FeedCheckWithAFailingBackupRefuses) {
    start();
    writeFile(homePath("news.xml"), feed("News", ""));
    writeFile(homePath("news.bak"), feed("Backup", ""));
    EXPECT_FALSE(form->ValidTagsInFile(homePath("news.xml")));
    EXPECT_EQ(dialogs.messages.size(), 1);
}

// Another program wrote the feed file after the window loaded it: the
// window's next write asks first, and the answer decides whose feed stays.
TEST_F(Form1FeedFileStoreTest, AFeedFileChangedElsewhereIsReloadedOrOverwrittenAsTheUserSays) {
    const QByteArray theirs = feed("Theirs", itemTwo);
    const struct {
        const char* name;
        bool reload; // the answer to the question
        QByteArray channelTitle;
        QStringList headlines;
    } cases[] = {
        {"reload", true, "Theirs", {"Two"}},
        {"overwrite", false, "Renamed", {"One"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        dialogs = ScriptedDialogs();
        startOn(QStringLiteral("news.xml"), feed("News", itemOne));
        writeFile(homePath("news.xml"), theirs);
        dialogs.yesNoAnswers = {c.reload};

        form->guarded([&] {
            form->TitleEditEnter(form->TitleEdit);
            form->TitleEdit->setText(QStringLiteral("Renamed"));
            form->TitleEditExit(form->TitleEdit);
        });

        // The question first (the scripted dialogs list it with the messages).
        ASSERT_FALSE(dialogs.messages.isEmpty());
        EXPECT_TRUE(dialogs.messages[0].contains(QStringLiteral("Another program changed")));
        EXPECT_EQ(headlines(), c.headlines);
        TXmlObjModel onDisk;
        ASSERT_TRUE(onDisk.loadFromSource(homePath("news.xml").toStdString()));
        EXPECT_EQ(QString::fromStdU16String(
                      textOf(onDisk.document()->getElementsByTagName(u"title").item(0))),
                  QString::fromLatin1(c.channelTitle));
        if (c.reload) {
            EXPECT_EQ(readFile(homePath("news.xml")), theirs);
            ASSERT_EQ(dialogs.messages.size(), 2);
            EXPECT_TRUE(dialogs.messages[1].contains(QStringLiteral("was reloaded")));
        } else {
            EXPECT_EQ(dialogs.messages.size(), 1);
        }
        const qsizetype shown = dialogs.messages.size();
        // The window now knows the file as it is: the next write asks nothing.
        form->guarded([&] {
            form->TitleEditEnter(form->TitleEdit);
            form->TitleEdit->setText(QStringLiteral("Again"));
            form->TitleEditExit(form->TitleEdit);
        });
        EXPECT_EQ(dialogs.messages.size(), shown);
    }
}

// A private feed has a private backup, also where an older backup was readable.
TEST_F(Form1FeedFileStoreTest, TheBackupIsAsPrivateAsTheFeed) {
    startOn(QStringLiteral("news.xml"), feed("News", itemOne));
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(homePath("news.xml"), owner));
    writeFile(homePath("news.bak"), feed("Older", itemTwo));
    ASSERT_TRUE(
        QFile::setPermissions(homePath("news.bak"), owner | QFile::ReadGroup | QFile::ReadOther));
    form->SaveXMLFile(form->BackupFilePath);
    EXPECT_EQ(
        QFile::permissions(homePath("news.bak")) &
            (owner | QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        owner);
    EXPECT_TRUE(readFile(homePath("news.bak")).contains("One"));
}
