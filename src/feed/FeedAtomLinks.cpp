/*
 * Reads and rewrites the RSS channel's Atom link elements, picked by their rel attribute, and
 * builds the feed check's warning about the channel's own address. The prefix bound to the Atom
 * namespace is looked up from the channel up through its ancestor elements. Links are then matched
 * by that literal prefixed name among the channel's direct children. setChannelAtomLink keeps at
 * most one link per rel, and declares the namespace on the document element only when it must
 * create a link and no prefix is in scope. selfLinkFinding combines channelAtomLink with
 * feedAddressNamesFile.
 */
#include "feed/FeedAtomLinks.h"

#include "feed/FeedLookups.h"

#include <QUrl>

#include <vector>

namespace {

const std::u16string XmlnsPrefix = u"xmlns:";

// The prefix an "xmlns:" attribute of element binds to the Atom namespace, or
// empty.
std::u16string atomPrefixDeclaredOn(const TXmlNodePtr& element) {
    const TXmlNamedNodeMap* attributes = element ? element->attributes() : nullptr;
    if (!attributes)
        return {};
    for (const TXmlAttributePtr& a : attributes->items()) {
        const std::u16string& name = a->nodeName();
        // The length test skips a bare "xmlns:" with no prefix. The value must equal AtomNamespace
        // exactly, untrimmed, and the first matching attribute in map order wins.
        if (name.size() > XmlnsPrefix.size() && name.starts_with(XmlnsPrefix) &&
            a->nodeValue() == AtomNamespace)
            return name.substr(XmlnsPrefix.size());
    }
    return {};
}

// The prefix the channel's Atom elements use, declared where the channel sees it.
std::u16string atomPrefixOf(const TXmlNodePtr& channel) {
    // The nearest declaring ancestor wins, as XML scoping has it. The walk ends at the first node
    // that is not an element, such as the document node, and a null channel gives an empty prefix.
    for (TXmlNodePtr n = channel; n && n->nodeType() == ELEMENT_NODE; n = n->parentNode())
        if (std::u16string prefix = atomPrefixDeclaredOn(n); !prefix.empty())
            return prefix;
    return {};
}

// Declares the Atom namespace on the document element under "atom" (or
// "atom2", ... when the feed binds "atom" to something else) and returns the prefix.
std::u16string declareAtomPrefix(const TXmlDocumentPtr& doc) {
    const TXmlElementPtr root = doc->documentElement();
    std::u16string prefix = u"atom";
    // Any existing declaration of the candidate, whatever namespace it binds, moves on to the next
    // number: with "atom" and "atom2" both declared, the result is "atom3".
    for (int n = 2; !root->getAttribute(XmlnsPrefix + prefix).empty(); ++n)
        prefix = u"atom" + QString::number(n).toStdU16String();
    root->setAttribute(XmlnsPrefix + prefix, std::u16string(AtomNamespace));
    return prefix;
}

// The channel's Atom links with that rel, in document order.
std::vector<TXmlElementPtr> atomLinks(const TXmlNodePtr& channel, const std::u16string& prefix,
                                      std::u16string_view rel) {
    std::vector<TXmlElementPtr> links;
    // With no prefix in scope, no element can be an Atom link here, so nothing is searched.
    if (prefix.empty())
        return links;
    const std::u16string name = prefix + u":link";
    for (TXmlNodePtr n = firstChildOf(channel); n; n = n->nextSibling()) {
        if (n->nodeType() != ELEMENT_NODE || n->nodeName() != name)
            continue;
        TXmlElementPtr link = asElement(n);
        if (link->getAttribute(u"rel") == rel)
            links.push_back(std::move(link));
    }
    return links;
}

} // namespace

std::u16string channelAtomLink(const TXmlDocumentPtr& doc, std::u16string_view rel) {
    const TXmlNodePtr channel = channelOf(doc);
    const std::vector<TXmlElementPtr> links = atomLinks(channel, atomPrefixOf(channel), rel);
    // Only the first matching link counts. A null channel yields an empty prefix and so no links,
    // which gives an empty result.
    return links.empty() ? std::u16string() : links.front()->getAttribute(u"href");
}

bool setChannelAtomLink(const TXmlDocumentPtr& doc, std::u16string_view rel,
                        const std::u16string& href) {
    const TXmlNodePtr channel = channelOf(doc);
    if (!channel)
        return false;
    std::u16string prefix = atomPrefixOf(channel);
    std::vector<TXmlElementPtr> links = atomLinks(channel, prefix, rel);
    bool changed = false;
    // Only the first link of the rel stays, and only while there is an address.
    for (std::size_t i = href.empty() ? 0 : 1; i < links.size(); ++i) {
        links[i]->parentNode()->removeChild(links[i]);
        changed = true;
    }
    if (href.empty())
        return changed;
    // An existing link is rewritten in place and keeps its other attributes. An equal href is no
    // change unless duplicates were just removed.
    if (!links.empty()) {
        if (links.front()->getAttribute(u"href") == href)
            return changed;
        links.front()->setAttribute(u"href", href);
        return true;
    }
    // The namespace is declared only here, when a new link needs a prefix.
    if (prefix.empty())
        prefix = declareAtomPrefix(doc);
    const TXmlElementPtr link = doc->createElement(prefix + u":link");
    link->setAttribute(u"href", href);
    link->setAttribute(u"rel", std::u16string(rel));
    if (rel == u"self")
        link->setAttribute(u"type", u"application/rss+xml");
    const TChannelInsertionPoint at = channelInsertionPoint(doc);
    at.parent->insertBefore(link, at.before);
    return true;
}

bool feedAddressNamesFile(const QString& address, const QString& fileName) {
    // Surrounding blanks are dropped and parsing is strict. The query is not part of the path, and
    // the leading slash keeps "feed.xml" from matching a path ending in "myfeed.xml".
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && !fileName.isEmpty() && url.path().endsWith(u'/' + fileName);
}

std::optional<FeedFinding> selfLinkFinding(const TXmlDocumentPtr& doc, const QString& fileName,
                                           const QString& given) {
    if (!channelOf(doc))
        return std::nullopt;
    // A non-empty given address takes precedence over the document's own self link.
    const QString address =
        given.isEmpty() ? QString::fromStdU16String(channelAtomLink(doc, u"self")) : given;
    FeedFinding finding;
    finding.severity = FeedSeverity::Warning;
    finding.scope = FeedScope::Channel;
    finding.element = u"atom:link";
    if (address.isEmpty())
        finding.message = u"The feed does not name its own address: fill in \"Feed address\" on "
                          u"the Publish page.";
    else if (!feedAddressNamesFile(address, fileName))
        finding.message = QStringLiteral("The feed's own address %1 does not end with the "
                                         "published file name %2.")
                              .arg(address, fileName)
                              .toStdU16String();
    else
        return std::nullopt;
    return finding;
}
