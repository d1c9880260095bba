/*
 * Turns the schedule and logo-size values into elements of the channel or of its logo. Each write
 * finds its target by name and builds a fresh element holding text through textElement. That
 * element replaces the old one in its place. When there is no target, insertChannelElement places
 * the new element, or for the sizes it is appended to the logo. The number writers share
 * writeNumber, where 0 means removal, and they report whether the document changed so that the
 * caller can skip saving.
 */
#include "editing/ChannelSchedule.h"

#include "editing/ChannelFields.h"
#include "feed/FeedLookups.h"

namespace {

// The channel's own element of that name, never one of that name inside an
// item.
TXmlNodePtr channelOwn(const TXmlDocumentPtr& doc, const std::u16string& name) {
    return channelField(channelOf(doc), name);
}

TXmlElementPtr textElement(const TXmlDocumentPtr& doc, const std::u16string& name,
                           const QString& text) {
    TXmlElementPtr element = doc->createElement(name);
    doc->appendText(element, text.toStdU16String());
    return element;
}

// The four cases shared by the time to live and the logo size.
template <typename Insert>
bool writeNumber(const TXmlDocumentPtr& doc, const TXmlNodePtr& target, const std::u16string& name,
                 int value, Insert insert) {
    // Zero stands for no element. With none there, nothing changes and false tells the caller not
    // to save. Otherwise the old element is removed from its parent.
    if (value == 0) {
        if (!target)
            return false;
        target->parentNode()->removeChild(target);
        return true;
    }
    // A nonzero value always makes a new element, so the old one's children and attributes are
    // dropped. The new element takes the old one's place or goes wherever insert puts it: ttl 60
    // gives <ttl>60</ttl>.
    TXmlElementPtr element = textElement(doc, name, QString::number(value));
    if (target)
        target->parentNode()->replaceChild(element, target);
    else
        insert(element);
    return true;
}

} // namespace

void writeChannelDate(const TXmlDocumentPtr& doc, const std::u16string& name, const QString& text) {
    writeChannelText(doc, name, text);
}

bool writeTimeToLive(const TXmlDocumentPtr& doc, int value) {
    return writeNumber(doc, channelOwn(doc, u"ttl"), u"ttl", value,
                       [&doc](const TXmlElementPtr& ttl) { insertChannelElement(doc, ttl); });
}

bool writeLogoSize(const TXmlDocumentPtr& doc, const std::u16string& name, int value) {
    // Any name other than "height" is held to the width's bound. qBound turns a negative value
    // into 0, so -5 for the width removes an existing width.
    const int largest = name == u"height" ? maxLogoHeight : maxLogoWidth;
    return writeNumber(doc, channelField(firstImageOf(doc), name), name, qBound(0, value, largest),
                       [&doc](const TXmlElementPtr& size) { logoElement(doc)->appendChild(size); });
}

void writeSkipList(const TXmlDocumentPtr& doc, const std::u16string& listName,
                   const std::u16string& entryName, const QStringList& checked) {
    // The list is built whole from the checked entries. Unchecked entries disappear, and with
    // nothing checked an empty list element still replaces the old one.
    TXmlElementPtr list = doc->createElement(listName);
    for (const QString& entry : checked)
        list->appendChild(textElement(doc, entryName, entry));
    if (const TXmlNodePtr target = channelOwn(doc, listName))
        target->parentNode()->replaceChild(list, target);
    else
        insertChannelElement(doc, list);
}
