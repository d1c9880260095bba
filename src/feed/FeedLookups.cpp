/*
 * Finds the parts of an RSS document that the rest of the program reads: the channel, its items,
 * their fields and where new items belong. itemField and itemFieldsOf match an item's direct child
 * elements by name, folding ASCII letter case only when the document's settings ignore case. The
 * document-wide lookups take the first match in document order.
 */
#include "feed/FeedLookups.h"

#include <limits>
#include <optional>
#include <utility>

namespace {

// The document's getElementsByTagName(name).item(0), without collecting the
// rest: the walk covers the top-level nodes from the first element on, each
// with its descendants in document order, and stops at the first match.
TXmlNodePtr firstElementNamed(const TXmlDocumentPtr& doc, const std::u16string& name) {
    if (!doc)
        return nullptr;
    // Nodes before the first element, such as comments or processing instructions, are skipped.
    TXmlNodePtr top = doc->firstChild();
    while (top && top->nodeType() != ELEMENT_NODE)
        top = top->nextSibling();
    for (; top; top = top->nextSibling()) {
        TXmlNodePtr n = top;
        for (;;) {
            if (n->nodeType() == ELEMENT_NODE && n->nodeName() == name)
                return n;
            // The walk descends first, then climbs to the nearest ancestor that has a next
            // sibling. Stopping at top keeps the walk inside the current top-level node; the outer
            // loop then moves on to the next one.
            if (TXmlNodePtr child = n->firstChild()) {
                n = std::move(child);
                continue;
            }
            while (n != top && !n->nextSibling())
                n = n->parentNode();
            if (n == top)
                break;
            n = n->nextSibling();
        }
    }
    return nullptr;
}

// Only ASCII a to z fold, so names that differ in other letters never match.
char16_t foldAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool sameName(std::u16string_view a, std::u16string_view b, bool fold) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && (!fold || foldAscii(a[i]) != foldAscii(b[i])))
            return false;
    return true;
}

bool foldsNames(const TXmlNodePtr& node) {
    const TXmlDocumentPtr doc = node ? node->ownerDocument() : nullptr;
    return doc && doc->settings().IgnoreCase;
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

// Returns the first channel element anywhere in the document, not necessarily one directly under
// the root.
TXmlNodePtr channelOf(const TXmlDocumentPtr& doc) {
    return firstElementNamed(doc, u"channel");
}

// Returns every item element in the document, wherever it sits.
TXmlNodeList itemsOf(const TXmlDocumentPtr& doc) {
    return doc ? doc->getElementsByTagName(u"item") : TXmlNodeList();
}

std::u16string channelDisplayName(const TXmlDocumentPtr& doc) {
    return textOf(channelField(channelOf(doc), u"title"));
}

TXmlNodePtr itemField(const TXmlNodePtr& item, std::u16string_view name) {
    if (!item)
        return nullptr;
    // The document's setting is looked up only for a name of the same length
    // that is not the one sought: most lookups, over thousands of items at a
    // rebuild, never need it.
    std::optional<bool> fold;
    for (TXmlNodePtr child = item->firstChild(); child; child = child->nextSibling()) {
        if (child->nodeType() != ELEMENT_NODE)
            continue;
        const std::u16string& childName = child->nodeName();
        // A name of another length can match in neither mode, so it is skipped before any
        // comparison or settings lookup.
        if (childName.size() != name.size())
            continue;
        if (childName == name)
            return child;
        if (!fold)
            fold = foldsNames(item);
        if (*fold && sameName(childName, name, true))
            return child;
    }
    return nullptr;
}

TItemFields itemFieldsOf(const TXmlNodePtr& item) {
    // Each entry pairs a name with the member it fills, so one pass over the children fills up to
    // ten fields.
    static constexpr std::pair<std::u16string_view, TXmlNodePtr TItemFields::*> fields[] = {
        {u"title", &TItemFields::title},
        {u"link", &TItemFields::link},
        {u"description", &TItemFields::description},
        {u"author", &TItemFields::author},
        {u"comments", &TItemFields::comments},
        {u"source", &TItemFields::source},
        {u"category", &TItemFields::category},
        {u"guid", &TItemFields::guid},
        {u"enclosure", &TItemFields::enclosure},
        {u"pubDate", &TItemFields::pubDate},
    };
    TItemFields found;
    if (!item)
        return found;
    const bool fold = foldsNames(item);
    for (TXmlNodePtr child = item->firstChild(); child; child = child->nextSibling()) {
        if (child->nodeType() != ELEMENT_NODE)
            continue;
        const std::u16string& name = child->nodeName();
        for (const auto& [fieldName, field] : fields) {
            if (sameName(name, fieldName, fold)) {
                // A repeated element leaves the first one in place. The break is sound because the
                // names in the table are distinct.
                if (!(found.*field))
                    found.*field = child;
                break;
            }
        }
    }
    return found;
}

std::u16string headlineOf(const TXmlNodePtr& item) {
    return textOf(itemField(item, u"title"));
}

std::u16string synopsisOf(const TXmlNodePtr& item) {
    return textOf(itemField(item, u"description"));
}

// An item is blank only when both its title text and its description text are empty, whether or
// not the elements are present.
bool isBlankItem(const TXmlNodePtr& item) {
    return headlineOf(item).empty() && synopsisOf(item).empty();
}

TXmlNodePtr channelField(const TXmlNodePtr& channel, const std::u16string& name) {
    return selectNodesOf(channel, name).item(0);
}

TXmlNodePtr firstImageOf(const TXmlDocumentPtr& doc) {
    return channelField(channelOf(doc), u"image");
}

// Trims spaces, tabs and line breaks, takes one sign, then requires decimal digits only: " -42 "
// gives -42, while "12a", "+" or "" give 0.
int decimalOrZero(const std::u16string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == u'-' || text[begin] == u'+')) {
        negative = text[begin] == u'-';
        ++begin;
    }
    if (begin == end)
        return 0;
    long long value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
        // Stopping at INT_MAX + 1 keeps long digit strings from overflowing and still lets
        // "-2147483648" reach INT_MIN; "2147483648" is turned into 0 below.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return 0;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(value);
}

TChannelInsertionPoint channelInsertionPoint(const TXmlDocumentPtr& doc) {
    // New items go before the first item, under that item's parent. With no item at all, they go
    // into the channel with no node to go before.
    if (const TXmlNodePtr firstItem = firstElementNamed(doc, u"item"))
        return {parentOf(firstItem), firstItem};
    return {channelOf(doc), nullptr};
}
