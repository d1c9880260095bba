// The media files of a podcast published with its feed, in the real window:
// the files its enclosures name under the media address go beside the feed
// before it, to a local directory, to pyftpdlib, to OpenSSH's sshd (SFTP)
// and to Apache's mod_dav on 127.0.0.1; what the target holds with the same
// size is not sent again, and a media file the target refuses keeps the feed
// from being stored.
#include "form/EditingForm.h"
#include "support/DavTestServer.h"
#include "support/FtpTestServer.h"
#include "support/SshTestServer.h"

#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Media files of the sizes their enclosures state, made here.
std::string mediaBytes(std::size_t size, char fill) {
    std::string bytes = "ID3\x04";
    bytes.resize(size, fill);
    return bytes;
}
const std::string EpisodeOne = mediaBytes(333, '1');
const std::string EpisodeTwo = mediaBytes(150, '2');

QByteArray topic(const QByteArray& title, const QByteArray& enclosure, std::size_t length) {
    return "<item><title>" + title + "</title><link>http://example.invalid/" + title +
           "</link><enclosure url=\"" + enclosure + "\" length=\"" +
           QByteArray::number(qulonglong(length)) + "\" type=\"audio/mpeg\"/></item>";
}

// Two topics whose media are in the media folder, one whose media are
// elsewhere on the web and one whose file is not in the folder.
const QByteArray Topics =
    topic("one", "https://media.example.invalid/pod/Episode%201.mp3", EpisodeOne.size()) +
    topic("two", "https://media.example.invalid/pod/ep2.mp3", EpisodeTwo.size()) +
    topic("three", "https://elsewhere.example.invalid/ep3.mp3", 10) +
    topic("four", "https://media.example.invalid/pod/missing.mp3", 10);

// What stands in a folder: every file under it by its relative path, with
// its bytes.
using Files = std::map<std::string, std::string>;

Files filesIn(const fs::path& folder) {
    Files files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = testsupport::readFile(e.path());
    return files;
}

} // namespace

class Form1PublisherMediaTest : public EditingFormFixture {
protected:
    struct Target {
        std::string name;
        fs::path folder;  // where the feed and its media land, as seen here
        QString location; // the FTP location; empty: the local directory
        std::string user, password;
    };

    testsupport::FtpTestServer ftp;
    testsupport::SshTestServer ssh;
    testsupport::DavTestServer dav;
    std::vector<Target> targets;
    QByteArray savedHome;

    void SetUp() override {
        EditingFormFixture::SetUp();
        savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(homePath(QStringLiteral("user"))));
        qunsetenv("SSH_AUTH_SOCK");

        const QString media = homePath(QStringLiteral("media/"));
        writeFile(media + "Episode 1.mp3", QByteArray::fromStdString(EpisodeOne));
        writeFile(media + "ep2.mp3", QByteArray::fromStdString(EpisodeTwo));
        TIniFile ini = settings();
        ini.writeString(feedFile(), QStringLiteral("MediaAddress"),
                        QStringLiteral("https://media.example.invalid/pod"));
        ini.writeString(feedFile(), QStringLiteral("MediaFolder"), media);

        targets.push_back({"local", homePath(QStringLiteral("site")).toStdString(), {}, {}, {}});
        ASSERT_TRUE(ftp.start());
        targets.push_back(
            {"FTP", ftp.root() / "feeds", q(ftp.host()) + "/feeds", ftp.user, ftp.password});
        ASSERT_TRUE(dav.start());
        targets.push_back({"WebDAV", dav.root() / "feeds", "dav://" + q(dav.host()) + "/feeds",
                           dav.user, dav.password});
        if (const std::string why = testsupport::SshTestServer::unavailable(); !why.empty()) {
            std::cout << "SFTP left out: " << why << '\n';
            return;
        }
        ASSERT_TRUE(ssh.start()) << "sshd did not start:\n" << ssh.log();
        writeFile(homePath(QStringLiteral("user/.ssh/known_hosts")),
                  QByteArray::fromStdString(ssh.knownHostsName() + " " + ssh.hostKey().publicLine +
                                            "\n"));
        targets.push_back({"SFTP", ssh.loginDirectory() / "feeds",
                           "sftp://" + q(ssh.host()) + "/feeds", ssh.user, ssh.password});
    }
    void TearDown() override {
        EditingFormFixture::TearDown();
        qputenv("HOME", savedHome);
    }

    QString feedFile() const { return homePath(QStringLiteral("news.xml")); }

    void publishTo(const Target& t, bool unattended) {
        TIniFile ini = settings();
        ini.writeString(QStringLiteral("Publish"), QStringLiteral("Location"),
                        t.location.isEmpty() ? QStringLiteral("LocalRadio")
                                             : QStringLiteral("FTPRadio"));
        ini.writeString(QStringLiteral("Publish"), QStringLiteral("LocalPath"), q(t.folder));
        startOn(QStringLiteral("news.xml"), feed("Podcast", Topics));
        showPage(form->PublishPage);
        form->UnattendedRun = unattended;
        form->FTPComboBox->setEditText(t.location);
        form->UserIDField->setText(q(t.user));
        form->PasswordField->setText(q(t.password));
        form->FileNameField->setText(QStringLiteral("news.xml"));
        if (unattended)
            form->PublishBtnClick();
        else
            click(form->PublishBtn);
    }

    // An empty folder on the target, and a target that has forgotten the feed.
    void clear(const Target& t) {
        fs::remove_all(t.folder);
        fs::create_directories(t.folder);
        if (t.name == "WebDAV")
            fs::permissions(t.folder, fs::perms::all);
        settings().writeString(QStringLiteral("Published"),
                               QUrl::toPercentEncoding(t.location + "/news.xml"), QString());
    }
};

TEST_F(Form1PublisherMediaTest, TheMediaGoBesideTheFeedBeforeItAndOnlyWhenMissing) {
    const std::string Feed = "<the feed>";
    const std::string Gone = "<gone>";
    const QString Uploaded = QStringLiteral("Media files uploaded: %1, already there: %2.");
    const QString Unchanged =
        QStringLiteral("The feed is unchanged since it was last published to <target>: ");
    const struct {
        const char* name;
        bool publishedBefore; // the same feed went to the target just before
        Files before;         // then these files are written (or removed) there
        bool unattended;
        TPublishResult result;
        // The beginnings of lines said (among others); <target> stands for
        // where the feed goes.
        QStringList lines;
        Files after;
    } cases[] = {
        {"an empty target",
         false,
         {},
         false,
         TPublishResult::Published,
         {Uploaded.arg(2).arg(0)},
         {{"Episode 1.mp3", EpisodeOne}, {"ep2.mp3", EpisodeTwo}, {"news.xml", Feed}}},
        {"an empty target, unattended",
         false,
         {},
         true,
         TPublishResult::Published,
         {Uploaded.arg(2).arg(0)},
         {{"Episode 1.mp3", EpisodeOne}, {"ep2.mp3", EpisodeTwo}, {"news.xml", Feed}}},
        // Of the same size, the file is taken for the one published before.
        {"one file of the same size there, one of another size",
         false,
         {{"ep2.mp3", std::string(EpisodeTwo.size(), 'x')}, {"Episode 1.mp3", "cut short"}},
         false,
         TPublishResult::Published,
         {Uploaded.arg(1).arg(1)},
         {{"Episode 1.mp3", EpisodeOne},
          {"ep2.mp3", std::string(EpisodeTwo.size(), 'x')},
          {"news.xml", Feed}}},
        {"an unchanged feed whose target lost a media file",
         true,
         {{"Episode 1.mp3", Gone}},
         false,
         TPublishResult::Unchanged,
         {Unchanged + "it was not stored again.", Uploaded.arg(1).arg(1)},
         {{"Episode 1.mp3", EpisodeOne}, {"ep2.mp3", EpisodeTwo}, {"news.xml", Feed}}},
        {"an unchanged feed whose media are all there",
         true,
         {},
         false,
         TPublishResult::Unchanged,
         {Unchanged + "nothing was stored.", Uploaded.arg(0).arg(2)},
         {{"Episode 1.mp3", EpisodeOne}, {"ep2.mp3", EpisodeTwo}, {"news.xml", Feed}}},
        // A folder nobody may empty stands where the second file would go.
        {"a media file the target refuses",
         false,
         {{"ep2.mp3/kept", "kept"}},
         false,
         TPublishResult::Failed,
         {"Media file ep2.mp3 not uploaded: "},
         {{"Episode 1.mp3", EpisodeOne}, {"ep2.mp3/kept", "kept"}}},
    };
    for (const Target& t : targets) {
        for (const auto& c : cases) {
            SCOPED_TRACE(t.name + ", " + c.name);
            clear(t);
            if (c.publishedBefore)
                publishTo(t, false);
            for (const auto& [name, bytes] : c.before) {
                if (bytes == Gone)
                    fs::remove(t.folder / name);
                else
                    testsupport::writeFile(t.folder / name, bytes);
            }
            dialogs.messages.clear();
            publishTo(t, c.unattended);

            ASSERT_TRUE(form->LastPublishOutcome.has_value());
            const TPublishOutcome& outcome = *form->LastPublishOutcome;
            EXPECT_EQ(outcome.Result, c.result) << outcome.Lines.join(u'|').toStdString();
            const QStringList said =
                c.unattended ? outcome.Lines : dialogs.messages.join(u'\n').split(u'\n');
            for (QString expected : c.lines) {
                expected.replace(QStringLiteral("<target>"), outcome.Destination);
                EXPECT_TRUE(
                    std::any_of(said.begin(), said.end(),
                                [&](const QString& line) { return line.startsWith(expected); }))
                    << expected.toStdString() << " not in " << said.join(u'|').toStdString();
            }
            EXPECT_EQ(dialogs.messages.isEmpty(), c.unattended);
            Files after = c.after;
            if (after.count("news.xml"))
                after["news.xml"] = readFile(feedFile()).toStdString();
            EXPECT_EQ(filesIn(t.folder), after);
        }
    }
}
