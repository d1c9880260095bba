// Selector capture in the window: the dialog driven by keys over a page
// served on 127.0.0.1, its live preview, and the topics its Capture makes.
#include "app/SettingsKeys.h"
#include "capture/SelectorCaptureDialog.h"
#include "capture/SelectorSettings.h"
#include "form/FormFixture.h"
#include "support/PageServer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

namespace {

// Builds one post as the selectors see it: an article of class post holding an h2 link to path, a
// time element whose datetime attribute and text are both iso, and a p of class sum holding the
// summary. The path goes into the href exactly as given, rooted or relative.
QByteArray article(const char* path, const char* headline, const char* iso, const char* summary) {
    return QByteArray("<article class=\"post\"><h2><a href=\"") + path + "\">" + headline +
           "</a></h2><time datetime=\"" + iso + "\">" + iso + "</time><p class=\"sum\">" + summary +
           "</p></article>";
}

// A blog index: a menu, three posts, and a link to the older posts.
const QByteArray blog =
    "<!DOCTYPE html><html><head><title>Blog</title>"
    "<link rel=\"next\" href=\"/older.html\"></head><body>"
    "<nav><a href=\"/\">Home</a> <a href=\"/about.html\">About</a></nav>" +
    article("/p/storm.html", "Storm warning", "2026-12-01T07:05:00Z", "Wind and rain tonight.") +
    article("/p/fair.html", "Village fair", "2026-11-30T18:00:00Z", "Stalls and music.") +
    article("p/road.html", "Road closed", "2026-11-29T09:30:00Z", "Works until Friday.") +
    "</body></html>";
// The older posts, which point back at the first page.
const QByteArray older = "<!DOCTYPE html><html><head><link rel=\"next\" href=\"/blog.html\">"
                         "</head><body>" +
                         article("/p/old.html", "Old news", "2026-11-01T12:00:00Z", "Long ago.") +
                         "</body></html>";

} // namespace

// Each test starts with a feed file news.xml holding one item titled Existing, named in settings
// as the file to publish, and a local server offering the blog index and its older page. Tests
// open the dialog by keys, then check the preview table, the status text, the feed file, the
// stored per-feed settings and the paths the server was asked for.
class Form1SelectorCaptureTest : public FormFixture {
protected:
    // Serves fixed responses per path and records each requested path, which the tests compare to
    // tell how many pages a capture fetched.
    PageServer server;
    QString feedPath;

    // The feed is written and its path stored before any test calls start, so the window opens on
    // this file and every headline list begins with Existing.
    void SetUp() override {
        FormFixture::SetUp();
        feedPath = homePath(QStringLiteral("news.xml"));
        const QByteArray feedBefore =
            feed("News", "<item><title><![CDATA[Existing]]></title>"
                         "<link>http://news.test/existing.html</link></item>");
        writeFile(feedPath, feedBefore);
        settings().writeString(SettingsKeys::PublicationSection, SettingsKeys::FilePath, feedPath);
        // Each page's rel=next link points at the other, so following pages from the blog index
        // loops back to it; FollowingPagesStopsAtAPageAlreadyRead relies on that loop.
        server.serve("/blog.html", {blog});
        server.serve("/older.html", {older});
    }

    // Opens the dialog over the page at path from the Topics page, by keys.
    TSelectorCaptureDialog* openDialog(const QString& path) {
        // Events are processed after switching pages so the Topics page is current before its
        // field is filled and its button pressed.
        start();
        form->Page->setCurrentWidget(form->TopicsPage);
        QApplication::processEvents();
        form->CaptureSiteEdit->setText(server.url(path));
        form->SelectorsBtn->setFocus();
        // Space on the focused button presses it, as a keyboard user would, and the dialog is then
        // read back from the form. EXPECT is used because a fatal gtest assertion cannot sit in a
        // function that returns a value, so each caller asserts on the returned pointer.
        QTest::keyClick(form->SelectorsBtn, Qt::Key_Space);
        TSelectorCaptureDialog* dialog = form->SelectorDialog;
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }

    // Types into a field of the dialog as a user would, then lets the
    // delayed preview run.
    static void type(TSelectorCaptureDialog* dialog, QLineEdit* edit, const QString& text) {
        edit->setFocus();
        // Ctrl+A selects what the field already holds so the typed text replaces it;
        // AFailedFetchOrABadSelectorIsShownInTheDialog retypes the Item field from article[ to
        // article and depends on this.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        // The preview follows the typing a moment later, by itself.
        EXPECT_TRUE(dialog->previewPending());
        // previewPending must be true straight after the last key, so the preview is deferred
        // rather than run at once; qWaitFor then runs the event loop until it clears or its
        // default timeout of five seconds passes.
        EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->previewPending(); }));
    }

    static QLineEdit* field(TSelectorCaptureDialog* dialog, TSelectorField f) {
        // The enum value is used as the index, so the order of SelectorEdits must follow the order
        // of TSelectorField.
        return dialog->SelectorEdits[static_cast<std::size_t>(f)];
    }

    // Reads one column's text for every row, top to bottom; every row is expected to hold an item
    // in column c.
    static QStringList column(const QTableWidget* table, int c) {
        QStringList out;
        for (int row = 0; row < table->rowCount(); ++row)
            out << table->item(row, c)->text();
        return out;
    }

    // Settings for a feed live in a section named by the feed's path; the default (none) tells an
    // absent key apart from one stored empty.
    QString stored(const QString& key) const {
        return settings().readString(feedPath, key, QStringLiteral("(none)"));
    }
};

TEST_F(Form1SelectorCaptureTest, TheDialogPreviewsAsItIsTypedAndCapturesAsOneUndoStep) {
    TSelectorCaptureDialog* dialog = openDialog(QStringLiteral("/blog.html"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->AddressEdit->text(), server.url(QStringLiteral("/blog.html")));
    // On opening, focus rests in the Item field, the table is empty and Capture is disabled, since
    // no selector has found stories yet.
    EXPECT_EQ(QApplication::focusWidget(), field(dialog, TSelectorField::Item));
    EXPECT_EQ(dialog->PreviewTable->rowCount(), 0);
    EXPECT_FALSE(dialog->CaptureBtn->isEnabled());

    // Only the Item selector is typed, yet columns 0 and 1 fill with headlines and links found
    // inside each article.
    type(dialog, field(dialog, TSelectorField::Item), QStringLiteral("article.post"));
    EXPECT_EQ(column(dialog->PreviewTable, 0),
              (QStringList{QStringLiteral("Storm warning"), QStringLiteral("Village fair"),
                           QStringLiteral("Road closed")}));
    // Links come out absolute against the page address: the third post's href is the relative
    // p/road.html, which resolved against /blog.html gives /p/road.html like the two rooted ones.
    EXPECT_EQ(column(dialog->PreviewTable, 1),
              (QStringList{server.url(QStringLiteral("/p/storm.html")),
                           server.url(QStringLiteral("/p/fair.html")),
                           server.url(QStringLiteral("/p/road.html"))}));
    EXPECT_EQ(dialog->StatusLabel->text(), QStringLiteral("3 stories"));

    type(dialog, field(dialog, TSelectorField::Date), QStringLiteral("time"));
    type(dialog, field(dialog, TSelectorField::Summary), QStringLiteral("p.sum"));
    // The time element's 2026-12-01T07:05:00Z is shown in RFC 822 form, Tue, 01 Dec 2026 07:05:00
    // +0000, the same form the written feed's pubDate takes.
    EXPECT_EQ(column(dialog->PreviewTable, 2).value(0),
              QStringLiteral("Tue, 01 Dec 2026 07:05:00 +0000"));
    EXPECT_EQ(column(dialog->PreviewTable, 3).value(2), QStringLiteral("Works until Friday."));

    // Enter in a field is Capture.
    QTest::keyClick(field(dialog, TSelectorField::Summary), Qt::Key_Return);

    // After Enter the dialog is gone and the three stories follow Existing in page order; the
    // third post's 2026-11-29T09:30:00Z is written as Sun, 29 Nov 2026 09:30:00 +0000.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(headlines(),
              (QStringList{QStringLiteral("Existing"), QStringLiteral("Storm warning"),
                           QStringLiteral("Village fair"), QStringLiteral("Road closed")}));
    const QByteArray written = readFile(feedPath);
    EXPECT_TRUE(written.contains("<pubDate>Sun, 29 Nov 2026 09:30:00 +0000</pubDate>"));
    EXPECT_TRUE(written.contains("<description><![CDATA[Stalls and music.]]>")) << written.data();
    // The guid is the absolute link, marked as a permalink.
    EXPECT_TRUE(written.contains("<guid isPermaLink=\"true\">" +
                                 server.url(QStringLiteral("/p/storm.html")).toUtf8() + "</guid>"));
    // No message was shown; on failure the messages are printed joined by |.
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u'|').toStdString();
    // The selectors are the feed's, for the next dialog and unattended runs.
    EXPECT_EQ(stored(SelectorKeys::ItemSelector), QStringLiteral("article.post"));
    EXPECT_EQ(stored(SelectorKeys::SummarySelector), QStringLiteral("p.sum"));
    // Besides the selectors, the feed records 1 under SelectorCapture and, under Capture, the
    // address it was captured from.
    EXPECT_EQ(stored(SelectorKeys::SelectorCapture), QStringLiteral("1"));
    EXPECT_EQ(stored(SettingsKeys::Capture), server.url(QStringLiteral("/blog.html")));
    // The first page only: one page is the default.
    EXPECT_EQ(server.requestedPaths(), QList<QByteArray>{"/blog.html"});

    // One Undo takes the whole capture back.
    QTest::mouseClick(form->UndoBtn, Qt::LeftButton);
    // A single Undo restores the list as it was before Capture, so the three added stories form
    // one undo step.
    EXPECT_EQ(headlines(), QStringList{QStringLiteral("Existing")});
}

TEST_F(Form1SelectorCaptureTest, SuggestProposesSelectorsAndEscapeMakesNothing) {
    TSelectorCaptureDialog* dialog = openDialog(QStringLiteral("/blog.html"));
    ASSERT_TRUE(dialog);
    const QByteArray feedBefore = readFile(feedPath);
    dialog->SuggestBtn->setFocus();
    // Suggest is pressed by Space with focus on it, as a keyboard user would.
    QTest::keyClick(dialog->SuggestBtn, Qt::Key_Space);

    // Suggest fills at least the Item selector and at once previews the same three posts, which
    // also enables Capture.
    EXPECT_FALSE(field(dialog, TSelectorField::Item)->text().isEmpty());
    EXPECT_EQ(column(dialog->PreviewTable, 0),
              (QStringList{QStringLiteral("Storm warning"), QStringLiteral("Village fair"),
                           QStringLiteral("Road closed")}));
    EXPECT_TRUE(dialog->CaptureBtn->isEnabled());

    // Escape goes to the dialog itself, not to a field, so no Capture by Enter is involved.
    QTest::keyClick(dialog, Qt::Key_Escape);

    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(headlines(), QStringList{QStringLiteral("Existing")});
    // Dismissing leaves the feed byte for byte unchanged, creates no news.bak beside it and stores
    // no selectors, so the Item key still reads as the (none) default.
    EXPECT_EQ(readFile(feedPath), feedBefore);
    EXPECT_FALSE(QFile::exists(homePath(QStringLiteral("news.bak"))));
    EXPECT_EQ(stored(SelectorKeys::ItemSelector), QStringLiteral("(none)"));
}

// What stands in the way of a preview is said in the dialog, and Capture
// waits for stories.
TEST_F(Form1SelectorCaptureTest, AFailedFetchOrABadSelectorIsShownInTheDialog) {
    // /gone.html is never served, so the fetch fails with 404, which the status label must
    // contain; with no page loaded, Capture and Suggest stay disabled.
    TSelectorCaptureDialog* dialog = openDialog(QStringLiteral("/gone.html"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->StatusLabel->text().contains(QStringLiteral("404")))
        << dialog->StatusLabel->text().toStdString();
    EXPECT_FALSE(dialog->CaptureBtn->isEnabled());
    EXPECT_FALSE(dialog->SuggestBtn->isEnabled());

    // Another address, loaded by Enter in the address field.
    dialog->AddressEdit->setText(server.url(QStringLiteral("/blog.html")));
    // Enter in the address field loads that address instead of capturing, so the dialog stays
    // open.
    QTest::keyClick(dialog->AddressEdit, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    // article[ is not a valid selector; the status names the Item selector as the one at fault and
    // Capture stays disabled.
    type(dialog, field(dialog, TSelectorField::Item), QStringLiteral("article["));
    EXPECT_TRUE(dialog->StatusLabel->text().startsWith(QStringLiteral("Item selector: ")))
        << dialog->StatusLabel->text().toStdString();
    EXPECT_FALSE(dialog->CaptureBtn->isEnabled());

    type(dialog, field(dialog, TSelectorField::Item), QStringLiteral("article"));
    type(dialog, field(dialog, TSelectorField::Date), QStringLiteral("span.date"));
    // A Date selector that matches nothing is reported after the story count but does not block
    // Capture, since three stories are still found.
    EXPECT_EQ(dialog->StatusLabel->text(),
              QStringLiteral("3 stories. The Date selector found nothing"));
    EXPECT_TRUE(dialog->CaptureBtn->isEnabled());
}

TEST_F(Form1SelectorCaptureTest, FollowingPagesStopsAtAPageAlreadyRead) {
    TSelectorCaptureDialog* dialog = openDialog(QStringLiteral("/blog.html"));
    ASSERT_TRUE(dialog);
    type(dialog, field(dialog, TSelectorField::Item), QStringLiteral("article"));
    dialog->PagesSpin->setFocus();
    // The spin box starts at 1 and steps by 1, so four Up presses reach 5.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(dialog->PagesSpin, Qt::Key_Up);
    EXPECT_EQ(dialog->PagesSpin->value(), 5);
    // Space is sent straight to the Capture button.
    QTest::keyClick(dialog->CaptureBtn, Qt::Key_Space);

    // Five pages are allowed, but older.html leads back to blog.html, which was already read, so
    // only two paths are fetched and Old news is the one story the second page adds.
    EXPECT_EQ(headlines(),
              (QStringList{QStringLiteral("Existing"), QStringLiteral("Storm warning"),
                           QStringLiteral("Village fair"), QStringLiteral("Road closed"),
                           QStringLiteral("Old news")}));
    EXPECT_EQ(server.requestedPaths(), (QList<QByteArray>{"/blog.html", "/older.html"}));
    // The page count is stored as text alongside the selectors.
    EXPECT_EQ(stored(SelectorKeys::FollowPages), QStringLiteral("5"));
}

// The next dialog shows what the last Capture stored.
TEST_F(Form1SelectorCaptureTest, StoredSelectorsFillTheDialog) {
    TIniFile ini = settings();
    // selectorSettingsValues turns one settings value into key and value pairs, written under the
    // feed's section as a Capture would store them.
    for (const auto& [key, value] : selectorSettingsValues({false,
                                                            {"article[class=\"post\"]",
                                                             "h2 a",
                                                             "",
                                                             "p.sum",
                                                             "time",
                                                             "",
                                                             "",
                                                             true,
                                                             false,
                                                             {"%d.%m.%Y", "+01:00"},
                                                             3}}))
        ini.writeString(feedPath, key, value);
    // The dialog opened afterwards shows the stored fields and checkboxes and previews from them
    // at once, giving three rows before any key is typed.
    TSelectorCaptureDialog* dialog = openDialog(QStringLiteral("/blog.html"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(field(dialog, TSelectorField::Item)->text(),
              QStringLiteral("article[class=\"post\"]"));
    EXPECT_EQ(field(dialog, TSelectorField::Headline)->text(), QStringLiteral("h2 a"));
    EXPECT_TRUE(dialog->KeepMarkupCheck->isChecked());
    EXPECT_FALSE(dialog->ImageAsEnclosureCheck->isChecked());
    EXPECT_FALSE(dialog->UnattendedCheck->isChecked());
    EXPECT_EQ(dialog->DateZoneEdit->text(), QStringLiteral("+01:00"));
    EXPECT_EQ(dialog->PagesSpin->value(), 3);
    EXPECT_EQ(dialog->PreviewTable->rowCount(), 3);
}

// The manual's worked example, step by step: Suggest, then the date by hand.
TEST_F(Form1SelectorCaptureTest, TheManualsExampleGivesWhatTheManualSays) {
    QByteArray news = "<html><body><div class=\"news\">";
    // Two div.entry blocks inside div.news, each with an h3 link, a span.stamp reading Posted with
    // a date and time, and a p.
    for (const char* entry : {"<h3><a href=\"/news/fair.html\">Village fair on Saturday</a></h3>"
                              "<span class=\"stamp\">Posted 12.12.2026 18:40</span>"
                              "<p>Stalls, music and the tug of war.</p>",
                              "<h3><a href=\"/news/cup.html\">Cup final</a></h3>"
                              "<span class=\"stamp\">Posted 10.12.2026 09:00</span><p>We won.</p>"})
        news += QByteArray("<div class=\"entry\">") + entry + "</div>";
    server.serve("/club.html", {news + "</div></body></html>"});
    TSelectorCaptureDialog* dialog = openDialog(QStringLiteral("/club.html"));
    ASSERT_TRUE(dialog);

    // Suggest picks the entry blocks and their parts but proposes no Date selector, so the date is
    // typed by hand.
    QTest::keyClick(dialog->SuggestBtn, Qt::Key_Space);
    EXPECT_EQ(field(dialog, TSelectorField::Item)->text(), QStringLiteral("div.entry"));
    EXPECT_EQ(field(dialog, TSelectorField::Headline)->text(), QStringLiteral("h3"));
    EXPECT_EQ(field(dialog, TSelectorField::Link)->text(), QStringLiteral("h3 a[href]"));
    EXPECT_EQ(field(dialog, TSelectorField::Summary)->text(), QStringLiteral("p"));
    EXPECT_EQ(field(dialog, TSelectorField::Date)->text(), QString());
    type(dialog, field(dialog, TSelectorField::Date), QStringLiteral("span.stamp"));
    type(dialog, dialog->DateZoneEdit, QStringLiteral("+01:00"));

    // The stamp reads 18:40 in zone +01:00, so the shown time is one hour earlier in UTC: Sat, 12
    // Dec 2026 17:40:00 +0000.
    EXPECT_EQ(column(dialog->PreviewTable, 2).value(0),
              QStringLiteral("Sat, 12 Dec 2026 17:40:00 +0000"));
    // The link found through h3 a[href] is resolved against the page address.
    EXPECT_EQ(column(dialog->PreviewTable, 1).value(0),
              server.url(QStringLiteral("/news/fair.html")));
    EXPECT_EQ(column(dialog->PreviewTable, 3).value(1), QStringLiteral("We won."));
}

TEST_F(Form1SelectorCaptureTest, AFollowingPageThatFailsLeavesTheStoriesBeforeItAndSaysSo) {
    // Serving /older.html again makes it answer with status 410 Gone, so the second page fails.
    server.serve("/older.html", {"<html><body>Gone</body></html>", "text/html", "410 Gone"});
    TSelectorCaptureDialog* dialog = openDialog(QStringLiteral("/blog.html"));
    ASSERT_TRUE(dialog);
    type(dialog, field(dialog, TSelectorField::Item), QStringLiteral("article"));
    // One Up raises the page count from 1 to 2, so Capture goes on to older.html.
    QTest::keyClick(dialog->PagesSpin, Qt::Key_Up);
    QTest::keyClick(dialog->CaptureBtn, Qt::Key_Space);

    // The blog's three stories are kept though the next page failed, and exactly one message names
    // the failed address and its status.
    EXPECT_EQ(headlines(),
              (QStringList{QStringLiteral("Existing"), QStringLiteral("Storm warning"),
                           QStringLiteral("Village fair"), QStringLiteral("Road closed")}));
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Capture of %1 failed: 410 Gone.")
                                                .arg(server.url(QStringLiteral("/older.html")))});
}
