/*
 * Rewrites an existing element's content or one of its attributes without rebuilding the element.
 * setContentInPlace checks for CDATA before emptying the element, because the check reads the very
 * children that the loop then removes.
 */
#include "editing/FieldWrite.h"

namespace {

bool holdsCData(const TXmlNodePtr& element) {
    for (TXmlNodePtr child = element->firstChild(); child; child = child->nextSibling())
        if (child->nodeType() == CDATA_SECTION_NODE)
            return true;
    return false;
}

} // namespace

void setContentInPlace(const TXmlDocumentPtr& doc, const TXmlNodePtr& element, const QString& text) {
    const bool cdata = holdsCData(element);
    while (TXmlNodePtr child = element->firstChild())
        element->removeChild(child);
    if (cdata)
        doc->appendCDATASection(element, text.toStdU16String());
    else
        doc->appendText(element, text.toStdU16String());
}

void setAttributeInPlace(const TXmlNodePtr& element, const std::u16string& name,
                         const QString& value) {
    const TXmlNamedNodeMap* attributes = element->attributes();
    // An existing attribute gets its new value where it stands. Otherwise setAttribute adds it,
    // but only when the node casts to an element.
    if (const TXmlAttributePtr attribute = attributes ? attributes->getNamedItem(name) : nullptr)
        attribute->setNodeValue(value.toStdU16String());
    else if (const TXmlElementPtr e = asElement(element))
        e->setAttribute(name, value.toStdU16String());
}
