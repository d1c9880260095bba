// The document tree: text, lookups, edits and their DOM errors, ownership.

#include "xml/XmlDom.h"
#include "xml/XmlTreeBuilder.h"

#include <gtest/gtest.h>

namespace {

using Attrs = std::vector<TXmlAttr>;

// Builds trees the way a load does, through the tree builder.
class XmlDomTest : public ::testing::Test {
protected:
    // doc is declared before b because the builder is given *doc when it is constructed, and
    // members are initialized in declaration order.
    TXmlDocumentPtr doc = TXmlDocument::create();
    TXmlTreeBuilder b{*doc};

    // open leaves the element open for the children that follow until close(); leaf passes true
    // and closes it at once.
    void open(const std::u16string& name, Attrs attrs = {}) {
        b.startElement(name, std::move(attrs), false);
    }
    void leaf(const std::u16string& name, Attrs attrs = {}) {
        b.startElement(name, std::move(attrs), true);
    }
    void close() { b.endElement(); }
    void text(std::u16string t) { b.text(std::move(t)); }

    TXmlNodePtr root() { return doc->documentElement(); }
};

// Pieces of one element are its text as read; passing to another element
// puts one space between.
TEST_F(XmlDomTest, TextJoinsPiecesOfOneElementAsTheyAreAndOthersWithOneSpace) {
    // Trace of the expected texts: p gives "a b c", because the b element's text is set off by one
    // space. q gives "ab", because the comment is not text and both pieces belong to q. s gives "
    // x y".
    open(u"r");
    open(u"p"); // a <b>b</b> c
    text(u"a");
    open(u"b");
    text(u"b");
    close();
    text(u"c");
    close();
    open(u"q"); // a <!--x--> b
    text(u"a");
    b.comment(u"x");
    text(u"b");
    close();
    open(u"s"); // CDATA counts as text, its spaces kept
    b.cdata(u" x ");
    open(u"e");
    close();
    text(u"y");
    close();
    leaf(u"empty");
    close();

    EXPECT_EQ(childAt(root(), 0)->text(), u"a b c");
    EXPECT_EQ(childAt(root(), 1)->text(), u"ab");
    EXPECT_EQ(childAt(root(), 2)->text(), u" x y");
    EXPECT_EQ(childAt(root(), 3)->text(), u"");
    // The document text joins r's four children with one space each: "a b c" + " " + "ab" + " " +
    // " x y". s's leading space makes two spaces, and the empty leaf adds nothing.
    EXPECT_EQ(doc->text(), u"a b c ab  x y");
}

// item has two children, so index 2 is past the end and gives null. Every helper must accept that
// null and give null, "" or an empty list instead of failing.
TEST_F(XmlDomTest, MissingNodesGiveMissingNodesAndEmptyText) {
    open(u"item");
    leaf(u"title");
    leaf(u"link");
    close();
    TXmlNodePtr third = childAt(root(), 2);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(textOf(third), u"");
    EXPECT_EQ(firstChildOf(third), nullptr);
    EXPECT_EQ(lastChildOf(third), nullptr);
    EXPECT_EQ(nextSiblingOf(third), nullptr);
    EXPECT_EQ(parentOf(third), nullptr);
    EXPECT_EQ(selectNodesOf(third, u"x").length(), 0);
    EXPECT_EQ(attributeOf(third, u"x"), u"");
    EXPECT_EQ(asElement(third), nullptr);
    // A negative index also gives null. The last child and the document element have no next
    // sibling.
    EXPECT_EQ(childAt(root(), -1), nullptr);
    EXPECT_EQ(nextSiblingOf(childAt(root(), 1)), nullptr);
    EXPECT_EQ(nextSiblingOf(root()), nullptr);
}

// item() gives null outside 0 to length()-1, at both ends.
TEST_F(XmlDomTest, NodeListItemOutOfRangeIsNull) {
    open(u"r");
    leaf(u"a");
    leaf(u"b");
    close();
    TXmlNodeList list = root()->childNodes();
    ASSERT_EQ(list.length(), 2);
    EXPECT_EQ(list.item(-1), nullptr);
    EXPECT_EQ(list.item(2), nullptr);
    EXPECT_EQ(list.item(1)->nodeName(), u"b");
}

// With IgnoreCase on, channel's direct children are Item, x, the text t, ITEM and items.
TEST_F(XmlDomTest, SelectNodesTakesDirectChildrenByFoldedName) {
    doc->settings().IgnoreCase = true;
    open(u"channel");
    leaf(u"Item");
    open(u"x");
    leaf(u"item");
    close();
    text(u"t");
    leaf(u"ITEM");
    leaf(u"items");
    close();

    // selectNodes("item") matches Item and ITEM only. It takes direct children, so the item inside
    // x is left out, and it matches whole names, so "items" is left out too.
    EXPECT_EQ(root()->selectNodes(u"item").length(), 2);
    // Spaces around the name are ignored. "*" counts the four elements and not the text node.
    EXPECT_EQ(root()->selectNodes(u" item ").length(), 2);
    EXPECT_EQ(root()->selectNodes(u"*").length(), 4);
    // getElementsByTagName on the document ignores IgnoreCase: only the lowercase item nested in x
    // matches.
    EXPECT_EQ(doc->getElementsByTagName(u"item").length(), 1); // the nested one, exactly
    // "/" selects the document itself.
    EXPECT_EQ(root()->selectNodes(u"/").item(0), doc);
    doc->settings().IgnoreCase = false;
    // With folding off, no direct child is exactly "item".
    EXPECT_EQ(root()->selectNodes(u"item").length(), 0);

    for (const char16_t* bad : {u"", u"1item", u"item/x", u"a b", u"item[1]", u"-x", u"//"})
        EXPECT_EQ(root()->selectNodes(bad).length(), 0) << std::string(bad, bad + 1);
}

TEST_F(XmlDomTest, NameMatchFoldsAsciiLettersOnly) {
    doc->settings().IgnoreCase = true;
    open(u"r");
    leaf(u"\u00e9t\u00e9");
    leaf(u"\u4e00");
    close();
    EXPECT_EQ(root()->selectNodes(u"\u00c9T\u00c9").length(), 0);
    EXPECT_EQ(root()->selectNodes(u"\u00e9T\u00e9").length(), 1);
    EXPECT_EQ(root()->selectNodes(u"\u4e01").length(), 0);
}

// The tree holds PI, rss, channel, item n=1, a second channel with item n=2 holding dc:item n=3,
// then Item in that second channel, with a comment after rss.
TEST_F(XmlDomTest, DocumentGetElementsByTagNameIsExactAndInDocumentOrder) {
    doc->settings().IgnoreCase = true;
    b.processingInstruction(u"xml", u"version=\"1.0\"");
    open(u"rss");
    open(u"channel");
    open(u"item", {{u"n", u"1"}});
    close();
    close();
    open(u"channel");
    open(u"item", {{u"n", u"2"}});
    open(u"dc:item", {{u"n", u"3"}});
    close();
    close();
    leaf(u"Item");
    close();
    close();
    b.comment(u"after");

    TXmlNodeList items = doc->getElementsByTagName(u"item");
    ASSERT_EQ(items.length(), 2);
    EXPECT_EQ(attributeOf(items.item(0), u"n"), u"1");
    EXPECT_EQ(attributeOf(items.item(1), u"n"), u"2");
    // The seven elements are rss, channel, item, channel, item, dc:item and Item. The PI and
    // comment are not counted. "dc:*" matches by prefix.
    EXPECT_EQ(doc->getElementsByTagName(u"*").length(), 7);
    EXPECT_EQ(doc->getElementsByTagName(u"dc:*").length(), 1);
    // The second channel is rss's last child: Item went inside it, and the comment sits at
    // document level.
    EXPECT_EQ(doc->getElementsByTagName(u"channel").item(1)->nextSibling(), nullptr);
}

// On an element the lookup compares local names and folds case: dc:Creator and creator both match
// "creator". The element itself is never included.
TEST_F(XmlDomTest, ElementGetElementsByTagNameMatchesLocalNames) {
    doc->settings().IgnoreCase = true;
    open(u"item");
    open(u"dc:Creator");
    leaf(u"creator");
    close();
    leaf(u"atom:link");
    close();
    auto item = asElement(root());
    EXPECT_EQ(item->getElementsByTagName(u"creator").length(), 2);
    EXPECT_EQ(item->getElementsByTagName(u"item").length(), 0); // itself excluded
    EXPECT_EQ(item->getElementsByTagName(u"*").length(), 3);
    // The prefix folds as well, so "DC:*" finds dc:Creator. A full prefixed name such as
    // "dc:creator" finds nothing.
    EXPECT_EQ(item->getElementsByTagName(u"DC:*").length(), 1);
    EXPECT_EQ(item->getElementsByTagName(u"dc:creator").length(), 0);
}

// With IgnoreCase on, setting "DOMAIN" replaces "domain". The attribute drops from its place and
// is added last under the new spelling, leaving order other, DOMAIN.
TEST_F(XmlDomTest, SetAttributeMovesTheAttributeLast) {
    doc->settings().IgnoreCase = true;
    leaf(u"category", {{u"domain", u"d"}, {u"other", u"o"}});
    auto cat = asElement(root());
    cat->setAttribute(u"DOMAIN", u"x");
    const TXmlNamedNodeMap* attrs = cat->attributes();
    ASSERT_NE(attrs, nullptr);
    ASSERT_EQ(attrs->length(), 2);
    EXPECT_EQ(attrs->item(0)->nodeName(), u"other");
    EXPECT_EQ(attrs->item(1)->nodeName(), u"DOMAIN");
    EXPECT_EQ(cat->getAttribute(u"domain"), u"x");
    // getNamedItem("*") gives the first attribute, now other. An attribute's parentNode is its
    // element.
    EXPECT_EQ(attrs->getNamedItem(u"*")->nodeName(), u"other");
    EXPECT_EQ(attrs->item(1)->parentNode(), root());
    EXPECT_EQ(cat->getAttribute(u"missing"), u"");
}

// An element has no attribute map until the first setAttribute creates one.
TEST_F(XmlDomTest, AnElementThatNeverHadAnAttributeHasNoMap) {
    auto e = doc->createElement(u"e");
    EXPECT_EQ(e->attributes(), nullptr);
    EXPECT_FALSE(e->hasAttributes());
    e->setAttribute(u"a", u"1");
    ASSERT_NE(e->attributes(), nullptr);
    EXPECT_TRUE(e->hasAttributes());
}

// Each name is rejected with DOM code 5: empty, leading digit or hyphen, a space, a '<', or a lone
// high surrogate. A prefix, the characters _ - . and é, and a full surrogate pair are all
// accepted.
TEST_F(XmlDomTest, CreateFailsOnBadNamesWithError5) {
    for (const char16_t* bad : {u"", u"1a", u"a b", u"a<", u"-a", u"\xD800"}) {
        try {
            doc->createElement(bad);
            ADD_FAILURE() << "accepted a bad element name";
        } catch (const TXmlDOMException& e) {
            EXPECT_EQ(e.code(), 5);
        }
    }
    EXPECT_NO_THROW(doc->createElement(u"dc:creator"));
    EXPECT_NO_THROW(doc->createElement(u"_a-b.c\u00e9"));
    EXPECT_NO_THROW(doc->createElement(u"\xD83D\xDE00"));
    // An empty processing-instruction target fails the same way.
    try {
        doc->createProcessingInstruction(u"", u"d");
        ADD_FAILURE();
    } catch (const TXmlDOMException& e) {
        EXPECT_EQ(e.code(), 5);
    }
}

// Returns the DOM code thrown by f, or 0 if f returns normally. Any other exception passes through
// to the test.
int domError(const std::function<void()>& f) {
    try {
        f();
    } catch (const TXmlDOMException& e) {
        return e.code();
    }
    return 0;
}

// The expected codes follow the DOM standard numbering: 3 for a child not allowed there, 4 for a
// node from another document, 8 for a reference node that is not a child.
TEST_F(XmlDomTest, MisuseThrowsTheDomCodes) {
    auto other = TXmlDocument::create();
    auto e = doc->createElement(u"e");
    auto child = doc->appendElement(e, u"c");
    auto t = doc->createTextNode(u"t");
    auto stranger = doc->createElement(u"s");

    struct Case {
        const char* what;
        std::function<void()> f;
        int code;
    };
    std::vector<Case> cases = {
        {"append to text", [&] { t->appendChild(doc->createElement(u"x")); }, 3},
        {"append to comment", [&] { doc->createComment(u"c")->appendChild(t); }, 3},
        {"append to PI", [&] { doc->createProcessingInstruction(u"p", u"")->appendChild(t); }, 3},
        {"append to CDATA", [&] { doc->createCDATASection(u"c")->appendChild(t); }, 3},
        {"append null", [&] { e->appendChild(nullptr); }, 3},
        {"append ancestor", [&] { child->appendChild(e); }, 3},
        {"append self", [&] { e->appendChild(e); }, 3},
        {"append a document", [&] { e->appendChild(other); }, 3},
        {"other document", [&] { e->appendChild(other->createElement(u"x")); }, 4},
        {"insert before non-child", [&] { e->insertBefore(t, stranger); }, 8},
        {"remove non-child", [&] { e->removeChild(stranger); }, 8},
        {"replace non-child", [&] { e->replaceChild(t, stranger); }, 8},
        {"replace into text", [&] { t->replaceChild(stranger, child); }, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(domError(c.f), c.code) << c.what;
    // After every failed call, e still has child as its only child, so a rejected call leaves the
    // tree as it was.
    EXPECT_EQ(e->firstChild(), child);
    EXPECT_EQ(child->nextSibling(), nullptr);
}

// insertBefore puts bb before c, giving "abc". replaceChild returns a and detaches it fully.
TEST_F(XmlDomTest, InsertRemoveReplaceKeepTheLinksRight) {
    auto r = doc->appendElement(doc, u"r");
    auto a = doc->appendElement(r, u"a");
    auto c = doc->appendElement(r, u"c");
    auto bb = doc->createElement(u"b");
    r->insertBefore(bb, c);
    auto names = [&] {
        std::u16string s;
        for (auto n = r->firstChild(); n; n = n->nextSibling())
            s += n->nodeName();
        return s;
    };
    EXPECT_EQ(names(), u"abc");
    EXPECT_EQ(c->previousSibling(), bb);
    EXPECT_EQ(r->lastChild(), c);

    auto d = doc->createElement(u"d");
    EXPECT_EQ(r->replaceChild(d, a), a);
    EXPECT_EQ(names(), u"dbc");
    EXPECT_EQ(a->parentNode(), nullptr);
    EXPECT_EQ(a->nextSibling(), nullptr);

    // Inserting a node that is already a child moves it: c leaves the end and goes before d,
    // turning "dbc" into "cdb". appendChild then moves it back, giving "dbc".
    r->insertBefore(c, d); // a node already in the tree moves
    EXPECT_EQ(names(), u"cdb");
    r->appendChild(c);
    EXPECT_EQ(names(), u"dbc");
    EXPECT_EQ(r->lastChild(), c);

    // Appending bb under another parent first removes it from r, leaving "dc".
    auto other = doc->appendElement(doc, u"o");
    other->appendChild(bb); // moving between parents detaches first
    EXPECT_EQ(names(), u"dc");
    EXPECT_EQ(bb->parentNode(), other);

    // removeChild returns the node. Removing both remaining children clears lastChild too.
    EXPECT_EQ(r->removeChild(c), c);
    EXPECT_EQ(r->removeChild(d), d);
    EXPECT_FALSE(r->hasChildNodes());
    EXPECT_EQ(r->lastChild(), nullptr);
}

// Appending a fragment appends copies of its children: the fragment keeps its two, and r's first
// child is a different node whose parent is r.
TEST_F(XmlDomTest, AppendingAFragmentAppendsCopiesOfItsChildren) {
    auto r = doc->appendElement(doc, u"r");
    auto frag = doc->createDocumentFragment();
    doc->appendElement(frag, u"x");
    doc->appendText(frag, u"y");
    r->appendChild(frag);
    ASSERT_EQ(r->childNodes().length(), 2);
    EXPECT_EQ(r->firstChild()->nodeName(), u"x");
    EXPECT_EQ(r->lastChild()->nodeValue(), u"y");
    EXPECT_EQ(frag->childNodes().length(), 2);
    EXPECT_NE(frag->firstChild(), r->firstChild());
    EXPECT_EQ(r->firstChild()->parentNode(), r);
}

// A shallow clone keeps the attributes, and the copied attributes belong to the clone. A deep
// clone has no parent, keeps the owner, and copies the CDATA and the comment.
TEST_F(XmlDomTest, CloneCopiesKindNameValueAttributesAndDeepChildren) {
    open(u"item", {{u"a", u"1"}, {u"b", u"2"}});
    open(u"title");
    b.cdata(u"Hello");
    close();
    b.comment(u"c");
    close();
    auto item = root();

    auto shallow = item->cloneNode(false);
    EXPECT_EQ(shallow->nodeName(), u"item");
    EXPECT_FALSE(shallow->hasChildNodes());
    EXPECT_EQ(shallow->attributes()->item(1)->nodeValue(), u"2");
    EXPECT_EQ(shallow->attributes()->item(1)->parentNode(), shallow);

    auto deep = item->cloneNode(true);
    EXPECT_EQ(deep->parentNode(), nullptr);
    EXPECT_EQ(deep->ownerDocument(), doc);
    // The comment is not text, so the deep copy's text is just "Hello".
    EXPECT_EQ(deep->text(), u"Hello");
    EXPECT_EQ(deep->firstChild()->firstChild()->nodeType(), CDATA_SECTION_NODE);
    EXPECT_EQ(deep->lastChild()->nodeType(), COMMENT_NODE);
    // Changing the copy's attribute leaves the original's "1", so the attributes were copied, not
    // shared.
    asElement(deep)->setAttribute(u"a", u"changed");
    EXPECT_EQ(attributeOf(item, u"a"), u"1");
    doc->appendChild(deep); // a copy belongs to the same document
    EXPECT_EQ(doc->getElementsByTagName(u"title").length(), 2);
}

// The snapshot keeps both nodes after a is removed and after the tree is cleared. The nodes stay
// alive while held, and b loses its parent once the tree is cleared.
TEST_F(XmlDomTest, RemovedNodesAndSnapshotsOutliveTheTree) {
    open(u"r");
    open(u"a");
    text(u"x");
    close();
    leaf(u"b");
    close();
    TXmlNodeList snapshot = root()->childNodes();
    TXmlNodePtr a = root()->firstChild();
    root()->removeChild(a);
    EXPECT_EQ(snapshot.length(), 2);
    EXPECT_EQ(root()->childNodes().length(), 1);
    doc->clear();
    EXPECT_EQ(doc->documentElement(), nullptr);
    EXPECT_EQ(a->text(), u"x");
    EXPECT_EQ(snapshot.item(1)->nodeName(), u"b");
    EXPECT_EQ(snapshot.item(1)->parentNode(), nullptr);

    // An attribute node held in a list outlives its element. Once the element goes out of scope,
    // the attribute's parentNode is null, but its value remains.
    auto attrs = TXmlNodeList();
    {
        auto e = doc->createElement(u"e");
        e->setAttribute(u"k", u"v");
        attrs.add(e->attributes()->item(0));
    }
    EXPECT_EQ(attrs.item(0)->parentNode(), nullptr);
    EXPECT_EQ(attrs.item(0)->nodeValue(), u"v");
}

// When the document is destroyed, nodes still held lose their owner document, their parent and
// their sibling links. Their own subtree stays linked, as grandchild's text child shows.
TEST_F(XmlDomTest, NodesOutlivingTheirDocumentLoseIt) {
    TXmlNodePtr kept, grandchild;
    {
        auto d = TXmlDocument::create();
        kept = d->appendElement(d, u"e");
        EXPECT_EQ(kept->ownerDocument(), d);
        auto r = d->appendElement(d, u"r");
        grandchild = d->appendElement(d->appendElement(r, u"c"), u"g");
        d->appendElement(r, u"after");
        d->appendText(grandchild, u"kept text");
    }
    EXPECT_EQ(kept->ownerDocument(), nullptr);
    EXPECT_EQ(kept->parentNode(), nullptr);
    EXPECT_EQ(kept->nodeName(), u"e");
    EXPECT_EQ(grandchild->parentNode(), nullptr);
    EXPECT_EQ(grandchild->nextSibling(), nullptr);
    EXPECT_EQ(grandchild->text(), u"kept text");
    EXPECT_EQ(grandchild->firstChild()->parentNode(), grandchild);
}

// A chain of 100000 nested elements and a row of 100000 siblings must survive text(), the tag
// search, a deep clone and destruction, which recursion this deep would exhaust the stack on.
TEST_F(XmlDomTest, DeepAndLongTreesNeedNoRecursion) {
    constexpr int depth = 100000;
    for (int i = 0; i < depth; ++i)
        open(u"d");
    text(u"bottom");
    for (int i = 0; i < depth; ++i)
        close();
    open(u"long");
    for (int i = 0; i < depth; ++i)
        leaf(u"x");
    close();
    // The empty x leaves add no text and no separating spaces, so the document text is just
    // "bottom".
    EXPECT_EQ(doc->text(), u"bottom");
    EXPECT_EQ(doc->getElementsByTagName(u"x").length(), depth);
    auto copy = root()->cloneNode(true);
    EXPECT_EQ(copy->text(), u"bottom");
    // Destroys the clone, then the original tree, so both deep trees are torn down.
    copy.reset();
    doc->clear();
}

// The doctype is kept as the document's first child, with its name and system id. Its declarations
// become its children in the order they were read, and the document element follows it, with the
// document as its parent.
TEST_F(XmlDomTest, BuilderKeepsDocTypeDeclarationsAsChildren) {
    b.startDocType(u"rss", u"", u"rss.dtd");
    b.declaration(TXmlDeclKind::Entity, u"<!ENTITY a \"b\">");
    b.declaration(TXmlDeclKind::Element, u"<!ELEMENT rss ANY>");
    b.endDocType();
    leaf(u"rss");
    auto dt = doc->firstChild();
    ASSERT_EQ(dt->nodeType(), DOCUMENT_TYPE_NODE);
    EXPECT_EQ(dt->nodeName(), u"rss");
    EXPECT_EQ(static_cast<TXmlDocumentType&>(*dt).systemId(), u"rss.dtd");
    EXPECT_EQ(dt->firstChild()->nodeType(), ENTITY_NODE);
    EXPECT_EQ(dt->lastChild()->nodeType(), ELEMENT_DECL_NODE);
    EXPECT_EQ(doc->documentElement()->nodeName(), u"rss");
    EXPECT_EQ(doc->documentElement()->parentNode(), doc);
}

} // namespace
