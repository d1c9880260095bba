/*
 * Carries out the bulk edits of a feed's items as changes to the document tree. The list from
 * itemsOf is read as a fixed snapshot while items are removed, so each function checks whether an
 * item is still attached before relying on it. channelOf gives the place for a blank item when
 * there is no item to replace. Removing an item takes every item nested inside it along.
 */
#include "capture/TopicCleanup.h"

#include "capture/CleanupMessages.h"
#include "feed/FeedLookups.h"

#include <stdexcept>

namespace {

void appendToChannel(const TXmlDocumentPtr& doc, const TXmlElementPtr& item) {
    const TXmlNodePtr channel = channelOf(doc);
    if (!channel)
        throw std::runtime_error(CleanupMessages::noChannelForBlankItem());
    channel->appendChild(item);
}

// Walks up parent links; a detached node, or one under a removed ancestor, never reaches doc.
bool inDocument(const TXmlNode* node, const TXmlDocument* doc) {
    for (; node; node = node->parentNode().get())
        if (node == doc)
            return true;
    return false;
}

// The items that go with an item when it is removed: those nested inside it.
long nestedItemCount(const TXmlNode* item) {
    long count = 0;
    const TXmlNode* n = item->firstChild().get();
    // Pre-order walk of the subtree without item itself: down to a first child when there is one,
    // otherwise up to the nearest node with a next sibling, stopping on climbing back to item.
    while (n) {
        if (n->nodeType() == ELEMENT_NODE && n->nodeName() == u"item")
            ++count;
        if (n->firstChild().get()) {
            n = n->firstChild().get();
            continue;
        }
        while (n != item && !n->nextSibling().get())
            n = n->parentNode().get();
        n = n == item ? nullptr : n->nextSibling().get();
    }
    return count;
}

} // namespace

TXmlElementPtr makeBlankItem(const TXmlDocumentPtr& doc) {
    TXmlElementPtr item = doc->createElement(u"item");
    for (const char16_t* name : {u"title", u"link", u"description", u"author"})
        doc->appendElement(item, name);
    TXmlElementPtr enclosure = doc->appendElement(item, u"enclosure");
    for (const char16_t* name : {u"length", u"type", u"url"})
        enclosure->setAttribute(name, std::u16string());
    doc->appendElement(item, u"pubDate");
    return item;
}

void clearTopicList(const TXmlDocumentPtr& doc) {
    const TXmlNodeList items = itemsOf(doc);
    const long count = items.length();
    if (count == 0) {
        appendToChannel(doc, makeBlankItem(doc));
        return;
    }
    // Replacing the last item first keeps the blank item where the list ended: with items A, B, C,
    // C becomes blank and A and B are then removed.
    const TXmlNodePtr last = items.item(count - 1);
    last->parentNode()->replaceChild(makeBlankItem(doc), last);
    for (long i = 0; i + 1 < count; ++i) {
        const TXmlNodePtr& item = items.nodes()[i];
        // An item nested in one removed earlier still has that detached holder as parent, and is
        // removed from it harmlessly.
        if (const TXmlNodePtr parent = item->parentNode())
            parent->removeChild(item);
    }
    // The last item may have stood inside one of the others and gone with it.
    if (itemsOf(doc).length() == 0)
        appendToChannel(doc, makeBlankItem(doc));
}

void blankItem(const TXmlDocumentPtr& doc, const TXmlNodePtr& item) {
    TXmlNodePtr target = item;
    // With no item given, the last item in document order is replaced.
    if (!target) {
        const TXmlNodeList items = itemsOf(doc);
        target = items.item(items.length() - 1);
    }
    // No item in the feed: the blank item is appended to the channel instead.
    if (!target) {
        appendToChannel(doc, makeBlankItem(doc));
        return;
    }
    target->parentNode()->replaceChild(makeBlankItem(doc), target);
}

long removeBlankHeadlines(const TXmlDocumentPtr& doc) {
    const TXmlNodeList items = itemsOf(doc);
    // Counted down as items go rather than counted afresh for every item,
    // which would walk the whole document once per item.
    long remaining = items.length();
    long removed = 0;
    // With three blank items, remaining goes 3, then 2, and the third is kept because 1 - 1 < 1.
    for (const TXmlNodePtr& item : items.nodes()) {
        if (!inDocument(item.get(), doc.get()))
            continue; // gone with an item that held it
        if (!isBlankItem(item))
            continue;
        // Nested items leave with their holder and count as removed, blank or not.
        const long going = 1 + nestedItemCount(item.get());
        if (remaining - going < 1)
            continue;
        item->parentNode()->removeChild(item);
        remaining -= going;
        removed += going;
    }
    return removed;
}
