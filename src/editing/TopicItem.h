#pragma once
// The topic editor's model: the "item" element built from the topic fields,
// what Edit reads back from an item, the changes Save makes to an edited
// item, and where a saved topic goes in the feed document.
//
// Items are addressed by their ordinal among all "item" elements of the
// document (the tree's data value), so the element that is saved over, or
// removed, is always the one the tree showed.

#include "xml/XmlDom.h"

#include <QString>

#include <optional>

// The topic editor's controls, as Save reads them.
struct TTopicFields {
    QString headline; // written as a CDATA section
    QString link;     // always written, also when empty
    QString synopsis; // the memo's text with real line breaks
    QString author;
    QString comments;
    QString source;
    QString category;
    QString categoryDomain; // written, possibly empty, with the category
    QString guid;
    QString guidPermaLink; // written, possibly empty, with the guid
    QString enclosureUrl;
    QString enclosureLength;
    QString enclosureType;
    QString pubDate; // the date text, already decided (see TopicDate.h)
};

// A new, detached "item" of doc with, in this order: "title" (CDATA), "link",
// "description" (CDATA, stored synopsis form; only with a synopsis), then
// "author", "comments", "source", "category" (with "domain"), "guid" (with
// "isPermaLink") and "enclosure" ("length", "type", "url") where their field
// is not empty, and "pubDate".
TXmlElementPtr buildTopicItem(const TXmlDocumentPtr& doc, const TTopicFields& fields);

// Writes into item (an item of doc) the fields of edited that differ from
// loaded, the values Edit put into the controls; every other node of the item
// stays as it was, where it was. Fields are the item's first elements of
// their names (see itemFieldsOf).
// - A changed field updates its element in place: the element keeps its
//   attributes and place, and its content becomes one node of the form it
//   had (a CDATA section when it held one, text otherwise). A changed
//   attribute takes its new value in its old place.
// - A field the user emptied removes its element; for the enclosure that is
//   the address.
// - A field the item lacks is added only when the user entered a value, in
//   the form a new topic gives it: after the item's fields that precede it in
//   a new topic, or before those that follow it when none precedes.
void applyTopicEdits(const TXmlDocumentPtr& doc, const TXmlNodePtr& item,
                     const TTopicFields& loaded, const TTopicFields& edited);

// What Edit loads from an item, each field found by its name. The optional
// parts are missing when the item lacks the element; the editor then keeps its
// previous attribute values.
struct TTopicOnEdit {
    QString headline;
    QString synopsis; // stored form, as the synopsis list holds it
    QString link;
    QString author;
    QString comments;
    QString source;
    std::optional<QString> category;
    QString categoryDomain;
    std::optional<QString> guid;
    QString guidPermaLink;
    QString enclosureUrl; // empty without an enclosure
    QString enclosureLength;
    QString enclosureType;
    bool hasEnclosure = false;
    QString pubDate; // the item's "pubDate" text, empty when it has none
};
TTopicOnEdit readTopic(const TXmlNodePtr& item);

// Inserts a new topic. With afterOrdinal naming an item of the document, the
// new item goes right after that item's element; otherwise, or when the
// channel holds fewer than two nodes, it is appended to the channel. Throws
// std::runtime_error when the document has no channel.
void insertTopic(const TXmlDocumentPtr& doc, const TXmlElementPtr& newItem,
                 std::optional<long> afterOrdinal);
