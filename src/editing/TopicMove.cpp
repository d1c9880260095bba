#include "editing/TopicMove.h"

#include "feed/FeedLookups.h"

namespace {

struct Move {
    TXmlNodePtr channel;
    TXmlNodePtr source;
    TXmlNodePtr reference; // null with atEnd: whatever follows the last item
    bool atEnd = false;
};

Move planOf(const TXmlDocumentPtr& doc, long source, long before) {
    const TXmlNodePtr channel = channelOf(doc);
    const TXmlNodeList items = selectNodesOf(channel, u"item");
    const long count = static_cast<long>(items.length());
    if (before == count && count > 0)
        return {channel, items.item(source), items.item(count - 1)->nextSibling(), true};
    return {channel, items.item(source), items.item(before)};
}

} // namespace

bool canMoveTopic(const TXmlDocumentPtr& doc, long source, long before) {
    const Move move = planOf(doc, source, before);
    return move.source && (move.reference || move.atEnd);
}

bool moveTopic(const TXmlDocumentPtr& doc, long source, long before) {
    const Move move = planOf(doc, source, before);
    if (!move.source || !(move.reference || move.atEnd))
        return false;
    // Copy first, then remove: the copy lands where the reference is even when
    // the reference is the source itself.
    const TXmlNodePtr copy = move.source->cloneNode(true);
    if (move.reference)
        move.channel->insertBefore(copy, move.reference);
    else
        move.channel->appendChild(copy);
    move.channel->removeChild(move.source);
    return true;
}
