/*
 * Turns captured topics into feed "item" elements and puts them into the feed document. Both
 * public functions first build every item through itemsOfTopics, which drops topics without a
 * headline and repeated links and reports each step to store.Progress. Only when at least one item
 * was made do they call store.BeforeChange and then change the tree. insertCapturedItems adds the
 * items after a chosen item, while replaceItemsWithCaptured first removes every old item. Both
 * throw when they find no parent to hold the items.
 */
#include "capture/CapturedItems.h"

#include "capture/CleanupMessages.h"
#include "feed/FeedLookups.h"

#include <QSet>

#include <stdexcept>
#include <vector>

namespace {

std::u16string u16(const QString& text) {
    return text.toStdU16String();
}

// The element is added even for empty text, so an item without a link still gets an empty "link".
void appendText(const TXmlDocumentPtr& doc, const TXmlElementPtr& item, const char16_t* name,
                const QString& text) {
    TXmlElementPtr element = doc->appendElement(item, name);
    if (!text.isEmpty())
        doc->appendText(element, u16(text));
}

// The items the topics make, in page order: only topics with a headline, and
// each link once (taken holds the links already there, and grows).
std::vector<TXmlElementPtr> itemsOfTopics(const TXmlDocumentPtr& doc, const TCapturedTopics& topics,
                                          const TCaptureStore& store, QSet<QString>& taken) {
    std::vector<TXmlElementPtr> items;
    int done = 0;
    for (const TCapturedTopic& topic : topics) {
        ++done;
        // Only a non-empty link is checked and recorded, so topics without a link are never
        // treated as repeats of each other.
        const bool fresh =
            !topic.Headline.isEmpty() && (topic.Link.isEmpty() || !taken.contains(topic.Link));
        if (fresh) {
            if (!topic.Link.isEmpty())
                taken.insert(topic.Link);
            // capturedItem makes an element with createElement and does not attach it, so building
            // the list leaves the feed's tree unchanged until insertAll runs.
            items.push_back(capturedItem(doc, topic, store));
        }
        // Progress is reported for every topic, skipped ones too: topics A, B, C where B repeats
        // A's link report (1,1), (2,1), (3,2).
        if (store.Progress)
            store.Progress(done, static_cast<int>(items.size()));
    }
    return items;
}

void insertAll(const TXmlNodePtr& parent, const TXmlNodePtr& before,
               const std::vector<TXmlElementPtr>& items) {
    for (const TXmlElementPtr& item : items) {
        // Each item goes before the same node, so the items end up in page order, one after
        // another, right before it.
        if (before)
            parent->insertBefore(item, before);
        else
            parent->appendChild(item);
    }
}

} // namespace

TXmlElementPtr capturedItem(const TXmlDocumentPtr& doc, const TCapturedTopic& topic,
                            const TCaptureStore& store) {
    // Items are matched to known ones by link only; an empty link never matches.
    const auto known =
        topic.Link.isEmpty() ? store.Known.cend() : store.Known.constFind(topic.Link);
    const bool isKnown = known != store.Known.cend();

    TXmlElementPtr item = doc->createElement(u"item");
    doc->appendCDATASection(doc->appendElement(item, u"title"), u16(topic.Headline));
    appendText(doc, item, u"link", topic.Link);
    if (!topic.Synopsis.isEmpty())
        doc->appendCDATASection(doc->appendElement(item, u"description"), u16(topic.Synopsis));
    // A known item with a stored guid gives that guid, even an empty one; a known item without one
    // falls to the link branch, which always applies since a known item has a non-empty link.
    if (isKnown && known->Guid) {
        TXmlElementPtr guid = doc->appendElement(item, u"guid");
        if (!known->Guid->isEmpty())
            doc->appendText(guid, u16(*known->Guid));
        if (!known->GuidPermaLink.isEmpty())
            guid->setAttribute(u"isPermaLink", u16(known->GuidPermaLink));
    } else if (!topic.Link.isEmpty()) {
        TXmlElementPtr guid = doc->appendElement(item, u"guid");
        doc->appendText(guid, u16(topic.Link));
        guid->setAttribute(u"isPermaLink", u"true");
    }
    // The known item's date wins when it has one; otherwise the item gets the store's date.
    appendText(doc, item, u"pubDate",
               isKnown && !known->PubDate.isEmpty() ? known->PubDate : store.PubDate);
    return item;
}

int insertCapturedItems(const TXmlDocumentPtr& doc, const TCapturedTopics& topics,
                        std::optional<long> afterOrdinal, const TCaptureStore& store) {
    // The links of the items already in the feed seed taken, each read from the item's first
    // "link" child, so those stories are not added again.
    const TXmlNodeList existing = itemsOf(doc);
    QSet<QString> taken;
    for (long i = 0; i < existing.length(); ++i) {
        const QString link =
            QString::fromStdU16String(textOf(selectNodesOf(existing.item(i), u"link").item(0)));
        if (!link.isEmpty())
            taken.insert(link);
    }
    const std::vector<TXmlElementPtr> items = itemsOfTopics(doc, topics, store, taken);
    // Returning here skips BeforeChange, so no backup is made when nothing is new.
    if (items.empty())
        return 0;
    // afterOrdinal indexes the existing items in document order; without it, after is null and the
    // items go at the end of the channel.
    const TXmlNodePtr after = afterOrdinal ? existing.item(*afterOrdinal) : nullptr;
    const TXmlNodePtr parent = after ? parentOf(after) : channelOf(doc);
    if (!parent)
        throw std::runtime_error(CleanupMessages::noChannelForBlankItem());
    if (store.BeforeChange)
        store.BeforeChange();
    // When after has no next sibling, the null before makes insertAll append to the parent.
    insertAll(parent, after ? nextSiblingOf(after) : nullptr, items);
    return static_cast<int>(items.size());
}

int replaceItemsWithCaptured(const TXmlDocumentPtr& doc, const TCapturedTopics& topics,
                             const TCaptureStore& store) {
    // taken starts empty: the old items all go, so only repeats within the capture itself are
    // dropped.
    QSet<QString> taken;
    const std::vector<TXmlElementPtr> items = itemsOfTopics(doc, topics, store, taken);
    if (items.empty())
        return 0;
    // The new items are not in the tree yet, so this lists only the old ones.
    const TXmlNodeList old = itemsOf(doc);
    const TXmlNodePtr last = old.item(old.length() - 1);
    // The new items go where the last old one stood, before whatever follows
    // it; an item inside another item goes with it, so they go to the channel.
    const bool standsFree = last && parentOf(last)->nodeName() != u"item";
    const TXmlNodePtr parent = standsFree ? parentOf(last) : channelOf(doc);
    if (!parent)
        throw std::runtime_error(CleanupMessages::noChannelForBlankItem());
    const TXmlNodePtr before = standsFree ? nextSiblingOf(last) : nullptr;
    if (store.BeforeChange)
        store.BeforeChange();
    // Each old item is detached from its own parent before the new ones go in.
    for (long i = 0; i < old.length(); ++i)
        parentOf(old.item(i))->removeChild(old.item(i));
    insertAll(parent, before, items);
    return static_cast<int>(items.size());
}
