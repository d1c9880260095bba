/*
 * Reads and writes the podcast fields through tables that map each element name and its parts to
 * member pointers of PodcastChannel or PodcastItem. readFields finds the first child of each
 * listed name and stores each part's trimmed text or attribute. writeFields walks the same tables,
 * compares each part in the document with the wanted value through PartShape::same, and edits only
 * the parts that differ. New elements are placed by insertNew and get their namespace through
 * declareNamespaceFor. Dropping an attribute rebuilds the element, so writePart can replace the
 * node its caller holds.
 */
#include "feed/PodcastFields.h"

#include "feed/FeedLookups.h"

#include <vector>

namespace {

using U16 = std::u16string;
using U16View = std::u16string_view;

// Only space, tab, CR and LF count as blanks; other whitespace stays in values.
bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

U16 trimmed(U16View v) {
    while (!v.empty() && isBlank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && isBlank(v.back()))
        v.remove_suffix(1);
    return U16(v);
}

// A case-insensitive "yes" after trimming; anything else, "true" and "1" included, reads as false.
bool isYes(U16View v) {
    const U16 t = trimmed(v);
    return t.size() == 3 && (t[0] == u'y' || t[0] == u'Y') && (t[1] == u'e' || t[1] == u'E') &&
           (t[2] == u's' || t[2] == u'S');
}

// One value of a field: the text or an attribute of the element itself
// (child empty) or of its first child element of that name.
template <typename Fields> struct PartShape {
    U16View child;
    U16View attribute; // empty: the text
    U16 Fields::*text = nullptr;
    bool Fields::*flag = nullptr; // written as "Yes", absent when false

    // A flag reads as "Yes" or as the empty string, so a false flag counts as not set.
    U16 get(const Fields& f) const { return text ? trimmed(f.*text) : U16(f.*flag ? u"Yes" : u""); }
    // The document's spelling of a flag ("yes", "YES") is kept.
    bool same(const U16& current, const U16& wanted) const {
        return text ? current == wanted : isYes(current) == isYes(wanted);
    }
    void set(Fields& f, const U16& v) const {
        if (text)
            f.*text = v;
        else
            f.*flag = isYes(v);
    }
};

template <typename Fields> struct ElementShape {
    U16View name;
    std::vector<PartShape<Fields>> parts;
};

using C = PodcastChannel;
using I = PodcastItem;

const std::vector<ElementShape<C>>& channelSpecs() {
    // Built once on first use. Entry order is the order writeFields visits, so several missing
    // elements added in one call come out in this order, each after the one added before it.
    static const std::vector<ElementShape<C>> shapes = {
        {u"itunes:author", {{{}, {}, &C::author}}},
        {u"itunes:owner",
         {{u"itunes:name", {}, &C::ownerName}, {u"itunes:email", {}, &C::ownerEmail}}},
        {u"itunes:image", {{{}, u"href", &C::image}}},
        {u"itunes:category",
         {{{}, u"text", &C::category}, {u"itunes:category", u"text", &C::subcategory}}},
        {u"itunes:explicit", {{{}, {}, &C::explicitContent}}},
        {u"itunes:type", {{{}, {}, &C::type}}},
        {u"itunes:new-feed-url", {{{}, {}, &C::newFeedUrl}}},
        {u"itunes:block", {{{}, {}, nullptr, &C::block}}},
        {u"itunes:complete", {{{}, {}, nullptr, &C::complete}}},
        {u"podcast:guid", {{{}, {}, &C::guid}}},
        {u"podcast:locked", {{{}, {}, &C::locked}, {{}, u"owner", &C::lockedOwner}}},
        {u"podcast:funding", {{{}, u"url", &C::fundingUrl}, {{}, {}, &C::fundingText}}},
    };
    return shapes;
}

const std::vector<ElementShape<I>>& itemSpecs() {
    static const std::vector<ElementShape<I>> shapes = {
        {u"itunes:title", {{{}, {}, &I::title}}},
        {u"itunes:duration", {{{}, {}, &I::duration}}},
        {u"itunes:season", {{{}, {}, &I::season}}},
        {u"itunes:episode", {{{}, {}, &I::episode}}},
        {u"itunes:episodeType", {{{}, {}, &I::episodeType}}},
        {u"itunes:explicit", {{{}, {}, &I::explicitContent}}},
        {u"itunes:image", {{{}, u"href", &I::image}}},
        {u"podcast:transcript",
         {{{}, u"url", &I::transcriptUrl}, {{}, u"type", &I::transcriptType}}},
        {u"podcast:chapters", {{{}, u"url", &I::chaptersUrl}, {{}, u"type", &I::chaptersType}}},
        {u"podcast:person",
         {{{}, {}, &I::personName},
          {{}, u"role", &I::personRole},
          {{}, u"href", &I::personHref},
          {{}, u"img", &I::personImg}}},
        {u"podcast:season", {{{}, {}, &I::podcastSeason}}},
        {u"podcast:episode", {{{}, {}, &I::podcastEpisode}}},
    };
    return shapes;
}

// The first child element of that exact name, or null.
TXmlElementPtr childNamed(const TXmlNodePtr& parent, U16View name) {
    for (TXmlNodePtr n = firstChildOf(parent); n; n = n->nextSibling())
        if (n->nodeType() == ELEMENT_NODE && n->nodeName() == name)
            return xmlStaticCast<TXmlElement>(n);
    return nullptr;
}

bool isPodcastElement(const TXmlNodePtr& n) {
    if (!n || n->nodeType() != ELEMENT_NODE)
        return false;
    const U16& name = n->nodeName();
    // Decided by the prefix alone; the namespace bound to that prefix is not looked at.
    return name.starts_with(u"itunes:") || name.starts_with(u"podcast:");
}

// The attribute node by exact name, or null.
TXmlAttributePtr attributeNode(const TXmlElementPtr& e, U16View name) {
    if (const TXmlNamedNodeMap* attrs = e ? e->attributes() : nullptr)
        for (const TXmlAttributePtr& a : attrs->items())
            if (a->nodeName() == name)
                return a;
    return nullptr;
}

template <typename Fields>
U16 readPart(const TXmlElementPtr& element, const PartShape<Fields>& part) {
    // An empty child name means the part lives on the element itself.
    const TXmlElementPtr target = part.child.empty() ? element : childNamed(element, part.child);
    if (!target)
        return {};
    // An absent attribute and an empty one both read as the empty string, that is, not set.
    if (part.attribute.empty())
        return trimmed(target->text());
    const TXmlAttributePtr a = attributeNode(target, part.attribute);
    return a ? trimmed(a->nodeValue()) : U16();
}

template <typename Fields>
Fields readFields(const TXmlNodePtr& parent, const std::vector<ElementShape<Fields>>& shapes) {
    Fields fields;
    // Only the first element of each name is read. Every part of it is stored, an absent part as
    // empty, and the fields of missing elements keep their defaults.
    for (const ElementShape<Fields>& shape : shapes)
        if (const TXmlElementPtr e = childNamed(parent, shape.name))
            for (const PartShape<Fields>& part : shape.parts)
                part.set(fields, readPart(e, part));
    return fields;
}

// The engine has no way to drop one attribute: the element is rebuilt in
// place without it, its other attributes and children moved over.
TXmlElementPtr withoutAttribute(const TXmlDocumentPtr& doc, const TXmlElementPtr& e, U16View name) {
    // The copy takes the original's place and the original is left detached, so a caller holding e
    // must switch to the returned element.
    const TXmlElementPtr copy = doc->createElement(e->nodeName());
    if (const TXmlNamedNodeMap* attrs = e->attributes())
        for (const TXmlAttributePtr& a : attrs->items())
            if (a->nodeName() != name)
                copy->appendAttribute(a->nodeName(), a->nodeValue());
    while (const TXmlNodePtr child = e->firstChild())
        copy->appendChild(child);
    e->parentNode()->replaceChild(copy, e);
    return copy;
}

void setText(const TXmlDocumentPtr& doc, const TXmlElementPtr& e, const U16& text) {
    // Every child goes, element children included, so the element ends up holding only the new
    // text, or nothing for an empty value.
    while (const TXmlNodePtr child = e->firstChild())
        e->removeChild(child);
    if (!text.empty())
        doc->appendText(e, text);
}

// The namespace of the name's prefix is declared on the element or above;
// when not, it is declared on the document element.
void declareNamespaceFor(const TXmlDocumentPtr& doc, const TXmlNodePtr& at, U16View name) {
    U16View uri;
    if (name.starts_with(u"itunes:"))
        uri = ItunesNamespace;
    else if (name.starts_with(u"podcast:"))
        uri = PodcastNamespace;
    else
        return;
    // The prefix is everything before the first colon: itunes:author needs xmlns:itunes.
    const U16 declaration = u"xmlns:" + U16(name.substr(0, name.find(u':')));
    // Walks up through element ancestors only and stops at the document node.
    for (TXmlNodePtr n = at; n && n->nodeType() == ELEMENT_NODE; n = n->parentNode())
        if (attributeNode(xmlStaticCast<TXmlElement>(n), declaration))
            return;
    if (const TXmlElementPtr root = doc->documentElement())
        root->setAttribute(declaration, U16(uri));
}

// Where a new podcast element of parent goes: after its last podcast
// element, else before its first item, else at its end.
void insertNew(const TXmlNodePtr& parent, const TXmlElementPtr& e) {
    TXmlNodePtr lastPodcast;
    TXmlNodePtr firstItem;
    for (TXmlNodePtr n = firstChildOf(parent); n; n = n->nextSibling()) {
        if (isPodcastElement(n))
            lastPodcast = n;
        else if (!firstItem && n->nodeType() == ELEMENT_NODE && n->nodeName() == u"item")
            firstItem = n;
    }
    // When the last podcast element is also the last child, its next sibling is null and the new
    // element is appended.
    const TXmlNodePtr before = lastPodcast ? lastPodcast->nextSibling() : firstItem;
    if (before)
        parent->insertBefore(e, before);
    else
        parent->appendChild(e);
}

template <typename Fields>
bool writePart(const TXmlDocumentPtr& doc, TXmlElementPtr& element, const PartShape<Fields>& part,
               const U16& value) {
    TXmlElementPtr target = part.child.empty() ? element : childNamed(element, part.child);
    if (!target) {
        if (value.empty())
            return false;
        // A missing child is created, at the end of element, only for a non-empty value.
        target = doc->appendElement(element, U16(part.child));
    }
    // Emptying a child part removes the whole child rather than leaving it empty.
    if (!part.child.empty() && value.empty()) {
        element->removeChild(target);
        return true;
    }
    if (part.attribute.empty()) {
        setText(doc, target, value);
    } else if (!value.empty()) {
        target->setAttribute(U16(part.attribute), value);
    } else if (attributeNode(target, part.attribute)) {
        const TXmlElementPtr rebuilt = withoutAttribute(doc, target, part.attribute);
        // element is a reference so that, after a rebuild, the remaining parts of the same element
        // write to the node that stays in the document.
        if (target == element)
            element = rebuilt;
    }
    return true;
}

template <typename Fields>
bool writeFields(const TXmlDocumentPtr& doc, const TXmlNodePtr& parent,
                 const std::vector<ElementShape<Fields>>& shapes, const Fields& fields) {
    bool changed = false;
    for (const ElementShape<Fields>& shape : shapes) {
        TXmlElementPtr e = childNamed(parent, shape.name);
        bool differs = false;
        bool anyValue = false;
        for (const PartShape<Fields>& part : shape.parts) {
            differs = differs || !part.same(readPart(e, part), part.get(fields));
            anyValue = anyValue || !part.get(fields).empty();
        }
        // An element read as "not set" ("no" for a flag) stays as it is.
        if (!differs)
            continue;
        // Example: a podcast:locked holding "yes" with an owner, written with both fields empty,
        // differs and has no value, so the whole element is removed.
        if (!anyValue) {
            if (e) {
                parent->removeChild(e);
                changed = true;
            }
            continue;
        }
        if (!e) {
            e = doc->createElement(U16(shape.name));
            insertNew(parent, e);
            // Called with parent rather than e: the new element carries no declarations, so the
            // search from parent finds the same ones.
            declareNamespaceFor(doc, parent, shape.name);
            changed = true;
        }
        for (const PartShape<Fields>& part : shape.parts) {
            const U16 value = part.get(fields);
            // Each part is compared again against e, which may have just been made; for a new
            // element only the non-empty parts, and a true flag, get written.
            if (!part.same(readPart(e, part), value))
                changed = writePart(doc, e, part, value) || changed;
        }
    }
    return changed;
}

} // namespace

PodcastChannel readPodcastChannel(const TXmlDocumentPtr& doc) {
    return readFields(channelOf(doc), channelSpecs());
}

bool writePodcastChannel(const TXmlDocumentPtr& doc, const PodcastChannel& fields) {
    const TXmlNodePtr channel = channelOf(doc);
    return channel && writeFields(doc, channel, channelSpecs(), fields);
}

PodcastItem readPodcastItem(const TXmlNodePtr& item) {
    return readFields(item, itemSpecs());
}

bool writePodcastItem(const TXmlDocumentPtr& doc, const TXmlNodePtr& item,
                      const PodcastItem& fields) {
    return doc && item && writeFields(doc, item, itemSpecs(), fields);
}

bool declaresItunesNamespace(const TXmlDocumentPtr& doc) {
    // Only the document element is looked at, whereas declareNamespaceFor also accepts a
    // declaration on a nearer ancestor.
    return doc && attributeNode(doc->documentElement(), u"xmlns:itunes");
}
