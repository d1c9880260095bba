// The headline tree, the synopsis list and the channel fields rebuilt from the
// feed document, and how selecting a node makes it the current topic.
#include "form/FormFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTreeWidget>

#include <functional>
#include <ostream>
#include <string>

// Each test here, and the parameterised suite deriving from this fixture, starts from a form on
// which start() has run; show() and press() then drive it the way loading a feed and clicking the
// tree would.
class Form1HeadlineListTest : public FormFixture {
protected:
    // The base setup must run before start(), so that start() acts on a fixture that is already
    // prepared.
    void SetUp() override {
        FormFixture::SetUp();
        start();
    }

    // Loads bytes into the feed document and rebuilds the view from it.
    void show(const QByteArray& bytes) {
        // An ASSERT inside a helper returns only from the helper, so a document that fails to
        // parse records a fatal failure while the calling test body keeps running.
        ASSERT_TRUE(form->XMLObject.loadFromMemory(bytes.constData(), bytes.size()));
        // The rebuild reads XMLObject, so it must follow the load; calling it again after a change
        // to the document is how the tests see an update.
        form->LoadQandAData();
    }

    // Mouse input for an item view is handled by its viewport, so the press and the release both
    // go there rather than to the tree widget.
    void press(Qt::MouseButton button, const QPoint& at) {
        QWidget* viewport = form->QListBox->viewport();
        // The position is in viewport coordinates, the ones centreOf returns, and the global
        // position is derived from it.
        QMouseEvent event(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        // sendEvent delivers synchronously, so whatever the click changes is visible as soon as
        // press returns.
        QApplication::sendEvent(viewport, &event);
        // On release the button argument names the button let go, while the buttons state is
        // NoButton because none is still held.
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    }

    // visualItemRect gives the node's rectangle in viewport coordinates, so its centre can be
    // passed straight to press.
    QPoint centreOf(QTreeWidgetItem* node) const {
        return form->QListBox->visualItemRect(node).center();
    }
};

TEST_F(Form1HeadlineListTest, ItemsBecomeNodesCaptionedAndDescribedByName) {
    // Six items cover a description, an author and date without a description, a date alone, a
    // title alone, an empty item, and a title written after every other element.
    show(feed(
        "News",
        "<item><title>Described</title><link/><description>Text</description></item>"
        "<item><title>By author</title><link/><author>Ann</author><pubDate>Mon</pubDate></item>"
        "<item><title>Dated</title><link/><pubDate>Sat, 14 Mar 2026</pubDate></item>"
        "<item><title>Alone</title></item>"
        "<item/>"
        "<item><description>First</description><guid>g</guid><media:title>M</media:title>"
        "<title>Last</title></item>"));
    QTreeWidgetItem* channel = form->channelNode();
    ASSERT_NE(channel, nullptr);
    // The channel is the only top-level node; the topics hang below it.
    EXPECT_EQ(form->QListBox->topLevelItemCount(), 1);
    EXPECT_TRUE(channel->isExpanded());
    // There is one child per item, so the empty item still gets its node.
    ASSERT_EQ(channel->childCount(), 6);
    // The empty item gets an empty caption, and the last item's title is found even though it
    // comes after description, guid and media:title.
    const QStringList captions{"Described", "By author", "Dated", "Alone", "", "Last"};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(channel->child(k)->text(0), captions[k]);
        // Each node carries its item's position among the topics, counted from 0.
        EXPECT_EQ(TForm1::nodeData(channel->child(k)), k);
    }
    // A topic without a description has no synopsis, whatever follows its link.
    EXPECT_EQ(form->AListBox,
              (QStringList{"Text", QString(), QString(), QString(), QString(), "First"}));
    // The rebuild leaves nothing selected, and noting the current topic then does nothing.
    EXPECT_EQ(form->selectedNode(), nullptr);
    // A sentinel value shows whether SetCurrentTopic wrote anything, since with no selection it
    // must leave the title alone.
    form->CurrentChannelTitle = QStringLiteral("before");
    form->SetCurrentTopic();
    EXPECT_EQ(form->CurrentChannelTitle, QStringLiteral("before"));
}

TEST_F(Form1HeadlineListTest, ChannelFieldsFollowTheDocument) {
    // The third argument puts channel elements beside the item, covering every field the channel
    // page shows.
    show(feed("News", "<item><title>x</title></item>",
              "<language>de-DE</language><copyright>(c) Us</copyright><ttl>45</ttl>"
              "<skipHours><hour>0</hour><hour>23</hour><hour>24</hour><hour>x</hour></skipHours>"
              "<skipDays><day>monday</day><day>SUNDAY</day><day>Someday</day></skipDays>"
              "<category domain=\"http://dmoz\">Tech</category>"
              "<cloud domain=\"rpc.example\" port=\"80\" path=\"/RPC2\" "
              "registerProcedure=\"notify\" protocol=\"xml-rpc\"/>"
              "<textInput><title>Search</title><description>Find</description>"
              "<name>q</name><link>http://s/</link></textInput>"
              "<image><title>Logo</title><link>http://l/</link><url>http://l/i.png</url>"
              "<width>500</width><height>31</height></image>"));
    EXPECT_EQ(form->TitleEdit->text(), QStringLiteral("News"));
    EXPECT_EQ(form->CopyrightEdit->text(), QStringLiteral("(c) Us"));
    EXPECT_EQ(form->TTLSpin->value(), 45);
    // Hours 0 and 23 check their own rows; the out-of-range 24 and the non-numeric x sit in the
    // same list without stopping those two.
    EXPECT_EQ(form->HoursCheckListBox->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(form->HoursCheckListBox->item(23)->checkState(), Qt::Checked);
    EXPECT_EQ(form->HoursCheckListBox->item(1)->checkState(), Qt::Unchecked);
    // Days are listed from Monday at row 0 to Sunday at row 6, and SUNDAY in capitals still checks
    // row 6.
    EXPECT_EQ(form->DaysCheckListBox->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(form->DaysCheckListBox->item(6)->checkState(), Qt::Checked);
    EXPECT_EQ(form->DaysCheckListBox->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form->CategoryEdit->text(), QStringLiteral("Tech"));
    // The category's domain attribute is kept in a form field rather than shown in a widget.
    EXPECT_EQ(form->ChannelCategoryDomain, QStringLiteral("http://dmoz"));
    EXPECT_EQ(form->CloudRegisterEdit->text(), QStringLiteral("notify"));
    EXPECT_EQ(form->CloudPortEdit->text(), QStringLiteral("80"));
    EXPECT_EQ(form->TINameEdit->text(), QStringLiteral("q"));
    // The image's url fills ImageLinkEdit; the image's own link does not.
    EXPECT_EQ(form->ImageLinkEdit->text(), QStringLiteral("http://l/i.png"));
    // Shown as the feed holds it; leaving the field writes it held to 144.
    EXPECT_EQ(form->ImageWSpin->value(), 500);
    EXPECT_EQ(form->ImageHSpin->value(), 31);

    // Fields set only when present keep their values on a feed without them.
    // An item's own image is not the logo.
    show(feed("Plain", "<item><title>x</title><image><title>Item picture</title></image></item>"));
    // Category and cloud are set only when the feed has them, so the first feed's values are still
    // shown.
    EXPECT_EQ(form->CategoryEdit->text(), QStringLiteral("Tech"));
    EXPECT_EQ(form->CloudDomainEdit->text(), QStringLiteral("rpc.example"));
    EXPECT_EQ(form->TTLSpin->value(), 0);
    EXPECT_EQ(form->CopyrightEdit->text(), QString());
    // The image inside the item is not taken for the channel logo, so the image title stays empty.
    EXPECT_EQ(form->ImageTitleEdit->text(), QString());
}

TEST_F(Form1HeadlineListTest, AmpersandsShowAsTyped) {
    // Every ampersand is doubled, each one separately, so two become four; a Qt caption then shows
    // each doubled pair as one literal ampersand rather than a mnemonic marker.
    EXPECT_EQ(TForm1::AddAmp(QStringLiteral("A&B")), QStringLiteral("A&&B"));
    EXPECT_EQ(TForm1::AddAmp(QStringLiteral("&&")), QStringLiteral("&&&&"));

    // The XML entity becomes one ampersand in the title, which the captions then double.
    show(feed("News &amp; Views", "<item><title>One</title></item>"));
    form->selectNode(form->channelNode()->child(0));
    // A topic's caption for its channel starts with a space.
    EXPECT_EQ(form->TopicPanel->caption(), QStringLiteral(" Channel: News && Views"));

    // Selecting the channel node itself gives it the channel marker as node data and clears both
    // the synopsis memo and the HTML view.
    form->selectNode(form->channelNode());
    EXPECT_EQ(form->CurrentNodeData, TForm1::ChannelNodeData);
    // Unlike the topic caption, the channel caption here has no leading space.
    EXPECT_EQ(form->QuestionPanel->caption(), QStringLiteral("Channel: News && Views"));
    EXPECT_EQ(form->AMemo->toPlainText(), QString());
    EXPECT_TRUE(form->HTMLText->toPlainText().isEmpty());

    // With a one-topic feed, position 1 yields the headline caption with nothing after it.
    form->PositionInList(1);
    EXPECT_EQ(form->QuestionPanel->caption(), QStringLiteral(" Headline: "));
}

TEST_F(Form1HeadlineListTest, SelectingATopicMakesItCurrent) {
    show(feed("News", "<item><title>One</title><link/><description>S1</description></item>"
                      "<item><title>Two</title><link/><description>&lt;b&gt;S2&lt;/b&gt;"
                      "</description></item>"));
    form->selectNode(form->channelNode()->child(1));
    // Node data and topic index are both the 0-based position of the second topic.
    EXPECT_EQ(form->CurrentNodeData, 1);
    EXPECT_EQ(form->CurrentTopicIndex, 1);
    // The selected node is remembered as the last current node, and the channel's title is copied
    // alongside it.
    EXPECT_EQ(form->LastCurrentNode, form->channelNode()->child(1));
    EXPECT_EQ(form->CurrentChannelTitle, QStringLiteral("News"));
    // The caption numbers headlines from 1, so index 1 is shown as 2.
    EXPECT_EQ(form->QuestionPanel->caption(), QStringLiteral(" Headline: 2"));
    // The memo shows the synopsis as decoded text, so the escaped markup appears as real tags.
    EXPECT_EQ(form->AMemo->toPlainText(), QStringLiteral("<b>S2</b>"));
    // The HTML view renders those tags, leaving only their text.
    EXPECT_EQ(form->HTMLText->toPlainText(), QStringLiteral("S2"));
}

TEST_F(Form1HeadlineListTest, PressOnEmptySpaceKeepsTheCurrentTopic) {
    // Presses are aimed at rectangles the tree reports, so the tree's page is made active first.
    form->setActivePage(form->TopicsPage);
    show(feed("News", "<item><title>One</title></item><item><title>Two</title></item>"));
    QTreeWidgetItem* two = form->channelNode()->child(1);
    // A real left press on the last node selects it.
    press(Qt::LeftButton, centreOf(two));
    ASSERT_EQ(form->selectedNode(), two);

    // Two hundred pixels below the last of only two nodes; the check on the next line makes sure
    // nothing is there, so the press really lands on empty space.
    const QPoint below = centreOf(two) + QPoint(0, 200);
    ASSERT_EQ(form->QListBox->itemAt(below), nullptr);
    press(Qt::LeftButton, below);
    // Pressing empty space neither clears the selection nor changes the current topic.
    EXPECT_EQ(form->selectedNode(), two);
    EXPECT_EQ(form->CurrentNodeData, 1);
}

TEST_F(Form1HeadlineListTest, PressOnEmptySpaceGivesTheTreeTheFocus) {
    form->setActivePage(form->TopicsPage);
    show(feed("News", "<item><title>One</title></item>"));
    // Focus is put elsewhere first, so that the move to the tree can be seen.
    form->TitleEdit->setFocus();
    const QPoint below = centreOf(form->channelNode()->child(0)) + QPoint(0, 200);
    ASSERT_EQ(form->QListBox->itemAt(below), nullptr);
    press(Qt::LeftButton, below);
    EXPECT_EQ(form->focusWidget(), form->QListBox);
}

TEST_F(Form1HeadlineListTest, RightClickMakesTheTopicCurrentBeforeThePopUp) {
    form->setActivePage(form->TopicsPage);
    show(feed("News", "<item><title>One</title><link/><description>S1</description></item>"
                      "<item><title>Two</title><link/><description>S2</description></item>"));
    // The first topic is current before the right press.
    form->selectNode(form->channelNode()->child(0));
    press(Qt::RightButton, centreOf(form->channelNode()->child(1)));
    // A right press on the second topic selects it and loads its synopsis; the checks right after
    // the press show this happens before any pop-up menu is handled.
    EXPECT_EQ(form->selectedNode(), form->channelNode()->child(1));
    EXPECT_EQ(form->CurrentNodeData, 1);
    EXPECT_EQ(form->AMemo->toPlainText(), QStringLiteral("S2"));
}

TEST_F(Form1HeadlineListTest, ChannelNodeShowsBookPicturesByState) {
    show(feed("News", "<item><title>One</title></item>"));
    QTreeWidgetItem* channel = form->channelNode();
    // Comparing cache keys checks that a node shows that very picture from ImageList, not merely
    // one that looks the same.
    const auto pictureOf = [](QTreeWidgetItem* node) { return node->icon(0).cacheKey(); };
    // An open channel shows picture 1 and a topic shows picture 2.
    EXPECT_EQ(pictureOf(channel), form->ImageList[1].cacheKey());
    EXPECT_EQ(pictureOf(channel->child(0)), form->ImageList[2].cacheKey());
    channel->setExpanded(false);
    // Closing the channel switches it to picture 3, and reopening it switches it back, so the
    // picture follows the state both ways.
    EXPECT_EQ(pictureOf(channel), form->ImageList[3].cacheKey());
    channel->setExpanded(true);
    EXPECT_EQ(pictureOf(channel), form->ImageList[1].cacheKey());
}

TEST_F(Form1HeadlineListTest, DocumentWithoutChannelShowsAnEmptyTree) {
    // The item is not inside any channel, so no channel node is built for it.
    show("<rss version=\"2.0\"><item><title>Stray</title></item></rss>");
    EXPECT_EQ(form->QListBox->topLevelItemCount(), 0);
    EXPECT_TRUE(form->AListBox.isEmpty());
    // A click handled with an empty tree leaves nothing selected.
    form->QListBoxClick();
    EXPECT_EQ(form->selectedNode(), nullptr);
}

// A rebuild after one topic was added puts in that topic's node only; the
// tree must then be what a rebuild from nothing shows, whatever the change.
struct TreeChangeCase {
    // Also used as the generated test name, so it may hold only letters, digits and underscores.
    const char* name;
    // Edits the loaded document in place before the second rebuild.
    std::function<void(const TXmlDocumentPtr& doc)> change;
    bool nodesKept; // only the new topic's node was put in
};

// Takes the plain fixture's setup and helpers and adds one TreeChangeCase per instantiation.
class Form1HeadlineListChangeTest : public Form1HeadlineListTest,
                                    public ::testing::WithParamInterface<TreeChangeCase> {};

namespace {

// Builds an unattached item with title, empty link and description in that order; the caller
// places it. appendChild returns the element it adds, which is where the text goes.
TXmlNodePtr topicItem(const TXmlDocumentPtr& doc, const std::u16string& title,
                      const std::u16string& synopsis) {
    const TXmlElementPtr item = doc->createElement(u"item");
    doc->appendText(item->appendChild(doc->createElement(u"title")), title);
    item->appendChild(doc->createElement(u"link"));
    doc->appendText(item->appendChild(doc->createElement(u"description")), synopsis);
    return item;
}

// Everything a rebuild decides about the tree, captured so two rebuilds can be compared field by
// field with the defaulted equality.
struct TreeShown {
    QString channel;
    // Stays 0 when there is no channel node.
    qint64 channelPicture = 0;
    bool open = false;
    QStringList captions;
    QList<int> data;
    QStringList synopses;
    // Counts the selected nodes.
    int selected = 0;
    bool current = false;
    bool lastCurrent = false;
    bool operator==(const TreeShown&) const = default;
};

// googletest finds this function by argument lookup and uses it to print snapshots on failure; the
// picture and the last-current flag are not printed, so a difference in those alone shows two
// equal-looking lines.
void PrintTo(const TreeShown& t, std::ostream* os) {
    *os << t.channel.toStdString() << " open " << t.open << " selected " << t.selected
        << " current " << t.current << " captions " << t.captions.join(u'|').toStdString()
        << " synopses " << t.synopses.join(u'|').toStdString() << " data";
    for (int d : t.data)
        *os << ' ' << d;
}

TreeShown shownBy(TForm1& form) {
    TreeShown t;
    QTreeWidgetItem* channel = form.channelNode();
    // Without a channel the default snapshot is returned, so two empty trees compare equal.
    if (!channel)
        return t;
    t.channel = channel->text(0);
    t.channelPicture = channel->icon(0).cacheKey();
    t.open = channel->isExpanded();
    for (int k = 0; k < channel->childCount(); ++k) {
        t.captions << channel->child(k)->text(0);
        t.data << TForm1::nodeData(channel->child(k));
    }
    t.synopses = form.AListBox;
    // Counts the selection rather than naming nodes, since nodes differ between the two rebuilds
    // being compared.
    t.selected = static_cast<int>(form.QListBox->selectedItems().size());
    // Only whether a current item and a last current node exist is recorded, as the nodes
    // themselves are different objects after a rebuild from nothing.
    t.current = form.QListBox->currentItem() != nullptr;
    t.lastCurrent = form.LastCurrentNode != nullptr;
    return t;
}

// Counts items in document order across the whole document, from 0.
TXmlNodePtr nthItem(const TXmlDocumentPtr& doc, long n) {
    return doc->getElementsByTagName(u"item").item(n);
}

} // namespace

TEST_P(Form1HeadlineListChangeTest, TreeIsWhatARebuildShows) {
    show(feed("News", "<item><title>One</title><link/><description>1</description></item>"
                      "<item><title>Two</title><link/><description>2</description></item>"
                      "<item><title>Three</title><link/><description>3</description></item>"));
    // State a rebuild resets: a selected, current topic in a closed channel.
    form->selectNode(form->channelNode()->child(1));
    form->QListBoxClick();
    form->channelNode()->setExpanded(false);

    // A role above Qt::UserRole tags every node present before the change; a node the next rebuild
    // keeps still carries it, while a node built anew has none.
    constexpr int mark = Qt::UserRole + 1;
    for (int k = 0; k < form->channelNode()->childCount(); ++k)
        form->channelNode()->child(k)->setData(0, mark, true);

    const TXmlDocumentPtr& doc = form->XMLObject.document();
    // The change runs on the document the form holds, so the next rebuild sees it.
    GetParam().change(doc);
    form->LoadQandAData();
    const TreeShown updated = shownBy(*form);
    // For example, appending a fourth topic leaves four nodes, three of them tagged, when only the
    // new node is put in; a full rebuild leaves none tagged.
    int kept = 0;
    for (int k = 0; k < form->channelNode()->childCount(); ++k)
        kept += form->channelNode()->child(k)->data(0, mark).isValid();
    EXPECT_EQ(kept, GetParam().nodesKept ? 3 : 0);
    // Clearing the tree forces the next rebuild to start from nothing, and its result is the
    // reference the updated tree must equal.
    form->QListBox->clear();
    form->LoadQandAData();
    EXPECT_EQ(updated, shownBy(*form));
    // There is one node per item in the changed document.
    EXPECT_EQ(updated.captions.size(), doc->getElementsByTagName(u"item").length());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Form1HeadlineListChangeTest,
    ::testing::Values(
        TreeChangeCase{"Appended",
                       [](const TXmlDocumentPtr& doc) {
                           // The parent of the first item is the channel, so the new topic goes
                           // after the last one.
                           nthItem(doc, 0)->parentNode()->appendChild(
                               topicItem(doc, u"Four", u"4"));
                       },
                       true},
        TreeChangeCase{"InsertedFirst",
                       [](const TXmlDocumentPtr& doc) {
                           const TXmlNodePtr first = nthItem(doc, 0);
                           // The new topic becomes position 0, shifting every existing topic down
                           // by one.
                           first->parentNode()->insertBefore(topicItem(doc, u"Zero", u"0"), first);
                       },
                       true},
        TreeChangeCase{"InsertedInTheMiddle",
                       [](const TXmlDocumentPtr& doc) {
                           const TXmlNodePtr third = nthItem(doc, 2);
                           // Inserted before the third item, the new topic takes position 2.
                           third->parentNode()->insertBefore(
                               topicItem(doc, u"Two and a half", u"2.5"), third);
                       },
                       true},
        TreeChangeCase{"SameCaptionAsItsNeighbour",
                       [](const TXmlDocumentPtr& doc) {
                           const TXmlNodePtr second = nthItem(doc, 1);
                           // A second Two goes in before the first, so two neighbouring topics
                           // share a caption and the tree must not mix them up.
                           second->parentNode()->insertBefore(topicItem(doc, u"Two", u"2"), second);
                       },
                       true},
        TreeChangeCase{"InsertedAndAnotherRetitled",
                       [](const TXmlDocumentPtr& doc) {
                           nthItem(doc, 0)->parentNode()->appendChild(
                               topicItem(doc, u"Four", u"4"));
                           // The item's first child is its title and that element's first child is
                           // its text; retitling one topic alongside the addition is expected to
                           // rebuild every node.
                           nthItem(doc, 0)->firstChild()->firstChild()->setNodeValue(u"Uno");
                       },
                       false},
        TreeChangeCase{"InsertedAndAnotherRedescribed",
                       [](const TXmlDocumentPtr& doc) {
                           nthItem(doc, 0)->parentNode()->appendChild(
                               topicItem(doc, u"Four", u"4"));
                           // Child 2 of the third item is its description, after title and link.
                           childAt(nthItem(doc, 2), 2)->firstChild()->setNodeValue(u"three");
                       },
                       false},
        TreeChangeCase{"ChannelRenamedAsATopicIsAdded",
                       [](const TXmlDocumentPtr& doc) {
                           // The channel's first child is taken as its title element, and renaming
                           // it still lets the three topic nodes be kept.
                           const TXmlNodePtr channel = nthItem(doc, 0)->parentNode();
                           channel->firstChild()->firstChild()->setNodeValue(u"Renamed");
                           channel->appendChild(topicItem(doc, u"Four", u"4"));
                       },
                       true},
        TreeChangeCase{"Removed",
                       [](const TXmlDocumentPtr& doc) {
                           // A removal is expected to rebuild every node.
                           const TXmlNodePtr second = nthItem(doc, 1);
                           second->parentNode()->removeChild(second);
                       },
                       false},
        TreeChangeCase{"Unchanged", [](const TXmlDocumentPtr&) {}, false}),
    [](const auto& info) { return std::string(info.param.name); });
