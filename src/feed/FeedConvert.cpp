/*
 * Turns an Atom 1.0, RSS 1.0, RSS 0.90 or RSS 0.91–0.94 document into an RSS 2.0 document and
 * writes the result next to the original under a fresh name. feedKindOf picks the format from the
 * root element's local name, its namespace and the version attribute. convertToRss2 then hands the
 * root to AtomConverter, RdfConverter or the plain copy convertRss09x. Both converters read their
 * source one child at a time and build the output through an Rss2Builder, which declares only the
 * namespaces it used. A Notes object collects what the new feed could not carry.
 * writeConvertedFeed stores the bytes in a synced temporary file and renames it, without replacing
 * any existing file, to the first free "-rss2" name.
 */
#include "feed/FeedConvert.h"

#include "feed/FeedFiles.h"
#include "feed/FeedMessages.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using U16 = std::u16string;

// These are compared exactly against what namespaceOf returns, so a namespace URI with a trailing
// slash or different case counts as foreign.
constexpr char16_t AtomNs[] = u"http://www.w3.org/2005/Atom";
constexpr char16_t RdfNs[] = u"http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr char16_t Rss1Ns[] = u"http://purl.org/rss/1.0/";
constexpr char16_t Rss090Ns[] = u"http://my.netscape.com/rdf/simple/0.9/";
constexpr char16_t DcNs[] = u"http://purl.org/dc/elements/1.1/";
constexpr char16_t ContentNs[] = u"http://purl.org/rss/1.0/modules/content/";
constexpr char16_t XmlNs[] = u"http://www.w3.org/XML/1998/namespace";

// Kinds of loss named one by one, for the feed and for its entries; a feed
// of thousands of unknown elements gets a message one can still read, in
// time that grows with the feed and not with its square.
constexpr qsizetype MaxNoteKinds = 30;

// A directory holding this many converted copies of one feed is a loop or a
// mistake, not a reason to keep looking for a free name.
constexpr int MaxConvertedNames = 1000;

QString qs(const U16& text) {
    return QString::fromStdU16String(text);
}
U16 u16(const QString& text) {
    return text.toStdU16String();
}

// Only the four XML whitespace characters count, so a non-breaking space or any other Unicode
// space stays part of the text.
bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Strips XML whitespace from both ends. An empty or all-space string gives an empty one, because
// the second loop stops at from.
U16 trimmed(const U16& text) {
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && isSpace(text[from]))
        ++from;
    while (to > from && isSpace(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

// Gives null for a null node and for any node that is not an element, so the walks up parentNode
// stop at the document node.
const TXmlElement* elementOf(const TXmlNode* node) {
    return node && node->nodeType() == ELEMENT_NODE ? static_cast<const TXmlElement*>(node)
                                                    : nullptr;
}

// An attribute by its exact name, or null.
const U16* attribute(const TXmlElement& e, const U16& name) {
    // A linear scan of the attribute list. The name is compared with its prefix, so "xml:base" and
    // "base" are different attributes, and when a name repeats the first one wins.
    if (const TXmlNamedNodeMap* attrs = e.attributes())
        for (const TXmlAttributePtr& a : attrs->items())
            if (a->nodeName() == name)
                return &a->nodeValue();
    return nullptr;
}

// A missing attribute and a blank one both give an empty string, so callers cannot tell them
// apart.
U16 attributeText(const TXmlElement& e, const U16& name) {
    const U16* value = attribute(e, name);
    return value ? trimmed(*value) : U16();
}

// Keeps everything after the first colon, so "atom:link" gives "link". A name without a colon
// comes back whole.
U16 localName(const U16& name) {
    const std::size_t colon = name.find(u':');
    return colon == U16::npos ? name : name.substr(colon + 1);
}

// The namespace the element's prefix, or its lack of one, stands for there.
U16 namespaceOf(const TXmlElement& e) {
    const U16& name = e.nodeName();
    const std::size_t colon = name.find(u':');
    const U16 prefix = colon == U16::npos ? U16() : name.substr(0, colon);
    // The xml prefix is bound by XML itself and is never declared, so no attribute lookup is made
    // for it.
    if (prefix == u"xml")
        return XmlNs;
    // An unprefixed name looks for "xmlns" and a prefixed one for "xmlns:" plus the prefix, so
    // "dc:date" looks for "xmlns:dc".
    const U16 declaration = prefix.empty() ? U16(u"xmlns") : u"xmlns:" + prefix;
    // The nearest declaration wins, searching from the element itself up to the document element.
    for (const TXmlElement* el = &e; el; el = elementOf(el->parentNode().get()))
        if (const U16* ns = attribute(*el, declaration))
            return *ns;
    // An undeclared prefix, or no default namespace, gives an empty string that matches none of
    // the constants. The unprefixed RSS root relies on this.
    return {};
}

// Only direct element children, in document order. Text, comments and processing instructions are
// skipped.
std::vector<const TXmlElement*> childElements(const TXmlNode& parent) {
    std::vector<const TXmlElement*> children;
    for (const TXmlNode* n = parent.firstChild().get(); n; n = n->nextSibling().get())
        if (const TXmlElement* e = elementOf(n))
            children.push_back(e);
    return children;
}

// Every piece of text and CDATA inside, joined as it stands.
U16 textContent(const TXmlNode& root) {
    U16 text;
    const TXmlNode* n = root.firstChild().get();
    // A depth-first walk without recursion, so deep nesting cannot exhaust the stack.
    while (n) {
        if (n->nodeType() == TEXT_NODE || n->nodeType() == CDATA_SECTION_NODE)
            text += n->nodeValue();
        // Children are read before later siblings, so the joined text follows document order.
        if (const TXmlNode* child = n->firstChild().get()) {
            n = child;
            continue;
        }
        // Climbs while the node is the last of its siblings. Reaching root ends the walk, so text
        // after root is never read.
        while (n && !n->nextSibling().get()) {
            n = n->parentNode().get();
            if (n == &root)
                n = nullptr;
        }
        if (n)
            n = n->nextSibling().get();
    }
    return text;
}

U16 trimmedText(const TXmlElement& e) {
    return trimmed(textContent(e));
}

QString escapeHtml(const QString& text) {
    return text.toHtmlEscaped();
}

// HTML as plain text: tags dropped, character references and the common
// named ones read. Other named references stay as written.
QString plainFromHtml(const QString& html) {
    // "&#x10FFFF;" and every name below fit; a longer run up to ";" is text.
    constexpr qsizetype LongestReference = 10;
    // Only these names are read. Any other name, such as "&eacute;", is copied as written.
    static const std::pair<const char*, char16_t> named[] = {
        {"amp", u'&'},        {"lt", u'<'},         {"gt", u'>'},          {"quot", u'"'},
        {"apos", u'\''},      {"nbsp", u'\u00A0'},  {"hellip", u'\u2026'}, {"mdash", u'\u2014'},
        {"ndash", u'\u2013'}, {"lsquo", u'\u2018'}, {"rsquo", u'\u2019'},  {"ldquo", u'\u201C'},
        {"rdquo", u'\u201D'}, {"copy", u'\u00A9'},  {"reg", u'\u00AE'},    {"trade", u'\u2122'},
    };
    QString plain;
    // A walk that goes one character at a time; i jumps past whatever a tag or reference used up.
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        // A tag is skipped up to its closing '>'. An unclosed '<' drops the rest of the text.
        if (c == u'<') {
            const qsizetype end = html.indexOf(u'>', i);
            if (end < 0)
                break;
            i = end;
            continue;
        }
        if (c == u'&') {
            // The ';' must come within LongestReference characters and at least one character must
            // stand between it and the '&', so "&;" or a lone '&' stays as text.
            const qsizetype end = html.indexOf(u';', i);
            if (end > i + 1 && end - i <= LongestReference) {
                const QString name = html.mid(i + 1, end - i - 1);
                bool found = false;
                if (name.startsWith(u'#')) {
                    bool ok = false;
                    // "#x" in either case reads hexadecimal, otherwise decimal. For example
                    // "&#233;" reads 233 and appends U+00E9.
                    const uint code = name.startsWith(QStringLiteral("#x"), Qt::CaseInsensitive)
                                          ? name.mid(2).toUInt(&ok, 16)
                                          : name.mid(1).toUInt(&ok, 10);
                    // Zero, values above the Unicode range and surrogate halves are refused, which
                    // leaves the reference as text.
                    if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                        const char32_t unit = code;
                        plain += QString::fromUcs4(&unit, 1);
                        found = true;
                    }
                } else {
                    for (const auto& [entity, character] : named)
                        if (name == QLatin1String(entity)) {
                            plain += QChar(character);
                            found = true;
                            break;
                        }
                }
                // An unread reference falls through, and its '&' is appended as a plain character.
                // The characters after it are handled on later passes.
                if (found) {
                    i = end;
                    continue;
                }
            }
        }
        plain += c;
    }
    return plain;
}

// The HTML elements that never take an end tag. The name is compared after its prefix is removed.
bool isVoidHtmlElement(const U16& name) {
    static const char16_t* const voids[] = {u"area",  u"base",   u"br",    u"col",  u"embed",
                                            u"hr",    u"img",    u"input", u"link", u"meta",
                                            u"param", u"source", u"track", u"wbr"};
    for (const char16_t* v : voids)
        if (name == v)
            return true;
    return false;
}

// The children of an XHTML container written as HTML: names without their
// prefix, namespace declarations left out, empty void elements without an
// end tag. No recursion, so any nesting is safe.
QString htmlFromXhtml(const TXmlNode& root) {
    QString html;
    // Writes the end tag under the local name, matching the start tag written for the same node.
    const auto close = [&html](const TXmlNode& n) {
        html += QStringLiteral("</") + qs(localName(n.nodeName())) + u'>';
    };
    const TXmlNode* n = root.firstChild().get();
    while (n) {
        bool descend = false;
        switch (n->nodeType()) {
        case ELEMENT_NODE: {
            const U16 name = localName(n->nodeName());
            html += u'<' + qs(name);
            if (const TXmlNamedNodeMap* attrs = n->attributes())
                for (const TXmlAttributePtr& a : attrs->items()) {
                    const U16& attr = a->nodeName();
                    // Namespace declarations are dropped and other attributes lose their prefix,
                    // so xml:lang becomes lang. Values are escaped, quotes included.
                    if (attr == u"xmlns" || attr.starts_with(u"xmlns:"))
                        continue;
                    html += u' ' + qs(localName(attr)) + QStringLiteral("=\"") +
                            qs(a->nodeValue()).toHtmlEscaped() + u'"';
                }
            html += u'>';
            // An element with children is closed later, when the walk climbs out of it. An empty
            // void element such as br gets no end tag, and any other empty element is closed at
            // once, so an empty div gives "<div></div>".
            if (n->firstChild())
                descend = true;
            else if (!isVoidHtmlElement(name))
                close(*n);
            break;
        }
        case TEXT_NODE:
        case CDATA_SECTION_NODE:
            // Text is escaped, so a '<' held as a character in the XHTML stays text in the HTML.
            html += escapeHtml(qs(n->nodeValue()));
            break;
        case ENTITY_REFERENCE_NODE:
            // An entity reference the parser kept as a node is written back by its name.
            html += u'&' + qs(n->nodeName()) + u';';
            break;
        default:
            break;
        }
        if (descend) {
            n = n->firstChild().get();
            continue;
        }
        // Climbing out of each finished element writes its end tag. Root itself gets none, because
        // only its children are written.
        while (n && !n->nextSibling().get()) {
            n = n->parentNode().get();
            if (n == &root)
                n = nullptr;
            else
                close(*n);
        }
        if (n)
            n = n->nextSibling().get();
    }
    return html;
}

// A W3C date and time (RFC 3339, and the shorter forms RSS 1.0's dc:date
// allows) in RFC 822 form with its own offset; empty when it is none. A date
// without time or offset is taken as midnight UTC.
QString rfc822FromW3c(const U16& value) {
    // Matches a date, an optional time with optional seconds and fraction, and an optional "Z" or
    // numeric offset with or without a colon. The fraction is matched and then dropped.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,]\d+)?)?)?\s*([Zz]|[+-]\d{2}:?\d{2})?$)"));
    const QRegularExpressionMatch m = form.match(qs(trimmed(value)));
    if (!m.hasMatch())
        return {};
    // QDate rejects a day that its month does not have, and the whole value then gives empty.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Missing time parts capture as empty and toInt gives 0, so a bare date reads as midnight.
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    // Second 60 is allowed for a leap second and is written as 59 further down.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 60)
        return {};
    QString zone = QStringLiteral("+0000");
    // A captured "Z" has size 1 and keeps +0000. "+05:30" loses its colon to become "+0530", and
    // then its hours and minutes are range-checked.
    if (const QString offset = m.captured(7); offset.size() > 1) {
        zone = offset;
        zone.remove(u':');
        if (zone.mid(1, 2).toInt() > 23 || zone.mid(3, 2).toInt() > 59)
            return {};
    }
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so each table is indexed with the value
    // minus one.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Day, hour, minute and second are zero-padded to two digits and the year to four, so hour 8
    // and minute 5 give "08:05".
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8")
        .arg(QLatin1String(days[date.dayOfWeek() - 1]))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(qMin(second, 59), 2, 10, QLatin1Char('0'))
        .arg(zone);
}

// What the new feed lacks, in the order first met: whole-feed lines, and
// counts per kind for the entries.
class Notes {
public:
    // atom: the entries are an Atom feed's, else an RSS 1.0 feed's items.
    explicit Notes(bool atom) : atom_(atom) {}
    // Duplicate feed lines are dropped. Once MaxNoteKinds distinct lines exist, any further new
    // line only sets a flag, which adds one closing line.
    void feed(const QString& line) {
        if (feedLines_.contains(line))
            return;
        if (feedLines_.size() < MaxNoteKinds)
            feedLines_ << line;
        else
            moreOfTheFeed_ = true;
    }
    // The entries that follow are the next one's.
    void nextEntry() { ++entry_; }
    // A loss in the current entry; each entry counts once per kind.
    void entry(const QString& what) {
        // A linear search over at most MaxNoteKinds kinds, so each call costs a bounded amount.
        for (Kind& kind : entryKinds_)
            if (kind.name == what) {
                count(kind);
                return;
            }
        // Kinds beyond the limit are pooled in more_, which counts the entries that had any of
        // them.
        if (entryKinds_.size() < std::size_t(MaxNoteKinds))
            count(entryKinds_.emplace_back(Kind{what}));
        else
            count(more_);
    }
    // The order is: feed lines, the overflow line for the feed, one counted line per entry kind in
    // the order first met, then the pooled rest.
    QStringList lines() const {
        QStringList all = feedLines_;
        if (moreOfTheFeed_)
            all << FeedMessages::noteOfTheFeed(FeedMessages::noteMore());
        for (const Kind& kind : entryKinds_)
            all << FeedMessages::noteCounted(kind.name, kind.entries, atom_);
        if (more_.entries > 0)
            all << FeedMessages::noteCounted(more_.name, more_.entries, atom_);
        return all;
    }

private:
    // lastEntry holds the entry that last counted, so repeats within one entry add nothing.
    struct Kind {
        QString name;
        int entries = 0;
        long lastEntry = -1;
    };
    // For example, an entry with three unknown "media:content" children counts 1 for that kind.
    // After nextEntry, the next entry with one makes it 2.
    void count(Kind& kind) {
        if (kind.lastEntry != entry_)
            ++kind.entries;
        kind.lastEntry = entry_;
    }

    bool atom_;
    // Converters call nextEntry before each entry, so entries are numbered from 1. None of them
    // equals the -1 that lastEntry starts with.
    long entry_ = 0;
    QStringList feedLines_;
    bool moreOfTheFeed_ = false;
    std::vector<Kind> entryKinds_;
    Kind more_{FeedMessages::noteMore()};
};

// The RSS 2.0 document as it is built.
class Rss2Builder {
public:
    // Builds the XML declaration, rss with version 2.0 and an empty channel up front. Later
    // elements come out in exactly the order callers add them.
    Rss2Builder() : doc_(TXmlDocument::create()) {
        doc_->appendChild(
            doc_->createProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"UTF-8\""));
        rss_ = doc_->appendElement(doc_, u"rss");
        rss_->setAttribute(u"version", u"2.0");
        channel_ = doc_->appendElement(rss_, u"channel");
    }

    const TXmlElementPtr& channel() const { return channel_; }
    TXmlDocument& doc() { return *doc_; }

    // A child with text; none when the text is empty.
    TXmlElementPtr add(const TXmlNodePtr& parent, const U16& name, const QString& text) {
        // Empty text adds nothing and returns null, which lets callers skip dependent attributes
        // such as a category's domain.
        if (text.isEmpty())
            return nullptr;
        // The prefix is recorded so that finish declares only the namespaces in use.
        if (name.starts_with(u"dc:"))
            usesDc_ = true;
        if (name.starts_with(u"content:"))
            usesContent_ = true;
        TXmlElementPtr e = doc_->appendElement(parent, name);
        doc_->appendText(e, u16(text));
        return e;
    }

    // Call this only after all content is added, because it adds the namespace declarations to
    // rss.
    TXmlDocumentPtr finish() {
        if (usesContent_)
            rss_->setAttribute(u"xmlns:content", ContentNs);
        if (usesDc_)
            rss_->setAttribute(u"xmlns:dc", DcNs);
        return doc_;
    }

private:
    TXmlDocumentPtr doc_;
    TXmlElementPtr rss_;
    TXmlElementPtr channel_;
    bool usesDc_ = false;
    bool usesContent_ = false;
};

// The base address in force at an element: the feed's address with every
// xml:base from the document element down applied in turn.
QUrl baseAt(const TXmlElement& e, const QUrl& feedAddress) {
    // Collects the xml:base values from the element upwards, then applies them outermost first.
    std::vector<U16> bases;
    for (const TXmlElement* el = &e; el; el = elementOf(el->parentNode().get()))
        if (const U16* base = attribute(*el, u"xml:base"))
            bases.push_back(trimmed(*base));
    QUrl base = feedAddress;
    for (auto it = bases.rbegin(); it != bases.rend(); ++it)
        base = base.isEmpty() ? QUrl(qs(*it)) : base.resolved(QUrl(qs(*it)));
    return base;
}

// Reads the Atom feed's children in one pass. It then writes the channel fields in RSS 2.0's order
// and one item per entry, noting anything it cannot carry.
class AtomConverter {
public:
    AtomConverter(const TXmlElement& feed, const QUrl& feedAddress)
        : feed_(feed), address_(feedAddress), notes_(true) {}

    TFeedConversion run() {
        QString title, link, description, updated, rights, generator, icon, logo, language;
        std::vector<const TXmlElement*> authors, categories, entries;
        // Set by address when a relative reference has no absolute base to resolve against. It
        // leads to a single feed note at the end.
        bool relativeLinks = false;
        // Only the feed element's xml:lang is read; entries' languages are not carried over.
        language = qs(attributeText(feed_, u"xml:lang"));
        for (const TXmlElement* e : childElements(feed_)) {
            const U16 name = localName(e->nodeName());
            // Foreign elements are noted under their full prefixed name, and unknown Atom ones
            // under their local name.
            if (namespaceOf(*e) != AtomNs) {
                notes_.feed(FeedMessages::noteOfTheFeed(qs(e->nodeName())));
            } else if (name == u"title") {
                title = plainText(*e);
            } else if (name == u"subtitle") {
                description = plainText(*e);
            } else if (name == u"link") {
                const U16 rel = relOf(*e);
                // Only the first alternate link with an address becomes the page link. A later
                // alternate link falls through to noteFeedLink with rel "alternate".
                if (rel == u"alternate" && link.isEmpty())
                    link = address(*e, attributeText(*e, u"href"), relativeLinks);
                else if (rel == u"self")
                    notes_.feed(FeedMessages::noteSelfLink());
                else
                    notes_.feed(FeedMessages::noteFeedLink(qs(rel)));
            } else if (name == u"updated") {
                // An unreadable date is noted and no lastBuildDate is written.
                updated = rfc822FromW3c(textContent(*e));
                if (updated.isEmpty())
                    notes_.feed(FeedMessages::noteOfTheFeed(QStringLiteral("updated")));
            } else if (name == u"rights") {
                rights = plainText(*e);
            } else if (name == u"generator") {
                generator = qs(trimmedText(*e));
                // The generator's version attribute is appended after a space.
                if (const U16 version = attributeText(*e, u"version"); !version.empty())
                    generator += u' ' + qs(version);
            } else if (name == u"icon") {
                icon = address(*e, trimmedText(*e), relativeLinks);
            } else if (name == u"logo") {
                logo = address(*e, trimmedText(*e), relativeLinks);
            } else if (name == u"author") {
                authors.push_back(e);
            } else if (name == u"category") {
                categories.push_back(e);
            } else if (name == u"entry") {
                entries.push_back(e);
            } else if (name == u"id") {
                notes_.feed(FeedMessages::noteFeedId());
            } else {
                notes_.feed(FeedMessages::noteOfTheFeed(qs(name)));
            }
        }
        // RSS 2.0 requires a channel description, so the title stands in for it, with a note.
        if (description.isEmpty()) {
            description = title;
            notes_.feed(FeedMessages::noteTitleAsDescription());
        }
        if (link.isEmpty())
            notes_.feed(FeedMessages::noteNoWebPage());

        const TXmlElementPtr& channel = out_.channel();
        out_.add(channel, u"title", title);
        out_.add(channel, u"link", link);
        out_.add(channel, u"description", description);
        out_.add(channel, u"language", language);
        out_.add(channel, u"copyright", rights);
        const People people = peopleOf(authors);
        out_.add(channel, u"managingEditor", people.author);
        out_.add(channel, u"lastBuildDate", updated);
        for (const TXmlElement* c : categories)
            addCategory(channel, *c);
        out_.add(channel, u"generator", generator);
        // RSS 2.0 has a single image. Logo is preferred over icon, and having both adds a note.
        if (!logo.isEmpty() || !icon.isEmpty()) {
            if (!logo.isEmpty() && !icon.isEmpty())
                notes_.feed(FeedMessages::noteIcon());
            const TXmlElementPtr image = out_.doc().appendElement(channel, u"image");
            out_.add(image, u"url", logo.isEmpty() ? icon : logo);
            out_.add(image, u"title", title);
            out_.add(image, u"link", link);
        }
        for (const QString& creator : people.creators)
            out_.add(channel, u"dc:creator", creator);
        // Items are added after every channel field, so they follow them in the output.
        for (const TXmlElement* entry : entries)
            addItem(*entry, authors, relativeLinks);
        if (relativeLinks)
            notes_.feed(FeedMessages::noteRelativeAddresses());
        // finish comes last because items can also use the dc: and content: prefixes.
        return {out_.finish(), notes_.lines()};
    }

private:
    // RSS 2.0's "author" holds an e-mail address: the first author with one
    // goes there, every other author by name into dc:creator.
    struct People {
        QString author;
        QStringList creators;
    };

    People peopleOf(const std::vector<const TXmlElement*>& persons) {
        People people;
        for (const TXmlElement* person : persons) {
            QString name, email;
            for (const TXmlElement* part : childElements(*person)) {
                if (namespaceOf(*part) != AtomNs)
                    continue;
                const U16 local = localName(part->nodeName());
                if (local == u"name")
                    name = qs(trimmedText(*part));
                else if (local == u"email")
                    email = qs(trimmedText(*part));
            }
            // For example, authors A (name only), B (name and email b) and C (name and email c)
            // give author "b (B)" and creators A and C. A person with neither name nor email is
            // dropped.
            if (!email.isEmpty() && people.author.isEmpty())
                people.author = name.isEmpty() ? email : email + QStringLiteral(" (") + name + u')';
            else if (!name.isEmpty() || !email.isEmpty())
                people.creators << (name.isEmpty() ? email : name);
        }
        return people;
    }

    // A link without rel counts as alternate, as Atom defines.
    static U16 relOf(const TXmlElement& link) {
        const U16 rel = attributeText(link, u"rel");
        return rel.empty() ? U16(u"alternate") : rel;
    }

    // Absolute references come back unchanged. A relative one is resolved against baseAt, or kept
    // relative with relativeLeft set when there is no absolute base. The flag is only ever set,
    // never cleared.
    QString address(const TXmlElement& at, const U16& reference, bool& relativeLeft) const {
        if (reference.empty())
            return {};
        const QUrl url(qs(reference));
        if (!url.isRelative())
            return qs(reference);
        const QUrl base = baseAt(at, address_);
        if (base.isEmpty() || base.isRelative()) {
            relativeLeft = true;
            return qs(reference);
        }
        // The resolved address is written fully percent-encoded.
        return base.resolved(url).toString(QUrl::FullyEncoded);
    }

    // The kind of an Atom text construct: "text", "html" or "xhtml", or a
    // media type for content.
    static U16 typeOf(const TXmlElement& e) {
        const U16 type = attributeText(e, u"type");
        return type.empty() ? U16(u"text") : type;
    }

    // Returns the first child element named div, in any namespace. Without one, callers use the
    // whole element.
    static const TXmlElement* xhtmlDiv(const TXmlElement& e) {
        for (const TXmlElement* child : childElements(e))
            if (localName(child->nodeName()) == u"div")
                return child;
        return nullptr;
    }

    // xhtml keeps only the text inside the div, html is unescaped by plainFromHtml, and text is
    // used as it stands.
    QString plainText(const TXmlElement& e) {
        const U16 type = typeOf(e);
        if (type == u"xhtml") {
            const TXmlElement* div = xhtmlDiv(e);
            return qs(trimmed(textContent(div ? *div : e)));
        }
        const QString text = qs(trimmed(textContent(e)));
        return type == u"html" ? plainFromHtml(text) : text;
    }

    // A text construct as HTML, or empty (with a note) for content that
    // RSS 2.0 cannot hold.
    QString html(const TXmlElement& e) {
        // Content referenced by src lives outside the feed, so there is nothing to copy.
        if (attribute(e, u"src")) {
            notes_.entry(FeedMessages::noteContentElsewhere());
            return {};
        }
        const U16 type = typeOf(e);
        if (type == u"xhtml") {
            notes_.entry(FeedMessages::noteXhtml());
            const TXmlElement* div = xhtmlDiv(e);
            return htmlFromXhtml(div ? *div : e).trimmed();
        }
        // After parsing, html content already holds the markup as characters, so it is used
        // unescaped.
        if (type == u"html" || type == u"text/html")
            return qs(textContent(e)).trimmed();
        // Plain text is escaped so that a '<' shows as a character in the HTML.
        if (type == u"text" || type.starts_with(u"text/"))
            return escapeHtml(qs(textContent(e)).trimmed());
        // Any other media type, such as an image, has no place in an item and is dropped with a
        // note.
        notes_.entry(FeedMessages::noteContentType(qs(type)));
        return {};
    }

    void addCategory(const TXmlNodePtr& parent, const TXmlElement& category) {
        const QString term = qs(attributeText(category, u"term"));
        // A category without a term adds nothing, and so no domain either.
        if (const TXmlElementPtr e = out_.add(parent, u"category", term)) {
            if (const U16 scheme = attributeText(category, u"scheme"); !scheme.empty())
                e->setAttribute(u"domain", scheme);
        }
    }

    // HTML under a base address keeps it, for the relative addresses inside.
    void addHtml(const TXmlNodePtr& item, const U16& name, const QString& text,
                 const TXmlElement& source) {
        // xml:base is written only for an absolute base, so relative addresses inside the HTML
        // resolve as they did in the source.
        const TXmlElementPtr e = out_.add(item, name, text);
        if (!e)
            return;
        const QUrl base = baseAt(source, address_);
        if (!base.isEmpty() && !base.isRelative())
            e->setAttribute(u"xml:base", u16(base.toString(QUrl::FullyEncoded)));
    }

    void addItem(const TXmlElement& entry, const std::vector<const TXmlElement*>& feedAuthors,
                 bool& relativeLinks) {
        // This comes first so that every note from this entry counts under it.
        notes_.nextEntry();
        QString title, link, id;
        // std::optional tells a missing date apart from one that is present but unreadable.
        std::optional<U16> published, updated;
        const TXmlElement* enclosure = nullptr;
        const TXmlElement* summary = nullptr;
        const TXmlElement* content = nullptr;
        std::vector<const TXmlElement*> authors, categories;
        for (const TXmlElement* e : childElements(entry)) {
            const U16 name = localName(e->nodeName());
            if (namespaceOf(*e) != AtomNs) {
                notes_.entry(qs(e->nodeName()));
            } else if (name == u"title") {
                title = plainText(*e);
                // An html title whose text holds tags loses them in plainText, and a note says so.
                if (typeOf(*e) == u"html" && trimmedText(*e).find(u'<') != U16::npos)
                    notes_.entry(FeedMessages::noteHtmlTitles());
            } else if (name == u"link") {
                const U16 rel = relOf(*e);
                // The first alternate link becomes the item link and the first enclosure link is
                // kept. Further enclosures are noted.
                if (rel == u"alternate" && link.isEmpty())
                    link = address(*e, attributeText(*e, u"href"), relativeLinks);
                else if (rel == u"enclosure" && !enclosure)
                    enclosure = e;
                else if (rel == u"enclosure")
                    notes_.entry(FeedMessages::noteFurtherEnclosures());
                else
                    notes_.entry(FeedMessages::noteEntryLink(qs(rel)));
            } else if (name == u"id") {
                id = qs(trimmedText(*e));
            } else if (name == u"published") {
                published = textContent(*e);
            } else if (name == u"updated") {
                updated = textContent(*e);
            } else if (name == u"author") {
                authors.push_back(e);
            } else if (name == u"category") {
                categories.push_back(e);
            } else if (name == u"summary") {
                summary = e;
            } else if (name == u"content") {
                content = e;
            } else if (name == u"contributor") {
                notes_.entry(FeedMessages::noteContributor());
            } else if (name == u"rights") {
                notes_.entry(FeedMessages::noteEntryRights());
            } else if (name == u"source") {
                notes_.entry(FeedMessages::noteSourceFeed());
            } else {
                notes_.entry(qs(name));
            }
        }

        const TXmlElementPtr item = out_.doc().appendElement(out_.channel(), u"item");
        out_.add(item, u"title", title);
        out_.add(item, u"link", link);
        // Summary goes to description when present, otherwise content does. With both, content
        // follows later as content:encoded.
        const TXmlElement* first = summary ? summary : content;
        if (first)
            addHtml(item, u"description", html(*first), *first);
        // Entries without their own authors take the feed's authors.
        const People people = peopleOf(authors.empty() ? feedAuthors : authors);
        out_.add(item, u"author", people.author);
        for (const TXmlElement* c : categories)
            addCategory(item, *c);
        if (enclosure)
            addEnclosure(item, *enclosure, relativeLinks);
        if (!id.isEmpty()) {
            const TXmlElementPtr guid = out_.add(item, u"guid", id);
            const bool permaLink = id == link && (id.startsWith(QStringLiteral("http://")) ||
                                                  id.startsWith(QStringLiteral("https://")));
            if (!permaLink)
                guid->setAttribute(u"isPermaLink", u"false");
        }
        // When the entry was first published, else last updated; a date that
        // cannot be read gives way to the other.
        const QString fromPublished = published ? rfc822FromW3c(*published) : QString();
        const QString fromUpdated = updated ? rfc822FromW3c(*updated) : QString();
        // A note is added only when the date that would be used cannot be read. An unreadable
        // published notes even beside a readable updated, but a bad updated beside a good
        // published does not.
        if ((published && fromPublished.isEmpty()) ||
            (!published && updated && fromUpdated.isEmpty()))
            notes_.entry(FeedMessages::noteUnreadableDates());
        // Published wins, and updated fills in when published is missing or unreadable.
        out_.add(item, u"pubDate", fromPublished.isEmpty() ? fromUpdated : fromPublished);
        for (const QString& creator : people.creators)
            out_.add(item, u"dc:creator", creator);
        if (summary && content)
            addHtml(item, u"content:encoded", html(*content), *content);
    }

    // A missing length becomes "0" and a missing type a generic binary type, since RSS 2.0's
    // enclosure carries all three attributes.
    void addEnclosure(const TXmlNodePtr& item, const TXmlElement& link, bool& relativeLinks) {
        const QString url = address(link, attributeText(link, u"href"), relativeLinks);
        // A link without an href gives no enclosure.
        if (url.isEmpty())
            return;
        QString length = qs(attributeText(link, u"length"));
        QString type = qs(attributeText(link, u"type"));
        if (length.isEmpty())
            length = QStringLiteral("0");
        if (type.isEmpty())
            type = QStringLiteral("application/octet-stream");
        const TXmlElementPtr e = out_.doc().appendElement(item, u"enclosure");
        e->setAttribute(u"url", u16(url));
        e->setAttribute(u"length", u16(length));
        e->setAttribute(u"type", u16(type));
    }

    // A reference to the source element, so the document must outlive the converter.
    const TXmlElement& feed_;
    QUrl address_;
    Notes notes_;
    Rss2Builder out_;
};

// RSS 1.0 and RSS 0.90: the channel, image, text input and items stand side by
// side under rdf:RDF; Dublin Core carries the dates and people.
class RdfConverter {
public:
    // rssNs selects RSS 1.0 or 0.90. Notes are built with atom false, so counted lines speak of
    // items.
    RdfConverter(const TXmlElement& rdf, const char16_t* rssNs)
        : rdf_(rdf), rssNs_(rssNs), notes_(false) {}

    TFeedConversion run() {
        const TXmlElement* channel = nullptr;
        const TXmlElement* image = nullptr;
        const TXmlElement* textInput = nullptr;
        std::vector<const TXmlElement*> items;
        // Only the first channel, image and textinput are kept. Extra ones and other RSS elements
        // are noted by their local name.
        for (const TXmlElement* e : childElements(rdf_)) {
            const U16 name = localName(e->nodeName());
            if (namespaceOf(*e) != rssNs_)
                notes_.feed(FeedMessages::noteOfTheFeed(qs(e->nodeName())));
            else if (name == u"channel" && !channel)
                channel = e;
            else if (name == u"image" && !image)
                image = e;
            else if (name == u"textinput" && !textInput)
                textInput = e;
            else if (name == u"item")
                items.push_back(e);
            else
                notes_.feed(FeedMessages::noteOfTheFeed(qs(name)));
        }
        // Without a channel element, the output channel stays empty.
        if (channel)
            addChannelFields(*channel);
        if (image)
            addParts(*image, u"image", {u"url", u"title", u"link"});
        if (textInput)
            addParts(*textInput, u"textInput", {u"title", u"description", u"name", u"link"});
        // Items follow image and textInput in the output, whatever their order in the source.
        for (const TXmlElement* item : items)
            addItem(*item);
        return {out_.finish(), notes_.lines()};
    }

private:
    bool isRss(const TXmlElement& e) const { return namespaceOf(e) == rssNs_; }

    QString text(const TXmlElement& e) const { return qs(trimmedText(e)); }

    // Called only for items, so an unreadable date becomes an entry note and leaves no pubDate.
    QString date(const TXmlElement& e) {
        const QString text = rfc822FromW3c(textContent(e));
        if (text.isEmpty())
            notes_.entry(FeedMessages::noteUnreadableDates());
        return text;
    }

    void addChannelFields(const TXmlElement& channel) {
        QString title, link, description, language, rights;
        std::optional<U16> dateText;
        QStringList creators, subjects;
        // Inside the channel, image, items and textinput only point at siblings that run reads.
        // Any other child, Dublin Core ones beyond the five read here included, becomes a channel
        // note.
        for (const TXmlElement* e : childElements(channel)) {
            const U16 name = localName(e->nodeName());
            const U16 ns = namespaceOf(*e);
            if (ns == rssNs_ && name == u"title")
                title = text(*e);
            else if (ns == rssNs_ && name == u"link")
                link = text(*e);
            else if (ns == rssNs_ && name == u"description")
                description = text(*e);
            else if (ns == rssNs_ && (name == u"image" || name == u"items" || name == u"textinput"))
                continue; // references to the siblings, which are read there
            else if (ns == DcNs && name == u"date")
                dateText = textContent(*e);
            else if (ns == DcNs && name == u"language")
                language = text(*e);
            else if (ns == DcNs && name == u"rights")
                rights = text(*e);
            else if (ns == DcNs && name == u"creator")
                creators << text(*e);
            else if (ns == DcNs && name == u"subject")
                subjects << text(*e);
            else
                notes_.feed(FeedMessages::noteOfTheChannel(qs(e->nodeName())));
        }
        // An unreadable dc:date is noted under its name and no pubDate is written.
        const QString date = dateText ? rfc822FromW3c(*dateText) : QString();
        if (dateText && date.isEmpty())
            notes_.feed(FeedMessages::noteOfTheChannel(QStringLiteral("dc:date")));
        const TXmlElementPtr& out = out_.channel();
        out_.add(out, u"title", title);
        out_.add(out, u"link", link);
        // The title stands in for a missing description, here without a note.
        out_.add(out, u"description", description.isEmpty() ? title : description);
        out_.add(out, u"language", language);
        out_.add(out, u"copyright", rights);
        // dc:date becomes pubDate, whereas Atom's updated becomes lastBuildDate.
        out_.add(out, u"pubDate", date);
        for (const QString& subject : subjects)
            out_.add(out, u"category", subject);
        for (const QString& creator : creators)
            out_.add(out, u"dc:creator", creator);
    }

    // An element of plain parts, in RSS 2.0's order of them.
    void addParts(const TXmlElement& from, const U16& name,
                  std::initializer_list<const char16_t*> parts) {
        // The element is appended even when none of its parts exist. For each part name, in the
        // order given, the first matching RSS child is used.
        const TXmlElementPtr e = out_.doc().appendElement(out_.channel(), name);
        for (const char16_t* part : parts)
            for (const TXmlElement* child : childElements(from))
                if (isRss(*child) && localName(child->nodeName()) == part) {
                    out_.add(e, part, text(*child));
                    break;
                }
    }

    void addItem(const TXmlElement& item) {
        notes_.nextEntry();
        QString title, link, description, content, date;
        QStringList creators, subjects;
        for (const TXmlElement* e : childElements(item)) {
            const U16 name = localName(e->nodeName());
            const U16 ns = namespaceOf(*e);
            if (ns == rssNs_ && name == u"title")
                title = text(*e);
            else if (ns == rssNs_ && name == u"link")
                link = text(*e);
            else if (ns == rssNs_ && name == u"description")
                description = qs(textContent(*e)).trimmed();
            else if (ns == ContentNs && name == u"encoded")
                content = qs(textContent(*e)).trimmed();
            else if (ns == DcNs && name == u"date")
                date = this->date(*e);
            else if (ns == DcNs && name == u"creator")
                creators << text(*e);
            else if (ns == DcNs && name == u"subject")
                subjects << text(*e);
            else
                notes_.entry(qs(e->nodeName()));
        }
        // An item without a description shows its content there.
        if (description.isEmpty())
            std::swap(description, content);
        // rdf:about becomes the guid, with isPermaLink="false" unless it equals an http or https
        // link.
        const QString about = qs(attributeText(item, u"rdf:about"));
        const TXmlElementPtr out = out_.doc().appendElement(out_.channel(), u"item");
        out_.add(out, u"title", title);
        out_.add(out, u"link", link);
        out_.add(out, u"description", description);
        for (const QString& subject : subjects)
            out_.add(out, u"category", subject);
        if (const TXmlElementPtr guid = out_.add(out, u"guid", about);
            guid && !(about == link && (about.startsWith(QStringLiteral("http://")) ||
                                        about.startsWith(QStringLiteral("https://")))))
            guid->setAttribute(u"isPermaLink", u"false");
        out_.add(out, u"pubDate", date);
        for (const QString& creator : creators)
            out_.add(out, u"dc:creator", creator);
        // When description was missing, the swap above has moved content into it and left content
        // empty, so the text is not written twice.
        out_.add(out, u"content:encoded", content);
    }

    // A reference to the source element, so the document must outlive the converter.
    const TXmlElement& rdf_;
    U16 rssNs_;
    Notes notes_;
    Rss2Builder out_;
};

// RSS 0.91 to 0.94 is RSS 2.0 but for its version: the document is copied
// with version 2.0, leaving out whitespace between elements (the writer lays
// them out) and taking RSS 2.0's spelling of textInput.
TFeedConversion convertRss09x(const TXmlElement& rss) {
    // Copies the rss element and everything under it, node by node, into a new document that has
    // only the XML declaration before it.
    const TXmlDocumentPtr doc = TXmlDocument::create();
    doc->appendChild(
        doc->createProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"UTF-8\""));
    const TXmlNode* root = &rss;
    // A stack of copied parents: each new copy is appended to back(). A copy is pushed when the
    // walk descends into it and popped when the walk climbs out.
    std::vector<TXmlNodePtr> into{doc};
    const TXmlNode* n = root;
    while (n) {
        TXmlNodePtr copy;
        switch (n->nodeType()) {
        case ELEMENT_NODE: {
            const U16& name = n->nodeName();
            // Only textinput is renamed; attributes are copied with their names and values
            // unchanged.
            copy = doc->createElement(name == u"textinput" ? U16(u"textInput") : name);
            if (const TXmlNamedNodeMap* attrs = n->attributes())
                for (const TXmlAttributePtr& a : attrs->items())
                    xmlStaticCast<TXmlElement>(copy)->setAttribute(a->nodeName(), a->nodeValue());
            break;
        }
        case TEXT_NODE: {
            // Whitespace-only text that has a sibling is layout and is dropped. Whitespace that is
            // an element's only child is kept, as in "<title> </title>".
            const bool layout =
                trimmed(n->nodeValue()).empty() && (n->previousSibling() || n->nextSibling());
            if (!layout)
                copy = doc->createTextNode(n->nodeValue());
            break;
        }
        case CDATA_SECTION_NODE:
            copy = doc->createCDATASection(n->nodeValue());
            break;
        case COMMENT_NODE:
            copy = doc->createComment(n->nodeValue());
            break;
        default:
            break;
        }
        // Uncopied nodes, such as processing instructions and layout text, add nothing.
        if (copy)
            into.back()->appendChild(copy);
        // Children of an uncopied node are skipped along with it.
        if (copy && n->firstChild()) {
            into.push_back(copy);
            n = n->firstChild().get();
            continue;
        }
        // Climbing pops one parent for each level, stopping at root.
        while (n && n != root && !n->nextSibling().get()) {
            n = n->parentNode().get();
            into.pop_back();
        }
        // The walk ends at root, so nothing after the rss element is copied.
        n = n == root ? nullptr : n->nextSibling().get();
    }
    // Setting version after the copy overrides the copied 0.9x value.
    xmlStaticCast<TXmlElement>(doc->documentElement())->setAttribute(u"version", u"2.0");
    return {doc, {}};
}

// Only these four exact strings count. attributeText has already trimmed surrounding spaces, but
// "0.910" still fails.
QString version09x(const U16& version) {
    static const char16_t* const versions[] = {u"0.91", u"0.92", u"0.93", u"0.94"};
    for (const char16_t* v : versions)
        if (version == v)
            return qs(v);
    return {};
}

} // namespace

// Atom and RDF are recognised by namespace, whatever prefix they use. RSS must be an unprefixed
// rss element with no default namespace. Anything else gives the default kind.
TFeedKind feedKindOf(const TXmlDocument& doc) {
    const TXmlElementPtr root = doc.documentElement();
    if (!root)
        return {};
    const U16 name = localName(root->nodeName());
    const U16 ns = namespaceOf(*root);
    if (name == u"feed" && ns == AtomNs)
        return {FeedFormat::Atom1, QStringLiteral("Atom 1.0")};
    if (name == u"RDF" && ns == RdfNs) {
        // RDF takes the format of its first child in either RSS namespace. With neither, it is
        // unknown.
        for (const TXmlElement* e : childElements(*root)) {
            const U16 childNs = namespaceOf(*e);
            if (childNs == Rss1Ns)
                return {FeedFormat::Rss1, QStringLiteral("RSS 1.0")};
            if (childNs == Rss090Ns)
                return {FeedFormat::Rss090, QStringLiteral("RSS 0.90")};
        }
        return {};
    }
    // rss versions other than 0.91–0.94, "2.0", "2" and "2.0.1" fall through to unknown.
    if (root->nodeName() == u"rss" && ns.empty()) {
        const U16 version = attributeText(*root, u"version");
        if (const QString v = version09x(version); !v.isEmpty())
            return {FeedFormat::Rss09x, QStringLiteral("RSS ") + v};
        if (version == u"2.0" || version == u"2" || version == u"2.0.1")
            return {FeedFormat::Rss2, QStringLiteral("RSS 2.0")};
    }
    return {};
}

// RSS 2.0 is already the target, and unknown documents have no converter.
bool isConvertible(FeedFormat format) {
    return format == FeedFormat::Atom1 || format == FeedFormat::Rss1 ||
           format == FeedFormat::Rss090 || format == FeedFormat::Rss09x;
}

// RSS 2.0 and unknown documents give an empty conversion. In the converting cases root is
// non-null, because feedKindOf needed it to decide.
TFeedConversion convertToRss2(const TXmlDocument& doc, const QUrl& feedAddress) {
    const TXmlElementPtr root = doc.documentElement();
    switch (feedKindOf(doc).format) {
    case FeedFormat::Atom1:
        return AtomConverter(*root, feedAddress).run();
    case FeedFormat::Rss1:
        return RdfConverter(*root, Rss1Ns).run();
    case FeedFormat::Rss090:
        return RdfConverter(*root, Rss090Ns).run();
    case FeedFormat::Rss09x:
        return convertRss09x(*root);
    case FeedFormat::Rss2:
    case FeedFormat::Unknown:
        break;
    }
    return {};
}

// Attempt 1 gives "name-rss2.xml" and attempt 2 gives "name-rss2-2.xml". completeBaseName drops
// only the last suffix, so "a.b.xml" gives "a.b-rss2.xml".
QString convertedFeedPath(const QString& original, int attempt) {
    const QFileInfo info(original);
    QString name = info.completeBaseName() + QStringLiteral("-rss2");
    if (attempt > 1)
        name += u'-' + QString::number(attempt);
    return info.dir().filePath(name + QStringLiteral(".xml"));
}

// Returns the first name not on disk, or empty after MaxConvertedNames. The name can be taken by
// someone else before it is used.
QString freeConvertedFeedPath(const QString& original) {
    for (int attempt = 1; attempt <= MaxConvertedNames; ++attempt)
        if (const QString path = convertedFeedPath(original, attempt); !QFileInfo::exists(path))
            return path;
    return {};
}

QString writeConvertedFeed(const QString& original, const QByteArray& bytes) {
    const QString first = convertedFeedPath(original, 1);
    const QString failure = FeedMessages::cannotCreateFile(first);
    // The temporary file lives in the target directory, so the rename stays on one file system.
    // The failure message names the first-attempt path.
    QTemporaryFile temporary(QFileInfo(first).dir().filePath(QStringLiteral(".convert-XXXXXX")));
    // The bytes are flushed and synced to disk before the file gets its final name. Any failure
    // here throws.
    if (!temporary.open() || temporary.write(bytes) != bytes.size() || !temporary.flush() ||
        ::fsync(temporary.handle()) != 0 || !temporary.setPermissions(defaultNewFilePermissions))
        throw std::runtime_error(failure.toStdString());
    const QByteArray from = QFile::encodeName(temporary.fileName());
    for (int attempt = 1; attempt <= MaxConvertedNames; ++attempt) {
        const QString path = convertedFeedPath(original, attempt);
        // Each attempt tries the next numbered name, the same sequence that convertedFeedPath
        // gives freeConvertedFeedPath.
        const QByteArray to = QFile::encodeName(path);
        // The rename refuses a name that exists, even one made a moment ago.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
            0) {
            // The file now has its final name, so the temporary object must not delete it.
            temporary.setAutoRemove(false);
            return path;
        }
        // A taken name moves on to the next attempt. EINVAL means the file system lacks
        // RENAME_NOREPLACE, so link is tried instead; it too fails with EEXIST on a taken name.
        // After a successful link, the temporary's own name is removed when the object goes out of
        // scope.
        if (errno == EEXIST)
            continue;
        // A file system without that rename: a hard link is as careful.
        if (errno == EINVAL && ::link(from.constData(), to.constData()) == 0)
            return path;
        // Any error other than a taken name ends the attempts with a message naming that path.
        if (errno != EEXIST)
            throw std::runtime_error(FeedMessages::cannotCreateFile(path).toStdString());
    }
    // Reached only when all MaxConvertedNames names were taken.
    throw std::runtime_error(failure.toStdString());
}
