// What Publish adds around storing the feed, in the real window: the feed's
// own address and hub written into the channel, publications that store
// nothing when the feed is unchanged, the newest topics kept, the published
// feed read back from its address and the WebSub hub told. Web servers and the
// FTP server run on 127.0.0.1.
#include "feed/FeedAtomLinks.h"
#include "form/EditingForm.h"
#include "support/DavTestServer.h"
#include "support/FtpTestServer.h"
#include "support/WebTestServer.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

namespace {

// Name of the settings section that holds the publish target; startPublishing writes its Location
// and LocalPath keys before the window opens.
const QString Publish = QStringLiteral("Publish");

QByteArray topic(const QByteArray& title, const QByteArray& date = {}) {
    return "<item><title>" + title + "</title><link>http://example.invalid/" + title + "</link>" +
           (date.isEmpty() ? QByteArray() : "<pubDate>" + date + "</pubDate>") + "</item>";
}

// Two dated items, a day apart, with "older" first in the document; the keep-topics test expects
// "newer" to be kept even though it stands last.
const QByteArray Topics = topic("older", "Mon, 04 Apr 2005 10:00:00 +0000") +
                          topic("newer", "Tue, 05 Apr 2005 10:00:00 +0000");

class Form1PublisherChecksTest : public EditingFormFixture {
protected:
    std::filesystem::path site() const { return homePath(QStringLiteral("site")).toStdString(); }
    // Where a local publication of news.xml lands: the file name set in startPublishing inside the
    // folder written as LocalPath.
    QString published() const { return homePath(QStringLiteral("site/news.xml")); }

    // Starts on news.xml (two dated topics) publishing to the local folder "site".
    void startPublishing(const QByteArray& topics = Topics) {
        // The target folder is made before the window starts, so LocalPath names a directory that
        // exists.
        std::filesystem::create_directories(site());
        TIniFile ini = settings();
        // The settings are written before startOn, so the window finds the local target already
        // chosen when it opens.
        ini.writeString(Publish, QStringLiteral("Location"), QStringLiteral("LocalRadio"));
        ini.writeString(Publish, QStringLiteral("LocalPath"), homePath(QStringLiteral("site")));
        startOn(QStringLiteral("news.xml"), feed("Feed", topics));
        showPage(form->PublishPage);
        // The file name decides the name of the published copy and of the address the form
        // suggests.
        form->FileNameField->setText(QStringLiteral("news.xml"));
    }

    // Fails the test when no publication has been recorded, but still returns an empty outcome, so
    // callers can read its fields without dereferencing an empty optional.
    const TPublishOutcome& outcome() const {
        static const TPublishOutcome none;
        EXPECT_TRUE(form->LastPublishOutcome.has_value());
        return form->LastPublishOutcome ? *form->LastPublishOutcome : none;
    }
    // The outcome's lines joined by '|' so that one failure message shows all of them.
    QString lines() const { return outcome().Lines.join(u'|'); }
    QString shown() const { return dialogs.messages.join(u'|'); }

    // Loads the feed at path and reads the href of the channel's atom:link whose rel is "self".
    static std::u16string selfLinkOf(const QString& path) {
        const auto model = loaded(path);
        return channelAtomLink(model->document(), u"self");
    }
};

TEST_F(Form1PublisherChecksTest, TheFeedNamesItsAddressAndHubAndFollowsAChangedAddress) {
    startPublishing();
    // Before an address is typed, the field only suggests one, ending in the file name news.xml.
    EXPECT_EQ(form->FeedAddressField->placeholderText(), "http://example.invalid/news.xml");
    form->FeedAddressField->setText(QStringLiteral("https://example.invalid/feeds/news.xml"));
    click(form->PublishBtn);
    EXPECT_EQ(outcome().Result, TPublishResult::Published) << lines().toStdString();
    // Both the edited feed file and the published copy carry the self link, so the address is
    // written into the feed itself and not only into the copy.
    for (const QString& path : {feedPath(), published()})
        EXPECT_EQ(selfLinkOf(path), u"https://example.invalid/feeds/news.xml")
            << path.toStdString();
    // The address is also remembered in the settings, in a section named by the feed's own path.
    EXPECT_EQ(settings().readString(feedPath(), QStringLiteral("FeedAddress"), {}),
              "https://example.invalid/feeds/news.xml");

    // A changed address replaces the link.
    form->FeedAddressField->setText(QStringLiteral("https://example.invalid/news.xml"));
    click(form->PublishBtn);
    EXPECT_EQ(selfLinkOf(published()), u"https://example.invalid/news.xml");
    const QByteArray text = readFile(published());
    // A second publication replaces the link: one self link and one atom namespace declaration
    // remain, not two.
    EXPECT_EQ(text.count("rel=\"self\""), 1) << text.toStdString();
    EXPECT_EQ(text.count("xmlns:atom="), 1) << text.toStdString();
}

TEST_F(Form1PublisherChecksTest, TheCheckWarnsOfAMissingOrMisnamedAddress) {
    // Runs the check and keeps only the findings about an atom:link, each as "severity: message";
    // the list is cleared first so findings from an earlier check do not count.
    const auto addressFindings = [this] {
        dialogs.findingLists.clear();
        form->MPCheck->trigger();
        QStringList found;
        for (const QList<FindingRow>& rows : dialogs.findingLists)
            for (const FindingRow& row : rows)
                if (row.where.contains("atom:link"))
                    found << row.severity + ": " + row.message;
        return found;
    };
    startPublishing();
    QStringList found = addressFindings();
    // With no address set, the check gives exactly one finding, a warning that names the Feed
    // address.
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.front().startsWith("warning: ")) << found.front().toStdString();
    EXPECT_TRUE(found.front().contains("Feed address")) << found.front().toStdString();

    // Publishing under other.xml while the file is news.xml leaves an address that names another
    // file, and the finding quotes it.
    form->FeedAddressField->setText(QStringLiteral("https://example.invalid/other.xml"));
    click(form->PublishBtn);
    found = addressFindings();
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.front().contains("other.xml")) << found.front().toStdString();

    form->FeedAddressField->setText(QStringLiteral("https://example.invalid/news.xml"));
    click(form->PublishBtn);
    // Once the address ends in the file's own name, the check has nothing to say about the link.
    EXPECT_TRUE(addressFindings().isEmpty());
}

TEST_F(Form1PublisherChecksTest, TheCopyKeepsTheNewestTopicsAndTheFeedFileKeepsAll) {
    // Three items, the undated one first; keeping one must pick "newer" by its date, not by its
    // place in the file.
    startPublishing(topic("undated") + Topics);
    form->KeepTopicsSpin->setValue(1);
    click(form->PublishBtn);
    EXPECT_EQ(outcome().Result, TPublishResult::Published) << lines().toStdString();
    const auto copy = loaded(published());
    ASSERT_EQ(itemsOf(copy->document()).length(), 1);
    EXPECT_EQ(headlineOf(itemsOf(copy->document()).item(0)), u"newer");
    EXPECT_EQ(itemsOf(loaded(feedPath())->document()).length(), 3);
    // The number of topics to keep is remembered per feed as the text "1".
    EXPECT_EQ(settings().readString(feedPath(), QStringLiteral("KeepTopics"), {}), "1");
    // No copy is left behind in the program directory.
    for (const auto& e : std::filesystem::directory_iterator(homePath().toStdString()))
        EXPECT_FALSE(e.path().filename().string().starts_with("publish-")) << e.path();
}

TEST_F(Form1PublisherChecksTest, APublicationOfTheSameFeedStoresNothingAndSaysSo) {
    startPublishing();
    click(form->PublishBtn);
    EXPECT_EQ(outcome().Result, TPublishResult::Published);
    // The published file's write time, compared below to show that the unchanged publication did
    // not rewrite it.
    const auto stamp = std::filesystem::last_write_time(published().toStdString());

    // A new start stamps new channel dates: still the same feed for readers.
    startPublishing();
    dialogs.messages.clear();
    click(form->PublishBtn);
    // Unchanged still counts as published, as the next line checks, and the same sentence is both
    // shown and kept as the outcome's only note.
    EXPECT_EQ(outcome().Result, TPublishResult::Unchanged);
    EXPECT_TRUE(outcome().published());
    const QString unchanged = "The feed is unchanged since it was last published to " +
                              published() + ": nothing was stored.";
    EXPECT_EQ(dialogs.messages, QStringList{unchanged});
    EXPECT_EQ(outcome().Notes, QStringList{unchanged});
    EXPECT_EQ(std::filesystem::last_write_time(published().toStdString()), stamp);

    // Another topic is a change.
    startPublishing(Topics + topic("third"));
    click(form->PublishBtn);
    EXPECT_EQ(outcome().Result, TPublishResult::Published);
    EXPECT_EQ(itemsOf(loaded(published())->document()).length(), 3);
}

TEST_F(Form1PublisherChecksTest, AnUnchangedFeedIsNotUploadedAgain) {
    testsupport::FtpTestServer server;
    ASSERT_TRUE(server.start());
    std::filesystem::create_directories(server.root() / "feeds");
    // The FTP location is the server's host followed by the feeds directory made above.
    const QString location = QString::fromStdString(server.host()) + "/feeds";
    // Each call restarts the window on the given topics and publishes to the FTP location with the
    // server's login.
    const auto publishByFtp = [&](const QByteArray& topics) {
        startPublishing(topics);
        form->FTPRadio->setChecked(true);
        form->FTPComboBox->setEditText(location);
        form->UserIDField->setText(QString::fromStdString(server.user));
        form->PasswordField->setText(QString::fromStdString(server.password));
        click(form->PublishBtn);
    };
    publishByFtp(Topics);
    EXPECT_EQ(outcome().Result, TPublishResult::Published) << lines().toStdString();
    // Had it been uploaded again, the server's copy would be the feed once more.
    server.write("feeds/news.xml", "what the server holds");
    publishByFtp(Topics);
    EXPECT_EQ(outcome().Result, TPublishResult::Unchanged) << lines().toStdString();
    // The server still holds the text written there, so the unchanged feed was not sent.
    EXPECT_EQ(server.read("feeds/news.xml"), "what the server holds");

    publishByFtp(Topics + topic("third"));
    EXPECT_EQ(outcome().Result, TPublishResult::Published) << lines().toStdString();
    // After a real change, the server's copy equals the feed file byte for byte.
    EXPECT_EQ(QByteArray::fromStdString(server.read("feeds/news.xml")), readFile(feedPath()));
}

TEST_F(Form1PublisherChecksTest, ThePublishedFeedIsReadBackFromItsAddress) {
    // A folder whose news.xml holds an empty channel, served by "cache" to stand for an address
    // that answers with something other than the feed.
    const std::filesystem::path stale = homePath(QStringLiteral("stale")).toStdString();
    testsupport::writeFile(stale / "news.xml", "<rss version=\"2.0\"><channel/></rss>");
    const std::filesystem::path log = homePath(QStringLiteral("posts.log")).toStdString();
    std::filesystem::create_directories(site());
    // "reader" serves the folder that local publication writes to, so its news.xml is the feed
    // just published.
    testsupport::WebTestServer reader(site(), log);
    testsupport::WebTestServer cache(stale, log);
    ASSERT_TRUE(reader.start());
    ASSERT_TRUE(cache.start());

    startPublishing();
    form->FeedAddressField->setText(QString::fromStdString(reader.url("news.xml")));
    click(form->PublishBtn);
    EXPECT_EQ(outcome().Result, TPublishResult::Published);
    // When the address serves the same bytes, there are no notes and only the confirmation is
    // shown.
    EXPECT_TRUE(outcome().Notes.isEmpty()) << lines().toStdString();
    ASSERT_EQ(dialogs.messages.size(), 1) << shown().toStdString();
    EXPECT_TRUE(dialogs.messages.front().startsWith("Your Feed has been published to "))
        << shown().toStdString();

    startPublishing(Topics + topic("third"));
    const QString address = QString::fromStdString(cache.url("news.xml"));
    form->FeedAddressField->setText(address);
    click(form->PublishBtn);
    EXPECT_EQ(outcome().Result, TPublishResult::Published);
    ASSERT_EQ(outcome().Notes.size(), 1) << lines().toStdString();
    // When the address serves other bytes, the one note warns and quotes what was served.
    EXPECT_TRUE(outcome().Notes.front().startsWith("Warning: " + address +
                                                   " does not serve the feed just published"))
        << lines().toStdString();
    EXPECT_TRUE(outcome().Notes.front().contains("<rss version=\"2.0\"><channel/></rss>"));
    // The confirmation names the place; the warning follows it.
    ASSERT_EQ(dialogs.messages.size(), 2) << shown().toStdString();
    EXPECT_TRUE(dialogs.messages.back().startsWith("Your Feed has been published to "));
    EXPECT_TRUE(dialogs.messages.back().endsWith(u'\n' + outcome().Notes.front()));

    // Nothing answering there is a warning too, never a failure.
    startPublishing(Topics + topic("fourth"));
    // A 404 from the address gives a note naming the status, while the result stays Published.
    form->FeedAddressField->setText(QString::fromStdString(reader.url("missing.xml")));
    click(form->PublishBtn);
    EXPECT_EQ(outcome().Result, TPublishResult::Published);
    ASSERT_EQ(outcome().Notes.size(), 1) << lines().toStdString();
    EXPECT_TRUE(outcome().Notes.front().contains("status 404")) << lines().toStdString();
}

TEST_F(Form1PublisherChecksTest, TheHubIsToldOfEachNewPublicationAndAFailedPingOnlyWarns) {
    const std::filesystem::path log = homePath(QStringLiteral("posts.log")).toStdString();
    const std::filesystem::path failLog = homePath(QStringLiteral("failed.log")).toStdString();
    std::filesystem::create_directories(site());
    testsupport::WebTestServer reader(site(), log);
    // The third argument makes this server answer 500; its requests go to failLog.
    testsupport::WebTestServer broken(site(), failLog, 500);
    ASSERT_TRUE(reader.start());
    ASSERT_TRUE(broken.start());
    const QString address = QString::fromStdString(reader.url("news.xml"));

    startPublishing();
    form->FeedAddressField->setText(address);
    form->HubField->setText(QString::fromStdString(reader.url("hub")));
    click(form->PublishBtn);
    EXPECT_EQ(outcome().Result, TPublishResult::Published);
    EXPECT_TRUE(outcome().Notes.isEmpty()) << lines().toStdString();
    // The hub got one POST to /hub whose form body asks it to publish the percent-encoded feed
    // address, and the log ends each post with a newline.
    EXPECT_EQ(reader.posts(), "/hub hub.mode=publish&hub.url=" +
                                  QUrl::toPercentEncoding(address).toStdString() + "\n");
    // The hub address is also written into the channel as an atom:link with rel "hub".
    EXPECT_EQ(channelAtomLink(loaded(published())->document(), u"hub"),
              QString::fromStdString(reader.url("hub")).toStdU16String());

    // An unchanged feed is no news to the hub.
    startPublishing();
    click(form->PublishBtn);
    EXPECT_EQ(outcome().Result, TPublishResult::Unchanged);
    const std::string posts = reader.posts();
    // Still one line in the log: an unchanged feed sends no second ping.
    EXPECT_EQ(std::count(posts.begin(), posts.end(), '\n'), 1) << posts;

    startPublishing(Topics + topic("third"));
    form->HubField->setText(QString::fromStdString(broken.url("hub")));
    click(form->PublishBtn);
    EXPECT_EQ(outcome().Result, TPublishResult::Published);
    ASSERT_EQ(outcome().Notes.size(), 1) << lines().toStdString();
    EXPECT_TRUE(outcome().Notes.front().startsWith("Warning: the hub ")) << lines().toStdString();
    EXPECT_TRUE(outcome().Notes.front().contains("status 500")) << lines().toStdString();
    EXPECT_NE(testsupport::readFile(failLog).find("hub.mode=publish"), std::string::npos);
}

TEST_F(Form1PublisherChecksTest, AWebDavLocationIsPublishedWithItsLogin) {
    testsupport::DavTestServer server;
    ASSERT_TRUE(server.start());
    const auto publishByDav = [&](const std::string& password) {
        startPublishing();
        form->FTPRadio->setChecked(true);
        form->FTPComboBox->setEditText(QString::fromStdString("dav://" + server.host() + "/feeds"));
        form->UserIDField->setText(QString::fromStdString(server.user));
        form->PasswordField->setText(QString::fromStdString(password));
        click(form->PublishBtn);
    };
    publishByDav("wrong");
    EXPECT_EQ(outcome().Result, TPublishResult::Failed);
    // A refused login fails with the FTP settings message, followed by the reason on its own line.
    EXPECT_EQ(dialogs.messages,
              QStringList{"Unable to publish Feed.  Check FTP settings.\nLogin to " +
                          QString::fromStdString(server.host()) + " refused"});
    publishByDav(server.password);
    EXPECT_EQ(outcome().Result, TPublishResult::Published) << lines().toStdString();
    EXPECT_EQ(QByteArray::fromStdString(server.read("feeds/news.xml")), readFile(feedPath()));
}

TEST_F(Form1PublisherChecksTest, AWebAddressAddedAsALocationBecomesAWebDavFolderWhenConfirmed) {
    startPublishing();
    // The prompt answers, taken in order: an https address that is confirmed, then an http one
    // that is declined.
    dialogs.promptAnswers = {QStringLiteral("https://dav.example.invalid/feeds/"),
                             QStringLiteral("http://dav.example.invalid/feeds/")};
    dialogs.yesNoAnswers = {true, false};
    click(form->AddFTPBtn);
    EXPECT_EQ(dialogs.messages, QStringList{"A web address is a location only as a WebDAV "
                                            "folder.\nPublish to it with WebDAV, as "
                                            "davs://dav.example.invalid/feeds/?"});
    EXPECT_EQ(form->FTPComboBox->currentText(), "davs://dav.example.invalid/feeds/");
    EXPECT_EQ(readFile(homePath(QStringLiteral("ftpsites.txt"))),
              "davs://dav.example.invalid/feeds/\r\n");
    // Not confirmed: nothing is added.
    click(form->AddFTPBtn);
    // The declined http address leaves the single saved location and the file as they were.
    EXPECT_EQ(form->FTPComboBox->count(), 1);
    EXPECT_EQ(readFile(homePath(QStringLiteral("ftpsites.txt"))),
              "davs://dav.example.invalid/feeds/\r\n");
}

} // namespace
