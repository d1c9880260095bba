// The podcast fields through the window: the Podcast tab of the Feed Info
// page, the topic editor's Podcast group and Choose file, read back from the
// file the window wrote and by a podcast app's parser.
#include "feed/PodcastFields.h"
#include "feed/PodcastGuid.h"
#include "form/EditingForm.h"
#include "support/ChildProcess.h"
#include "support/ScriptedServer.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>

// Readable failures: every field on one line.
inline void PrintTo(const PodcastChannel& c, std::ostream* out) {
    // GoogleTest prints a value through a matching PrintTo overload when an assertion fails; here
    // each text field is shown in brackets, converted to UTF-8 through QString, and the two flags
    // follow at the end.
    for (const std::u16string* field :
         {&c.author, &c.ownerName, &c.ownerEmail, &c.image, &c.category, &c.subcategory,
          &c.explicitContent, &c.type, &c.newFeedUrl, &c.guid, &c.locked, &c.lockedOwner,
          &c.fundingUrl, &c.fundingText})
        *out << '[' << QString::fromStdU16String(*field).toStdString() << ']';
    *out << " block " << c.block << " complete " << c.complete;
}

namespace {

// Declares the itunes namespace on the root, which makes the form show the Podcast tab, and has a
// channel link for the guid and two items to edit.
const QByteArray podcastFeed =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
    "<channel><title>Show</title><link>https://example.com/show</link>"
    "<description>About it</description>"
    "<item><title>One</title><description>First</description></item>"
    "<item><title>Two</title><description>Second</description></item>"
    "</channel></rss>\n";

// Runs a Python script over a file; its standard output and error.
std::string runPython(const std::string& script, const QString& path) {
    // The script goes inside single quotes and the path follows as the script's first argument, so
    // scripts passed here must use only double quotes.
    const std::string command = "/usr/bin/python3 -c '" + script + "' '" + path.toStdString() + "'";
    const testsupport::ShellRun r = testsupport::runShell(command);
    // A nonzero exit fails the test but still returns the output, so the caller's comparison shows
    // what the script printed.
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

} // namespace

class Form1PodcastTest : public EditingFormFixture {
protected:
    void startOnPodcast() { startOn(QStringLiteral("news.xml"), podcastFeed); }

    // Checks the tab's visibility through its index in the tab widget rather than through the tab
    // page itself.
    bool podcastTabShown() const {
        return form->FeedTabs->isTabVisible(form->FeedTabs->indexOf(form->PodcastTab));
    }

    // Types text over a field of the Podcast tab and leaves it.
    void fill(QLineEdit* field, const QString& text) {
        // The Podcast tab is shown before each field, since an earlier step may have switched the
        // page; leaving with Tab is what makes the form write the field.
        showPage(form->ChannelPage, form->PodcastTab);
        enter(field);
        selectAll();
        type(text);
        tab();
    }

    // Chooses an entry of a list as the user would.
    static void choose(QComboBox* box, const QString& entry) {
        // A missing entry stops the helper with a message naming it, before any index is set.
        const int index = box->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice,
        // so it is emitted here to reach the handlers a real choice would reach.
        emit box->activated(index);
    }

    // Loads the file fresh on each call, so it reports what was written and not what the form
    // holds in memory.
    PodcastChannel channelOnDisk() { return readPodcastChannel(loaded(feedPath())->document()); }

    void editTopic(int index) {
        showPage(form->TopicsPage);
        selectTopic(index);
        click(form->EditBtn);
        // Lets queued events run so the editor's controls are laid out and visible before the test
        // inspects them.
        QApplication::processEvents();
    }
};

TEST_F(Form1PodcastTest, TheTabShowsForAnItunesFeedOrWhenTheBoxIsChecked) {
    // The feed declares the itunes namespace, so the tab shows without any setting.
    startOnPodcast();
    EXPECT_TRUE(podcastTabShown());
    form.reset();

    // A plain feed hides the tab; checking the box shows it and stores "1" under the Podcast key
    // in the settings section named by the feed's path, which is read again after a restart.
    startOn(QStringLiteral("news.xml"), feed("Feed", "<item><title>T</title></item>"));
    EXPECT_FALSE(podcastTabShown());
    showPage(form->ChannelPage, form->RequiredTab);
    form->PodcastCheck->click();
    EXPECT_TRUE(podcastTabShown());
    EXPECT_EQ(settings().readString(feedPath(), QStringLiteral("Podcast"), {}), "1");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    form.reset();
    start();
    EXPECT_TRUE(podcastTabShown()) << "kept for the feed in its section";
    EXPECT_TRUE(form->PodcastCheck->isChecked());
}

TEST_F(Form1PodcastTest, ChannelFieldsAreWrittenReadBackAndKeptByOtherEdits) {
    startOnPodcast();
    fill(form->PodcastAuthorEdit, QStringLiteral("Ann Author"));
    fill(form->PodcastOwnerNameEdit, QStringLiteral("Owen Owner"));
    fill(form->PodcastOwnerEmailEdit, QStringLiteral("owen@example.com"));
    fill(form->PodcastImageEdit, QStringLiteral("https://example.com/art.jpg"));
    fill(form->PodcastNewFeedUrlEdit, QStringLiteral("https://example.com/new.xml"));
    fill(form->PodcastLockedOwnerEdit, QStringLiteral("owen@example.com"));
    fill(form->PodcastFundingUrlEdit, QStringLiteral("https://example.com/donate"));
    fill(form->PodcastFundingTextEdit, QStringLiteral("Support the show"));
    // Choosing a category refills the subcategory list, so the subcategory can only be chosen
    // after it.
    choose(form->PodcastCategoryBox, QStringLiteral("Health & Fitness"));
    // The subcategories follow the category chosen.
    EXPECT_GE(form->PodcastSubcategoryBox->findText(QStringLiteral("Mental Health")), 0);
    EXPECT_LT(form->PodcastSubcategoryBox->findText(QStringLiteral("Tech News")), 0);
    choose(form->PodcastSubcategoryBox, QStringLiteral("Mental Health"));
    choose(form->PodcastExplicitBox, QStringLiteral("false"));
    choose(form->PodcastTypeBox, QStringLiteral("serial"));
    choose(form->PodcastLockedBox, QStringLiteral("yes"));
    form->PodcastBlockCheck->click();
    form->PodcastCompleteCheck->click();
    // The guid is derived from the channel link, so the expected value is podcastGuidFor applied
    // to that link.
    click(form->PodcastGuidBtn);

    PodcastChannel expected;
    expected.author = u"Ann Author";
    expected.ownerName = u"Owen Owner";
    expected.ownerEmail = u"owen@example.com";
    expected.image = u"https://example.com/art.jpg";
    expected.category = u"Health & Fitness";
    expected.subcategory = u"Mental Health";
    expected.explicitContent = u"false";
    expected.type = u"serial";
    expected.newFeedUrl = u"https://example.com/new.xml";
    expected.block = true;
    expected.complete = true;
    expected.guid = podcastGuidFor(u"https://example.com/show");
    expected.locked = u"yes";
    expected.lockedOwner = u"owen@example.com";
    expected.fundingUrl = u"https://example.com/donate";
    expected.fundingText = u"Support the show";
    EXPECT_EQ(channelOnDisk(), expected);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();

    // Another channel field, and another category, leave the rest alone.
    showPage(form->ChannelPage, form->RequiredTab);
    // A title change and a new category each rewrite the file; only the subcategory, which
    // belonged to the old category, is cleared, and the namespace stays on the root.
    enter(form->TitleEdit);
    selectAll();
    type(QStringLiteral("Renamed"));
    tab();
    choose(form->PodcastCategoryBox, QStringLiteral("Technology"));
    expected.category = u"Technology";
    expected.subcategory.clear();
    EXPECT_EQ(channelOnDisk(), expected);
    EXPECT_EQ(loaded(feedPath())->document()->documentElement()->getAttribute(u"xmlns:itunes"),
              ItunesNamespace);

    form.reset();
    // After a restart the controls are filled from the file, which shows the fields survive a full
    // reload.
    start();
    EXPECT_EQ(form->PodcastAuthorEdit->text(), "Ann Author");
    EXPECT_EQ(form->PodcastOwnerEmailEdit->text(), "owen@example.com");
    EXPECT_EQ(form->PodcastCategoryBox->currentText(), "Technology");
    EXPECT_EQ(form->PodcastTypeBox->currentText(), "serial");
    EXPECT_EQ(form->PodcastLockedBox->currentText(), "yes");
    EXPECT_TRUE(form->PodcastBlockCheck->isChecked());
    EXPECT_EQ(form->PodcastGuidEdit->text().toStdU16String(), expected.guid);
    EXPECT_EQ(form->PodcastFundingTextEdit->text(), "Support the show");
    EXPECT_EQ(form->TitleEdit->text(), "Renamed");
}

TEST_F(Form1PodcastTest, AFeedsOwnSpellingIsShownAndKeptUntilAnotherIsChosen) {
    // Both values are outside the form's lists: "yes" for explicit and a category that is not in
    // the category list.
    const QByteArray bytes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
        "<channel><title>Show</title><link>https://example.com/show</link>"
        "<description>About it</description><itunes:explicit>yes</itunes:explicit>"
        "<itunes:category text=\"Made Up\"/><item><title>One</title></item></channel></rss>\n";
    startOn(QStringLiteral("news.xml"), bytes);
    // The feed's own spelling is added to the lists and selected, so it is shown as the feed has
    // it.
    EXPECT_EQ(form->PodcastExplicitBox->currentText(), "yes");
    EXPECT_EQ(form->PodcastCategoryBox->currentText(), "Made Up");
    const int entries = form->PodcastExplicitBox->count();
    fill(form->PodcastAuthorEdit, QStringLiteral("Ann"));
    // Leaving the author field writes and reloads the feed; the entry count stays the same, so the
    // reload does not add the spelling a second time.
    EXPECT_EQ(form->PodcastExplicitBox->count(), entries) << "a reload adds the spelling once";
    std::string channel = channelIn(feedPath());
    EXPECT_NE(channel.find("<itunes:explicit>yes</itunes:explicit>"), std::string::npos) << channel;
    EXPECT_NE(channel.find("<itunes:category text=\"Made Up\"/>"), std::string::npos) << channel;
    EXPECT_NE(channel.find("<itunes:author>Ann</itunes:author>"), std::string::npos) << channel;

    // Once another value is chosen the feed no longer uses the old spelling and its entry is
    // removed, leaving one entry fewer.
    choose(form->PodcastExplicitBox, QStringLiteral("false"));
    EXPECT_EQ(form->PodcastExplicitBox->count(), entries - 1) << "gone once the feed drops it";
    channel = channelIn(feedPath());
    EXPECT_NE(channel.find("<itunes:explicit>false</itunes:explicit>"), std::string::npos)
        << channel;
}

TEST_F(Form1PodcastTest, TheGuidNeedsALink) {
    // The channel has no link, so no guid can be derived: one message appears and neither the
    // field nor the file gets a guid.
    startOn(QStringLiteral("news.xml"),
            "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
            "<channel><title>Show</title><description>d</description></channel></rss>");
    showPage(form->ChannelPage, form->PodcastTab);
    click(form->PodcastGuidBtn);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(form->PodcastGuidEdit->text().isEmpty());
    EXPECT_TRUE(channelOnDisk().guid.empty());
}

TEST_F(Form1PodcastTest, ATopicsPodcastFieldsAreSavedAndReadOnEdit) {
    // podcast:season is shown by no control: Save keeps it.
    const QByteArray bytes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
        "xmlns:podcast=\"https://podcastindex.org/namespace/1.0\">"
        "<channel><title>Show</title><link>https://example.com/show</link>"
        "<description>About it</description>"
        "<item><title>One</title><description>First</description></item>"
        "<item><title>Two</title><description>Second</description>"
        "<podcast:season>2</podcast:season></item>"
        "</channel></rss>\n";
    startOn(QStringLiteral("news.xml"), bytes);
    // Index 1 is the second item, the one that carries podcast:season.
    editTopic(1);
    ASSERT_FALSE(form->InViewMode);
    // The toggle shows the episode group; its fields are filled directly and the two lists through
    // choose.
    click(form->EpisodeToggle);
    EXPECT_TRUE(form->EpisodeFields->isVisible());
    form->EpisodeDurationEdit->setText(QStringLiteral("01:02:03"));
    form->EpisodeNumberEdit->setText(QStringLiteral("4"));
    form->EpisodeSeasonEdit->setText(QStringLiteral("2"));
    choose(form->EpisodeTypeBox, QStringLiteral("bonus"));
    choose(form->EpisodeExplicitBox, QStringLiteral("true"));
    form->EpisodeImageEdit->setText(QStringLiteral("https://example.com/ep4.png"));
    form->EpisodeTitleEdit->setText(QStringLiteral("Episode Four"));
    form->EpisodeTranscriptUrlEdit->setText(QStringLiteral("https://example.com/ep4.vtt"));
    form->EpisodeTranscriptTypeEdit->setText(QStringLiteral("text/vtt"));
    form->EpisodeChaptersUrlEdit->setText(QStringLiteral("https://example.com/ep4.json"));
    form->EpisodeChaptersTypeEdit->setText(QStringLiteral("application/json+chapters"));
    form->EpisodePersonNameEdit->setText(QStringLiteral("Gus Guest"));
    form->EpisodePersonRoleEdit->setText(QStringLiteral("guest"));
    form->EpisodePersonHrefEdit->setText(QStringLiteral("https://example.com/gus"));
    form->EpisodePersonImgEdit->setText(QStringLiteral("https://example.com/gus.jpg"));
    click(form->SaveBtn);
    // Saving returns to view mode, which the assertion confirms before the file is read.
    ASSERT_TRUE(form->InViewMode);

    PodcastItem expected;
    expected.duration = u"01:02:03";
    expected.episode = u"4";
    expected.season = u"2";
    expected.episodeType = u"bonus";
    expected.explicitContent = u"true";
    expected.image = u"https://example.com/ep4.png";
    expected.title = u"Episode Four";
    expected.transcriptUrl = u"https://example.com/ep4.vtt";
    expected.transcriptType = u"text/vtt";
    expected.chaptersUrl = u"https://example.com/ep4.json";
    expected.chaptersType = u"application/json+chapters";
    expected.personName = u"Gus Guest";
    expected.personRole = u"guest";
    expected.personHref = u"https://example.com/gus";
    expected.personImg = u"https://example.com/gus.jpg";
    expected.podcastSeason = u"2";
    {
        const auto model = loaded(feedPath());
        // The edited item reads back with every field, including the season element no control
        // shows; the first item has none.
        EXPECT_EQ(readPodcastItem(itemsOf(model->document()).item(1)), expected);
        EXPECT_EQ(readPodcastItem(itemsOf(model->document()).item(0)), PodcastItem{});
    }

    // The other topic shows none of them; the edited one all, after a restart.
    editTopic(0);
    EXPECT_TRUE(form->EpisodeTitleEdit->text().isEmpty());
    click(form->CancelBtn);
    form.reset();
    start();
    editTopic(1);
    EXPECT_EQ(form->EpisodeTitleEdit->text(), "Episode Four");
    EXPECT_EQ(form->EpisodeTypeBox->currentText(), "bonus");
    EXPECT_EQ(form->EpisodePersonImgEdit->text(), "https://example.com/gus.jpg");
    // Saving unchanged writes the same fields back.
    form->TopicAuthor->setText(QStringLiteral("someone@example.com (Some One)"));
    click(form->SaveBtn);
    EXPECT_EQ(readPodcastItem(itemsOf(loaded(feedPath())->document()).item(1)), expected);

    // A new topic starts with empty podcast fields.
    showPage(form->TopicsPage);
    // Adding a topic clears the episode controls, even though the last topic edited had them
    // filled.
    click(form->AddBtn);
    EXPECT_TRUE(form->EpisodeTitleEdit->text().isEmpty());
    EXPECT_TRUE(form->EpisodeTypeBox->currentText().isEmpty());
}

TEST_F(Form1PodcastTest, ChooseFileFillsTheEnclosureAndAPodcastAppReadsTheFeed) {
    // The file name holds a space, so the expected enclosure address shows it percent-encoded.
    const QString media = homePath(QStringLiteral("media/Episode 1.mp3"));
    QDir().mkpath(homePath(QStringLiteral("media")));
    // ffmpeg writes three seconds of a sine tone as MP3; the test stops if it fails.
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i "
                                "sine=frequency=440:duration=3 -c:a libmp3lame '" +
                                media.toStdString() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    startOnPodcast();
    // The media address and folder are stored in the settings section named by the feed's path,
    // not in the feed.
    fill(form->MediaAddressEdit, QStringLiteral("https://cdn.example.com/show"));
    fill(form->MediaFolderEdit, homePath(QStringLiteral("media")));
    EXPECT_EQ(settings().readString(feedPath(), QStringLiteral("MediaAddress"), {}),
              "https://cdn.example.com/show");
    EXPECT_EQ(settings().readString(feedPath(), QStringLiteral("MediaFolder"), {}),
              homePath(QStringLiteral("media")));
    fill(form->PodcastAuthorEdit, QStringLiteral("Ann Author"));
    choose(form->PodcastCategoryBox, QStringLiteral("Technology"));
    choose(form->PodcastExplicitBox, QStringLiteral("false"));
    fill(form->PodcastImageEdit, QStringLiteral("https://example.com/art.jpg"));

    editTopic(0);
    // The stubbed file dialog answers with the next queued path, so Choose file picks this one.
    dialogs.fileAnswers.push_back(media);
    click(form->ChooseMediaBtn);
    // The enclosure address is the media address, a slash and the encoded file name; the length is
    // the file's size in bytes, the type comes from the file, and the duration is read as
    // 00:00:03.
    EXPECT_EQ(form->TopicEnclosure->text(), "https://cdn.example.com/show/Episode%201.mp3");
    EXPECT_EQ(form->EnclosureLength->text(), QString::number(QFileInfo(media).size()));
    EXPECT_EQ(form->EnclosureType->text(), "audio/mpeg");
    EXPECT_EQ(form->EpisodeDurationEdit->text(), "00:00:03");
    EXPECT_TRUE(form->EnclosureLength->isVisible());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    click(form->SaveBtn);
    ASSERT_TRUE(form->InViewMode);

    // Parses the saved feed with the podcastparser library and prints channel and episode fields
    // on two lines, separated by spaces.
    const std::string script =
        "import sys, podcastparser\n"
        "f = podcastparser.parse(\"file://\" + sys.argv[1], open(sys.argv[1], \"rb\"))\n"
        "e = f[\"episodes\"][0]\n"
        "m = e[\"enclosures\"][0]\n"
        "print(f[\"itunes_author\"], f[\"itunes_categories\"][0][0], f[\"explicit\"],\n"
        "      f[\"cover_url\"])\n"
        "print(e[\"title\"], e[\"total_time\"], m[\"url\"], m[\"mime_type\"], m[\"file_size\"])\n";
    // An explicit value of "false" prints as Python's False, and the three-second duration prints
    // as 3.
    EXPECT_EQ(runPython(script, feedPath()),
              "Ann Author Technology False https://example.com/art.jpg\n"
              "One 3 https://cdn.example.com/show/Episode%201.mp3 audio/mpeg " +
                  std::to_string(QFileInfo(media).size()) + "\n");
}

TEST_F(Form1PodcastTest, ChooseFileOnAFileThatIsNoMediaSaysSo) {
    // The file has an .mp3 name but holds plain text, so it cannot be read as media.
    const QString text = homePath(QStringLiteral("notes.mp3"));
    writeFile(text, "plain words, no sound");
    startOnPodcast();
    editTopic(0);
    dialogs.fileAnswers.push_back(text);
    click(form->ChooseMediaBtn);
    // One message reports it; the length is still the byte count, 21 for the text written, the
    // type stays empty, and the enclosure is the bare file name since no media address is set.
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(form->EnclosureLength->text(), "21");
    EXPECT_TRUE(form->EnclosureType->text().isEmpty());
    EXPECT_EQ(form->TopicEnclosure->text(), "notes.mp3");
}

TEST_F(Form1PodcastTest, CheckPublicationAsksTheServersOfAPodcast) {
    // The server answers its one scripted connection with a 404 status and then closes it.
    ScriptedServer server;
    ASSERT_TRUE(server.listening());
    server.addScript(
        {ScriptedServer::send("HTTP/1.0 404 Not Found\r\n\r\n"), ScriptedServer::close()});
    const QByteArray missing = server.url(QStringLiteral("/1.mp3")).toUtf8();
    const QByteArray bytes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
        "<channel><title>Show</title><link>https://example.com/show</link>"
        "<description>About it</description>"
        "<item><title>One</title><description>First</description><enclosure url=\"" +
        missing + "\" length=\"1000\" type=\"audio/mpeg\"/></item></channel></rss>\n";
    startOn(QStringLiteral("news.xml"), bytes);
    // Checking the publication must request the enclosure address once, for the path given to the
    // server.
    form->MPCheck->trigger();
    ASSERT_EQ(server.connectionCount(), 1);
    EXPECT_TRUE(server.requestLine(0).contains(" /1.mp3 ")) << server.requestLine(0).data();
    ASSERT_EQ(dialogs.findingLists.size(), 1);
    QStringList messages;
    // The findings are gathered from the one list the dialog stub received, and the joined text
    // must name the enclosure and its status.
    for (const FindingRow& row : dialogs.findingLists[0])
        messages << row.message;
    EXPECT_TRUE(messages.join('\n').contains(QStringLiteral("the enclosure \"") +
                                             QString::fromUtf8(missing) +
                                             QStringLiteral("\" does not answer (status 404)")))
        << messages.join('\n').toStdString();
}
