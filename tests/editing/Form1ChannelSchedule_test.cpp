// The channel's dates, time to live, skip lists and logo size, written on
// every focus exit, and the dates stamped at every start-up.
#include "form/EditingForm.h"

#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

namespace {

// The item as handed to feed() for every case; the expected channel strings end with its markup,
// so the channel's own elements are always written ahead of the first item.
const QByteArray item = "<item><title>T</title><pubDate>item date</pubDate></item>";
const std::string itemMarkup = "<item><title>T</title><pubDate>item date</pubDate></item>";
// The stamp the fixture's clock gives at start-up, in the RFC 822 form that RSS dates use; stamps
// holds pubDate and lastBuildDate both carrying it, the pair that start-up writes into the loaded
// feed.
const std::string startStamp = "Sat, 14 Mar 2026 09:26:53 +0000";
const std::string stamps =
    "<pubDate>" + startStamp + "</pubDate><lastBuildDate>" + startStamp + "</lastBuildDate>";

// Checks or unchecks each named entry, found by its exact text, so every name must be present in
// the list; it does not move the focus, so a write happens only when the focus later leaves the
// list.
void check(QListWidget* list, const QStringList& entries, bool on) {
    for (const QString& entry : entries)
        list->findItems(entry, Qt::MatchExactly)
            .value(0)
            ->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// Has no members of its own; startOn, enter, showPage, channelIn and the clock and dialog stubs
// all come from EditingFormFixture.
class Form1ChannelScheduleTest : public EditingFormFixture {};

TEST_F(Form1ChannelScheduleTest, AFreshStartCreatesTheFeedWithBothDatesBeforeTheFirstItem) {
    start();
    // With no feed configured, start-up creates Default.xml in the home folder: default title,
    // link and description, an empty image, the two stamps, then one blank item.
    const auto model = loaded(homePath("Default.xml"));
    EXPECT_EQ(markupOf(channelOf(model->document())),
              "<channel><title>Channel Title</title><link>http://</link><description>RSS Feed"
              "</description><image><title/><link/><url/></image>" +
                  stamps + "<item><title/><link/><description/></item></channel>");
    // The stamping leaves the start-up on the first topic.
    EXPECT_EQ(form->selectedNode(), form->channelNode()->child(0));
}

// Each case opens a fresh form on news.xml with its extra channel markup, focuses one control,
// removes the file, acts, then moves the focus away, so the file on disk can only come from that
// one focus exit.
TEST_F(Form1ChannelScheduleTest, EveryExitWritesItsElement) {
    using Act = void (*)(TForm1&);
    using Control = QWidget* (*)(TForm1&);
    // what labels the trace, extra is channel markup placed in the feed, control is the control to
    // focus, act is the edit made while it has the focus, and channel is the expected content of
    // the channel element.
    const struct {
        const char* what;
        QByteArray extra;
        Control control;
        Act act;
        std::string channel;
    } cases[] = {
        {"a date left unchanged is written again", "",
         [](TForm1& f) -> QWidget* { return f.TimePicker; }, [](TForm1&) {}, stamps + itemMarkup},
        {"a new time", "", [](TForm1& f) -> QWidget* { return f.TimePicker; },
         [](TForm1& f) { f.TimePicker->setTime(QTime(7, 5, 0)); },
         "<pubDate>Sat, 14 Mar 2026 07:05:00 +0000</pubDate><lastBuildDate>" + startStamp +
             "</lastBuildDate>" + itemMarkup},
        {"time to live typed", "", [](TForm1& f) -> QWidget* { return f.TTLSpin; },
         [](TForm1&) {
             // Selecting all first makes the typed digits replace the spin's text rather than add
             // to it.
             selectAll();
             type("60");
         },
         stamps + "<ttl>60</ttl>" + itemMarkup},
        {"time to live emptied", "<ttl>30</ttl>", [](TForm1& f) -> QWidget* { return f.TTLSpin; },
         [](TForm1&) {
             // Emptying the spin removes the ttl element that the feed started with, instead of
             // writing an empty one.
             selectAll();
             backspace();
         },
         stamps + itemMarkup},
        {"logo width", "<image><url>u</url></image>",
         [](TForm1& f) -> QWidget* { return f.ImageWSpin; },
         [](TForm1&) {
             // The width is added inside the image element the feed already has, after its url.
             selectAll();
             type("88");
         },
         "<image><url>u</url><width>88</width></image>" + stamps + itemMarkup},
        {"skip days in list order", "", [](TForm1& f) -> QWidget* { return f.DaysCheckListBox; },
         [](TForm1& f) {
             // Checked Saturday first, yet the expected element lists Monday first: the days are
             // written in list order, not click order.
             check(f.DaysCheckListBox, {"Saturday", "Monday"}, true);
         },
         stamps + "<skipDays><day>Monday</day><day>Saturday</day></skipDays>" + itemMarkup},
        {"no hour checked leaves the list empty", "<skipHours><hour>3</hour></skipHours>",
         [](TForm1& f) -> QWidget* { return f.HoursCheckListBox; },
         [](TForm1& f) { check(f.HoursCheckListBox, {"3"}, false); },
         "<skipHours/>" + stamps + itemMarkup},
    };
    // The form is reset at the end of each pass so the next startOn builds a new window on the new
    // file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startOn("news.xml", feed("Feed", item, c.extra));
        QWidget* control = c.control(*form);
        // The logo width spin sits on the logo tab and the other controls on the time tab; the tab
        // must be showing for enter to give the control the focus.
        showPage(form->ChannelPage, control == form->ImageWSpin ? form->LogoTab : form->TimeTab);
        enter(control);
        // With the file gone, even the first case, which changes nothing, proves that the exit
        // writes the element again.
        QFile::remove(feedPath());
        c.act(*form);
        // Tab walks the sections of a date or time; the focus leaves for another control.
        enter(control == form->TTLSpin ? static_cast<QWidget*>(form->HoursCheckListBox)
                                       : form->TTLSpin);
        // Leaving the time spin moves to the hours list and leaving any other control moves to the
        // time-to-live spin, so each case is checked after exactly one focus exit from its
        // control.
        EXPECT_EQ(channelIn(feedPath()), c.channel);
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
        form.reset();
    }
}

// The spin shows zero and the feed has no ttl, so leaving it without an edit must not create the
// removed file at all.
TEST_F(Form1ChannelScheduleTest, ATimeToLiveOfZeroWithoutOneWritesNothing) {
    startOn("news.xml", feed("Feed", item));
    showPage(form->ChannelPage, form->TimeTab);
    QFile::remove(feedPath());
    enter(form->TTLSpin);
    tab();
    EXPECT_FALSE(QFile::exists(feedPath()));
}

// Set Current replaces the date that was set by hand with the clock's date, and the written
// lastBuildDate equals the start-up stamp again.
TEST_F(Form1ChannelScheduleTest, SetCurrentWritesThePresentTime) {
    startOn("news.xml", feed("Feed", item));
    showPage(form->ChannelPage, form->TimeTab);
    form->BuildDatePicker->setDate(QDate(2001, 2, 3));
    click(form->SetBuildTimeBtn);
    EXPECT_EQ(form->BuildDatePicker->date(), QDate(2026, 3, 14));
    EXPECT_EQ(channelIn(feedPath()), stamps + itemMarkup);

    // Later in the session, "Set Current" is later too.
    const QDateTime later(QDate(2026, 3, 15), QTime(8, 0, 30), Qt::UTC);
    // Both clocks now return the later time, so the next Set Current must write it rather than the
    // time taken at start-up.
    setClocks([later] { return later; }, [later] { return later; });
    click(form->SetTimeBtn);
    EXPECT_NE(channelIn(feedPath()).find("<pubDate>Sun, 15 Mar 2026 08:00:30 +0000</pubDate>"),
              std::string::npos)
        << channelIn(feedPath());
}

// The typed 200 stays in the spin's text while it has the focus; only on leaving is it held to
// 144, both in the file and in the spin's value.
TEST_F(Form1ChannelScheduleTest, ALogoWidthTypedOverTheLimitIsHeldToIt) {
    startOn("news.xml", feed("Feed", item, "<image><url>u</url></image>"));
    showPage(form->ChannelPage, form->LogoTab);
    enter(form->ImageWSpin);
    selectAll();
    type("200");
    EXPECT_EQ(form->ImageWSpin->cleanText(), QStringLiteral("200"));
    enter(form->ImageHSpin);
    EXPECT_NE(channelIn(feedPath()).find("<width>144</width>"), std::string::npos)
        << channelIn(feedPath());
    EXPECT_EQ(form->ImageWSpin->value(), 144);
}

// The backup saved first is the state that undo returns to; the checks made after it reach the
// file through the focus exits.
TEST_F(Form1ChannelScheduleTest, UndoShowsTheSkipListsOfTheFeedItGoesBackTo) {
    startOn("news.xml", feed("Feed", item));
    form->SaveXMLFile(form->BackupFilePath);
    showPage(form->ChannelPage, form->TimeTab);
    enter(form->HoursCheckListBox);
    check(form->HoursCheckListBox, {"3"}, true);
    enter(form->DaysCheckListBox);
    check(form->DaysCheckListBox, {"Monday"}, true);
    enter(form->TTLSpin);
    ASSERT_NE(channelIn(feedPath()).find("<day>Monday</day>"), std::string::npos);
    form->UndoBtnClick();
    EXPECT_EQ(form->HoursCheckListBox->item(3)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form->DaysCheckListBox->item(0)->checkState(), Qt::Unchecked);
    // Leaving the lists writes back what the feed holds, not the old checks.
    enter(form->HoursCheckListBox);
    // Entering and leaving both lists after the undo would write the old checks again if undo had
    // left them on screen.
    enter(form->DaysCheckListBox);
    enter(form->TTLSpin);
    EXPECT_EQ(channelIn(feedPath()).find("<hour>"), std::string::npos) << channelIn(feedPath());
    EXPECT_EQ(channelIn(feedPath()).find("<day>"), std::string::npos) << channelIn(feedPath());
}

// The time-to-live edit is a channel change made after the backup; undo must restore the feed
// without rewriting the backup file, whose bytes are compared with their copy.
TEST_F(Form1ChannelScheduleTest, UndoAfterAChannelChangeRestoresTheLastTopicChange) {
    startOn("news.xml", feed("Feed", item));
    form->SaveXMLFile(form->BackupFilePath);
    const QByteArray backup = readFile(backupPath());
    showPage(form->ChannelPage, form->TimeTab);
    enter(form->TTLSpin);
    selectAll();
    type("5");
    tab();
    ASSERT_NE(channelIn(feedPath()).find("<ttl>5</ttl>"), std::string::npos);
    form->UndoBtnClick();
    EXPECT_EQ(channelIn(feedPath()), stamps + itemMarkup);
    EXPECT_EQ(readFile(backupPath()), backup);
}
