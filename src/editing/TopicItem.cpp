/*
 * Builds, reads and patches the "item" elements of the feed document for the topic editor.
 * buildTopicItem makes a new item from the editor's fields in one fixed order, and readTopic reads
 * those same fields back through itemFieldsOf. applyTopicEdits compares the loaded and the edited
 * field sets and touches only the elements whose values differ. Any element it has to add is
 * placed by fieldOrder, the order buildTopicItem uses. insertTopic then puts a new item into the
 * channel, either after a given item or at the end.
 */
#include "editing/TopicItem.h"

#include "editing/EditingMessages.h"
#include "editing/FieldWrite.h"
#include "editing/SynopsisText.h"
#include "feed/FeedLookups.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace {

// Converts between QString and the DOM's UTF-16 strings; qText below is the reverse.
std::u16string u16(const QString& text) {
    return text.toStdU16String();
}

QString qText(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// Always creates the element, even for empty text, which is why "link" and "pubDate" are in every
// built item.
void appendTextElement(const TXmlDocumentPtr& doc, const TXmlElementPtr& item,
                       const std::u16string& name, const QString& text) {
    doc->appendText(doc->appendElement(item, name), u16(text));
}

// An empty text adds nothing, so optional fields leave no empty element behind.
void appendOptional(const TXmlDocumentPtr& doc, const TXmlElementPtr& item,
                    const std::u16string& name, const QString& text) {
    if (!text.isEmpty())
        appendTextElement(doc, item, name, text);
}

// The item's fields in the order a new topic has them, which is where an
// added one goes.
constexpr TXmlNodePtr TItemFields::*fieldOrder[] = {
    &TItemFields::title,     &TItemFields::link,    &TItemFields::description, &TItemFields::author,
    &TItemFields::comments,  &TItemFields::source,  &TItemFields::category,    &TItemFields::guid,
    &TItemFields::enclosure, &TItemFields::pubDate,
};

// Puts a new field element into item where a new topic would have it.
void placeField(const TXmlNodePtr& item, TItemFields& fields, TXmlNodePtr TItemFields::*field,
                const TXmlNodePtr& element) {
    // The rank of a field is its position in fieldOrder; a pointer missing from the array gets the
    // array's length, 10.
    const auto orderOf = [](TXmlNodePtr TItemFields::*f) {
        return std::find(std::begin(fieldOrder), std::end(fieldOrder), f) - std::begin(fieldOrder);
    };
    const auto own = orderOf(field);
    TXmlNodePtr lastBefore;
    TXmlNodePtr firstAfter;
    // Only children that are the recorded field elements count, so a second "category" or any
    // unknown node is passed over. Example: adding "author" to title, link, pubDate gives
    // lastBefore = link (rank 1 < 3) and firstAfter = pubDate (rank 9).
    for (TXmlNodePtr child = item->firstChild(); child; child = child->nextSibling()) {
        for (TXmlNodePtr TItemFields::*f : fieldOrder) {
            if (fields.*f != child)
                continue;
            if (orderOf(f) < own)
                lastBefore = child;
            else if (!firstAfter)
                firstAfter = child;
            break;
        }
    }
    // After the last preceding field, even when a foreign node follows it; otherwise before the
    // first following field. With neither, the reference is null.
    item->insertBefore(element, lastBefore ? lastBefore->nextSibling() : firstAfter);
    // Recorded so that a later placement in the same edit sees this element.
    fields.*field = element;
}

// The new value when it differs from the loaded one.
std::optional<QString> changed(const QString& loaded, const QString& edited) {
    // An equal value yields nothing, and both write lambdas then leave the item alone.
    return edited == loaded ? std::nullopt : std::optional<QString>(edited);
}

} // namespace

// The title is written even when empty, though Save refuses an empty headline. The domain and
// isPermaLink attributes are set even when their answers are empty.
TXmlElementPtr buildTopicItem(const TXmlDocumentPtr& doc, const TTopicFields& fields) {
    TXmlElementPtr item = doc->createElement(u"item");
    doc->appendCDATASection(doc->appendElement(item, u"title"), u16(fields.headline));
    appendTextElement(doc, item, u"link", fields.link);
    // A synopsis that is empty in stored form gives no "description" element at all.
    const QString synopsis = storedSynopsis(fields.synopsis);
    if (!synopsis.isEmpty())
        doc->appendCDATASection(doc->appendElement(item, u"description"), u16(synopsis));
    appendOptional(doc, item, u"author", fields.author);
    appendOptional(doc, item, u"comments", fields.comments);
    appendOptional(doc, item, u"source", fields.source);
    if (!fields.category.isEmpty()) {
        TXmlElementPtr category = doc->appendElement(item, u"category");
        doc->appendText(category, u16(fields.category));
        category->setAttribute(u"domain", u16(fields.categoryDomain));
    }
    if (!fields.guid.isEmpty()) {
        TXmlElementPtr guid = doc->appendElement(item, u"guid");
        doc->appendText(guid, u16(fields.guid));
        guid->setAttribute(u"isPermaLink", u16(fields.guidPermaLink));
    }
    if (!fields.enclosureUrl.isEmpty()) {
        TXmlElementPtr enclosure = doc->appendElement(item, u"enclosure");
        enclosure->setAttribute(u"length", u16(fields.enclosureLength));
        enclosure->setAttribute(u"type", u16(fields.enclosureType));
        enclosure->setAttribute(u"url", u16(fields.enclosureUrl));
    }
    appendTextElement(doc, item, u"pubDate", fields.pubDate);
    return item;
}

// Category and guid are set only when their element exists, even if empty, so the editor can tell
// an absent element from an empty one and keep its previous attribute answers.
TTopicOnEdit readTopic(const TXmlNodePtr& item) {
    TTopicOnEdit topic;
    const TItemFields fields = itemFieldsOf(item);
    topic.headline = qText(textOf(fields.title));
    topic.synopsis = qText(textOf(fields.description));
    topic.link = qText(textOf(fields.link));
    topic.author = qText(textOf(fields.author));
    topic.comments = qText(textOf(fields.comments));
    topic.source = qText(textOf(fields.source));
    if (fields.category) {
        topic.category = qText(textOf(fields.category));
        topic.categoryDomain = qText(attributeOf(fields.category, u"domain"));
    }
    if (fields.guid) {
        topic.guid = qText(textOf(fields.guid));
        topic.guidPermaLink = qText(attributeOf(fields.guid, u"isPermaLink"));
    }
    if (fields.enclosure) {
        topic.hasEnclosure = true;
        topic.enclosureUrl = qText(attributeOf(fields.enclosure, u"url"));
        topic.enclosureLength = qText(attributeOf(fields.enclosure, u"length"));
        topic.enclosureType = qText(attributeOf(fields.enclosure, u"type"));
    }
    topic.pubDate = qText(textOf(fields.pubDate));
    return topic;
}

void applyTopicEdits(const TXmlDocumentPtr& doc, const TXmlNodePtr& item,
                     const TTopicFields& loaded, const TTopicFields& edited) {
    // A null document or item leaves everything unchanged.
    if (!doc || !item)
        return;
    TItemFields fields = itemFieldsOf(item);
    // The element is returned when the value went into one added now.
    const auto write = [&](TXmlNodePtr TItemFields::*field, const std::u16string& name,
                           const std::optional<QString>& value, bool asCData) -> TXmlElementPtr {
        // In write: an empty value removes the element and clears its pointer, a present element
        // is rewritten in place, and otherwise a new element is made and placed by fieldOrder.
        // Only that last case returns the element.
        if (!value)
            return nullptr;
        const TXmlNodePtr element = fields.*field;
        if (value->isEmpty()) {
            if (element)
                item->removeChild(element);
            fields.*field = nullptr;
            return nullptr;
        }
        if (element) {
            setContentInPlace(doc, element, *value);
            return nullptr;
        }
        TXmlElementPtr added = doc->createElement(name);
        // The form matches buildTopicItem: CDATA for title and description, plain text for the
        // rest.
        if (asCData)
            doc->appendCDATASection(added, u16(*value));
        else
            doc->appendText(added, u16(*value));
        placeField(item, fields, field, added);
        return added;
    };
    const auto writeAttribute = [&](TXmlNodePtr TItemFields::*field, const std::u16string& name,
                                    const std::optional<QString>& value) {
        if (value && fields.*field)
            setAttributeInPlace(fields.*field, name, *value);
    };

    write(&TItemFields::title, u"title", changed(loaded.headline, edited.headline), true);
    write(&TItemFields::link, u"link", changed(loaded.link, edited.link), false);
    // Compared as the memo shows them, so a synopsis nobody touched keeps
    // its stored text, whatever form its line breaks had.
    if (edited.synopsis != loaded.synopsis)
        write(&TItemFields::description, u"description", storedSynopsis(edited.synopsis), true);
    write(&TItemFields::author, u"author", changed(loaded.author, edited.author), false);
    write(&TItemFields::comments, u"comments", changed(loaded.comments, edited.comments), false);
    write(&TItemFields::source, u"source", changed(loaded.source, edited.source), false);
    // A category element added now gets the edited domain even if empty, as in a new item.
    // Otherwise only a changed domain is written, and only onto an element that still exists.
    if (const TXmlElementPtr added = write(&TItemFields::category, u"category",
                                           changed(loaded.category, edited.category), false))
        added->setAttribute(u"domain", u16(edited.categoryDomain));
    else
        writeAttribute(&TItemFields::category, u"domain",
                       changed(loaded.categoryDomain, edited.categoryDomain));
    if (const TXmlElementPtr added =
            write(&TItemFields::guid, u"guid", changed(loaded.guid, edited.guid), false))
        added->setAttribute(u"isPermaLink", u16(edited.guidPermaLink));
    else
        writeAttribute(&TItemFields::guid, u"isPermaLink",
                       changed(loaded.guidPermaLink, edited.guidPermaLink));

    // The enclosure's content is its attributes; the address decides whether
    // it is there at all.
    const std::optional<QString> url = changed(loaded.enclosureUrl, edited.enclosureUrl);
    if (url && url->isEmpty()) {
        if (fields.enclosure)
            item->removeChild(fields.enclosure);
        fields.enclosure = nullptr;
    } else if (url && !fields.enclosure) {
        TXmlElementPtr enclosure = doc->createElement(u"enclosure");
        enclosure->setAttribute(u"length", u16(edited.enclosureLength));
        enclosure->setAttribute(u"type", u16(edited.enclosureType));
        enclosure->setAttribute(u"url", u16(edited.enclosureUrl));
        placeField(item, fields, &TItemFields::enclosure, enclosure);
    } else {
        writeAttribute(&TItemFields::enclosure, u"url", url);
        writeAttribute(&TItemFields::enclosure, u"length",
                       changed(loaded.enclosureLength, edited.enclosureLength));
        writeAttribute(&TItemFields::enclosure, u"type",
                       changed(loaded.enclosureType, edited.enclosureType));
    }
    // Written last, with the pubDate that Save decided earlier.
    write(&TItemFields::pubDate, u"pubDate", changed(loaded.pubDate, edited.pubDate), false);
}

void insertTopic(const TXmlDocumentPtr& doc, const TXmlElementPtr& newItem,
                 std::optional<long> afterOrdinal) {
    const TXmlNodePtr channel = channelOf(doc);
    // Without a channel there is nowhere to insert, so this is an error rather than a silent drop.
    if (!channel)
        throw std::runtime_error(EditingMessages::noChannelForTopic());
    // afterOrdinal indexes the list of all items; an index that names no item gives null, and the
    // item is then appended.
    const TXmlNodePtr after = afterOrdinal ? itemsOf(doc).item(*afterOrdinal) : nullptr;
    // Counts any child nodes of the channel, text included, not just items.
    const bool fewerThanTwoNodes = !channel->firstChild() || !channel->firstChild()->nextSibling();
    if (!after || fewerThanTwoNodes) {
        channel->appendChild(newItem);
        return;
    }
    // Goes into the parent of the reference item, right after it.
    after->parentNode()->insertBefore(newItem, after->nextSibling());
}
