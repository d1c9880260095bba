#pragma once
// Where things are in a feed document. Channel and item fields are found by
// their element name, wherever they stand among their siblings, so a feed
// another program wrote (description first, guid before title, extensions in
// between) reads as its names say. Names match as the document's lookups
// match them. Every lookup takes missing nodes (a document without channel,
// items without some field) and answers with null, empty text or 0.

#include "xml/XmlDom.h"

#include <string>

// The first "channel" element of the document in document order.
TXmlNodePtr channelOf(const TXmlDocumentPtr& doc);
// Every "item" element of the document in document order, wherever it stands;
// an item's ordinal is its index here.
TXmlNodeList itemsOf(const TXmlDocumentPtr& doc);
// The text of the channel's "title".
std::u16string channelDisplayName(const TXmlDocumentPtr& doc);

// The first child element of item with that name, or null. One pass over the
// item's children, stopping at the match.
TXmlNodePtr itemField(const TXmlNodePtr& item, std::u16string_view name);
// The text of the item's "title".
std::u16string headlineOf(const TXmlNodePtr& item);
// The text of the item's "description"; empty without one.
std::u16string synopsisOf(const TXmlNodePtr& item);
// The item fields the program shows and edits, each the first child element
// of its name, or null.
struct TItemFields {
    TXmlNodePtr title;
    TXmlNodePtr link;
    TXmlNodePtr description;
    TXmlNodePtr author;
    TXmlNodePtr comments;
    TXmlNodePtr source;
    TXmlNodePtr category;
    TXmlNodePtr guid;
    TXmlNodePtr enclosure;
    TXmlNodePtr pubDate;
};
// All of them in one pass over the item's children.
TItemFields itemFieldsOf(const TXmlNodePtr& item);

// An item that is no story: neither its "title" nor its "description" holds
// text (RSS asks every item for one of the two).
bool isBlankItem(const TXmlNodePtr& item);

// The first direct child of the channel with that name (the document's name
// match), or null.
TXmlNodePtr channelField(const TXmlNodePtr& channel, const std::u16string& name);
// The channel's own "image", which holds the logo fields; an "image" inside
// an item is not the logo.
TXmlNodePtr firstImageOf(const TXmlDocumentPtr& doc);

// The text as a decimal integer (surrounding blanks allowed), or 0 when it is
// none or does not fit an int.
int decimalOrZero(const std::u16string& text);

// Where a channel-level element that does not exist yet goes: into parent,
// before `before` (null: at the end of parent).
struct TChannelInsertionPoint {
    TXmlNodePtr parent;
    TXmlNodePtr before;
};
// Before the first "item" of the document, in that item's parent. A feed
// without items gets the element at the end of its channel; without a channel
// both are null and there is nowhere to put it.
TChannelInsertionPoint channelInsertionPoint(const TXmlDocumentPtr& doc);
