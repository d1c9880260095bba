// Clear Topic List and the removal of topics without a headline, checked in
// the feed file the window wrote.
#include "form/EditingForm.h"

#include <QAction>
#include <QPlainTextEdit>

namespace {

// The only item expected after clearing: empty title, link, description, author and pubDate, and
// an enclosure whose length, type and url are empty.
const std::string blank = "<item><title/><link/><description/><author/>"
                          "<enclosure length=\"\" type=\"\" url=\"\"/><pubDate/></item>";

// An item holding only a title.
QByteArray topic(const QByteArray& title) {
    return "<item><title>" + title + "</title></item>";
}

} // namespace

class Form1TopicCleanupTest : public EditingFormFixture {};

TEST_F(Form1TopicCleanupTest, ClearTopicListAsksAndLeavesOneBlankItem) {
    const QByteArray five = topic("1") + topic("2") + topic("3") + topic("4") + topic("5");
    startOn("news.xml", feed("Feed", five));
    const QByteArray before = readFile(feedPath());
    // Answering No leaves the file byte for byte as it was, and the question is asked once.
    dialogs.yesNoAnswers = {false};
    form->MClearTopics->trigger();
    EXPECT_EQ(readFile(feedPath()), before);
    EXPECT_EQ(dialogs.messages,
              QStringList{"This will clear all Topics from the Topic list, do you want to "
                          "continue?"});

    dialogs.yesNoAnswers = {true};
    // After Yes the file holds the one blank item, which becomes the selected node and current
    // topic index 0.
    form->MClearTopics->trigger();
    const auto model = loaded(feedPath());
    ASSERT_EQ(itemsOf(model->document()).length(), 1);
    EXPECT_EQ(markupOf(itemsOf(model->document()).item(0)), blank);
    EXPECT_EQ(form->selectedNode(), form->channelNode()->child(0));
    EXPECT_EQ(form->CurrentTopicIndex, 0);
}

TEST_F(Form1TopicCleanupTest, BlankHeadlinesGoButTheLastItemStays) {
    startOn("news.xml", feed("Feed", topic("") + topic("a") +
                                         "<item><title><![CDATA[ ]]></title>"
                                         "</item>" +
                                         topic("") +
                                         // A story told in its synopsis alone stays.
                                         "<item><guid>g</guid><description>Only this"
                                         "</description></item>"));
    // Five items go in: two with empty titles, one titled a, one whose title is a CDATA space, and
    // one with no title but a guid and description. Three remain, with a first and the
    // description-only item last.
    form->ClearBlankHeadlinesOnly();
    const auto model = loaded(feedPath());
    ASSERT_EQ(itemsOf(model->document()).length(), 3);
    EXPECT_EQ(markupOf(itemsOf(model->document()).item(0)), "<item><title>a</title></item>");
    EXPECT_EQ(markupOf(itemsOf(model->document()).item(2)),
              "<item><guid>g</guid><description>Only this</description></item>");

    // With every item blank, one item is still kept, so the list is not emptied.
    startOn("news.xml", feed("Feed", topic("") + topic("")));
    form->ClearBlankHeadlines();
    EXPECT_EQ(itemsOf(loaded(feedPath())->document()).length(), 1);
}
