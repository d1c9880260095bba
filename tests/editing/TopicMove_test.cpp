// Moving an item of the feed document in front of another one.
#include "editing/TopicMove.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts from an empty model, and every call to load replaces the whole document it
// holds.
class TopicMoveTest : public ::testing::Test {
protected:
    TXmlObjModel xml;

    // The channel already has a title, so positions count only item elements. The outside text
    // goes after the channel but still inside rss. A failed ASSERT_TRUE here returns only from
    // this helper, but it still marks the test failed.
    void load(const std::string& items, const std::string& outside = {}) {
        const std::string bytes = "<rss version=\"2.0\"><channel><title>C</title>" + items +
                                  "</channel>" + outside + "</rss>";
        ASSERT_TRUE(xml.loadFromMemory(bytes.data(), bytes.size()));
    }
};

// Each title is one letter, so joining the items' text in document order spells their order,
// starting as ABCD.
const std::string fourItems = "<item><title>A</title></item><item><title>B</title></item>"
                              "<item><title>C</title></item><item><title>D</title></item>";

struct MoveCase {
    const char* what;
    // source and before are zero-based positions among the channel's items. before may equal the
    // item count, four here, to mean after the last item.
    long source;
    long before;
    const char* order;
};

class TopicMoveOrderTest : public TopicMoveTest, public ::testing::WithParamInterface<MoveCase> {};

} // namespace

TEST_P(TopicMoveOrderTest, PutsTheItemInFrontOfTheReference) {
    const MoveCase& c = GetParam();
    load(fourItems);
    // moveTopic returns true even in the cases that leave the order unchanged.
    ASSERT_TRUE(moveTopic(xml.document(), c.source, c.before));
    std::string order;
    const TXmlNodeList items = xml.document()->getElementsByTagName(u"item");
    // getElementsByTagName yields only item elements, so the channel title C never enters the
    // string. Narrowing each char16_t to char is enough for these ASCII letters.
    for (const TXmlNodePtr& item : items.nodes())
        for (char16_t ch : item->text())
            order += char(ch);
    EXPECT_EQ(order, c.order) << c.what;
}

// before names a position in the order as it stands. Moving 0 in front of 2 takes A out and puts
// it in front of C, giving BACD. Moving 3 in front of 1 gives ADBC. Moving 1 in front of 4 sends B
// to the end, giving ACDB.
INSTANTIATE_TEST_SUITE_P(
    Orders, TopicMoveOrderTest,
    ::testing::Values(MoveCase{"down in front of a later item", 0, 2, "BACD"},
                      MoveCase{"up in front of an earlier item", 3, 1, "ADBC"},
                      MoveCase{"to the top", 2, 0, "CABD"},
                      MoveCase{"in front of the next item changes nothing", 1, 2, "ABCD"},
                      MoveCase{"in front of itself changes nothing", 2, 2, "ABCD"},
                      MoveCase{"after the last item", 1, 4, "ACDB"},
                      MoveCase{"the last item after itself changes nothing", 3, 4, "ABCD"}));

// Loading b before a and serializing gives the exact text the move must produce. Any lost
// attribute, CDATA section, foreign-namespace child or comment, or any change of attribute order,
// fails the comparison.
TEST_F(TopicMoveTest, TheMovedItemKeepsEveryChildAndAttribute) {
    const std::string a = "<item><title>A</title></item>";
    const std::string b =
        "<item id=\"b\" xml:lang=\"de\"><title>B</title><link>http://b/</link>"
        "<description><![CDATA[<p>x</p>]]></description><category domain=\"d\">one</category>"
        "<category>two</category><enclosure length=\"1\" type=\"t\" url=\"u\"/>"
        "<x:extra xmlns:x=\"urn:x\">keep</x:extra><!--note--></item>";
    load(b + a);
    const std::u16string expected = xml.xmlText();
    load(a + b);
    ASSERT_TRUE(moveTopic(xml.document(), 1, 0));
    EXPECT_EQ(xml.xmlText(), expected);
}

TEST_F(TopicMoveTest, PositionsWithoutAnItemOfTheChannelLeaveTheDocumentAlone) {
    // The second item stands outside the channel: the tree shows it, but it is
    // not one of the channel's items.
    load("<item><title>A</title></item>", "<item><title>Out</title></item>");
    const std::u16string before = xml.xmlText();
    // Source 1 is the item outside the channel, and reference 2 lies past the one channel item and
    // its after-the-end position. Source -1 is negative. Both calls must refuse all three, and the
    // text captured once must survive all six calls.
    for (auto [source, reference] : {std::pair{1L, 0L}, {0L, 2L}, {-1L, 0L}}) {
        EXPECT_FALSE(canMoveTopic(xml.document(), source, reference));
        EXPECT_FALSE(moveTopic(xml.document(), source, reference));
    }
    EXPECT_EQ(xml.xmlText(), before);
}
