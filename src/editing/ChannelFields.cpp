/*
 * Writes the channel-level fields of a feed document: plain text children, the category and its
 * domain, the logo image block, the cloud attributes and the textInput children. Each writer first
 * finds the channel, throwing when there is none. It then updates an existing element in place, or
 * builds a new one and places it through insertChannelElement. The file also has helpers for the
 * editing boxes: a marker for a field entered empty, the test for whether leaving a field writes,
 * and reading a language code from the language box.
 */
#include "editing/ChannelFields.h"

#include "editing/EditingMessages.h"
#include "editing/FieldWrite.h"
#include "feed/FeedLookups.h"

#include <QRegularExpression>

#include <optional>
#include <stdexcept>

namespace {

// Stands in for an empty value on entry, so that an entered field never has an empty onEnter; an
// empty onEnter is kept to mean the field was not entered.
const QString emptyOnEnter = QStringLiteral("|||");

// Seven characters of the language box, as a bracketed code such as "[en-US]" has.
constexpr qsizetype languageWidth = 7;

std::u16string u16(const QString& text) {
    return text.toStdU16String();
}

TXmlNodePtr requireChannel(const TXmlDocumentPtr& doc) {
    TXmlNodePtr channel = channelOf(doc);
    if (!channel)
        throw std::runtime_error(EditingMessages::noChannelForField());
    return channel;
}

TXmlElementPtr textElement(const TXmlDocumentPtr& doc, const std::u16string& name,
                           const QString& text) {
    TXmlElementPtr element = doc->createElement(name);
    doc->appendText(element, u16(text));
    return element;
}

// Walks the parent chain starting at the node itself, so a node counts as within itself.
bool isWithin(const TXmlNodePtr& node, const TXmlNodePtr& ancestor) {
    for (const TXmlNode* n = node.get(); n; n = n->parentNode().get())
        if (n == ancestor.get())
            return true;
    return false;
}

} // namespace

QString valueOnEnter(const QString& value) {
    return value.isEmpty() ? emptyOnEnter : value;
}

// A field with an empty onEnter is never written; otherwise it is written only if its text
// changed, so "|||" from an empty entry differs from any typed text.
bool leavingFieldWrites(const QString& onEnter, const QString& value) {
    return !onEnter.isEmpty() && value != onEnter;
}

// A leading bracketed code wins: "[en-US] English" gives "en-US". Otherwise the first seven UTF-16
// units are taken: "fr-FR (France)" gives "fr-FR (".
QString languageValue(const QString& boxText) {
    static const QRegularExpression bracketedCode(QStringLiteral(R"(^\[([A-Za-z0-9-]+)\])"));
    const QRegularExpressionMatch match = bracketedCode.match(boxText);
    if (match.hasMatch())
        return match.captured(1);
    qsizetype width = qMin(languageWidth, boxText.size());
    // A character outside the 16-bit range is never cut in half.
    if (width > 0 && width < boxText.size() && boxText[width - 1].isHighSurrogate())
        ++width;
    return boxText.left(width);
}

void insertChannelElement(const TXmlDocumentPtr& doc, const TXmlNodePtr& element) {
    const TXmlNodePtr channel = requireChannel(doc);
    TChannelInsertionPoint at = channelInsertionPoint(doc);
    // The first item of the document may stand outside this channel (in a
    // second channel); the element still belongs to this one.
    if (!isWithin(at.parent, channel)) {
        // Falls back to inserting before this channel's own first item.
        const TXmlNodePtr ownItem = selectNodesOf(channel, u"item").item(0);
        at = {channel, ownItem};
    }
    at.parent->insertBefore(element, at.before);
}

// An existing field keeps its place and only its content changes; a missing one is placed at the
// insertion point.
void writeChannelText(const TXmlDocumentPtr& doc, const std::u16string& name, const QString& text) {
    const TXmlNodePtr channel = requireChannel(doc);
    if (const TXmlNodePtr target = channelField(channel, name))
        setContentInPlace(doc, target, text);
    else
        insertChannelElement(doc, textElement(doc, name, text));
}

void writeChannelCategory(const TXmlDocumentPtr& doc, const QString& text,
                          const std::optional<QString>& domain) {
    const TXmlNodePtr channel = requireChannel(doc);
    TXmlNodePtr category = channelField(channel, u"category");
    if (category) {
        setContentInPlace(doc, category, text);
    } else {
        category = textElement(doc, u"category", text);
        insertChannelElement(doc, category);
    }
    // Without a domain, any domain attribute already on the category stays as it was.
    if (domain)
        setAttributeInPlace(category, u"domain", *domain);
}

bool channelCategoryHasDomain(const TXmlDocumentPtr& doc) {
    const TXmlElementPtr category = asElement(channelField(channelOf(doc), u"category"));
    return category && category->attributes() &&
           category->attributes()->getNamedItem(u"domain") != nullptr;
}

// Reuses the document's first image. Otherwise, once a channel is known to exist, it builds an
// image with empty title, link and url children, in that order.
TXmlNodePtr logoElement(const TXmlDocumentPtr& doc) {
    if (TXmlNodePtr image = firstImageOf(doc))
        return image;
    requireChannel(doc);
    TXmlElementPtr image = doc->createElement(u"image");
    for (const char16_t* name : {u"title", u"link", u"url"})
        doc->appendElement(image, name);
    insertChannelElement(doc, image);
    return image;
}

void writeLogoField(const TXmlDocumentPtr& doc, const std::u16string& name, const QString& text) {
    const TXmlNodePtr image = logoElement(doc);
    if (const TXmlNodePtr target = channelField(image, name))
        setContentInPlace(doc, target, text);
    else
        image->appendChild(textElement(doc, name, text));
}

void writeCloud(const TXmlDocumentPtr& doc, const TCloudFields& fields) {
    const TXmlNodePtr channel = requireChannel(doc);
    TXmlNodePtr cloud = channelField(channel, u"cloud");
    if (!cloud) {
        cloud = doc->createElement(u"cloud");
        insertChannelElement(doc, cloud);
    }
    // All five attributes are set from fields on every call, whether or not the cloud already
    // existed.
    setAttributeInPlace(cloud, u"domain", fields.domain);
    setAttributeInPlace(cloud, u"port", fields.port);
    setAttributeInPlace(cloud, u"path", fields.path);
    setAttributeInPlace(cloud, u"registerProcedure", fields.registerProcedure);
    setAttributeInPlace(cloud, u"protocol", fields.protocol);
}

void writeTextInput(const TXmlDocumentPtr& doc, const TTextInputFields& fields) {
    const TXmlNodePtr channel = requireChannel(doc);
    TXmlNodePtr textInput = channelField(channel, u"textInput");
    if (!textInput) {
        textInput = doc->createElement(u"textInput");
        insertChannelElement(doc, textInput);
    }
    // Pairs each child name with its text in fields, so one loop updates or appends the four
    // children in this order.
    const std::pair<const char16_t*, const QString*> children[] = {
        {u"title", &fields.title},
        {u"description", &fields.description},
        {u"name", &fields.name},
        {u"link", &fields.link},
    };
    for (const auto& [name, text] : children) {
        if (const TXmlNodePtr child = channelField(textInput, name))
            setContentInPlace(doc, child, *text);
        else
            textInput->appendChild(textElement(doc, name, *text));
    }
}
