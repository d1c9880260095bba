#pragma once
// Writing a new value into a field element the feed already has, in the form
// the file gave it: the element keeps its place, its other attributes and,
// for text, its form (CDATA stays CDATA), so a feed another program wrote
// changes only where the user changed it.

#include "xml/XmlDom.h"

#include <QString>

#include <string>

// The element's content made one node holding text: a CDATA section when the
// element held one, a text node otherwise.
void setContentInPlace(const TXmlDocumentPtr& doc, const TXmlNodePtr& element, const QString& text);
// The attribute's new value in its old place, or appended when it is new.
void setAttributeInPlace(const TXmlNodePtr& element, const std::u16string& name,
                         const QString& value);
