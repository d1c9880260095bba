#pragma once
// Feeds of other kinds made into RSS 2.0: telling an Atom 1.0, RSS 1.0, RSS
// 0.90 or RSS 0.91-0.94 document from an RSS 2.0 one, building the RSS 2.0
// document that carries its channel and items, and writing that beside the
// original under a name no file has yet.
//
// The converter reads the source document and never changes it. It resolves
// namespaces itself (the document engine keeps names as written), so any
// prefix, or none, may stand for a vocabulary. Only the elements of the
// vocabularies it knows are carried; everything else is counted and named in
// the conversion's notes, so the user hears what the new feed lacks.
//
// How the fields of an Atom feed map, where RSS 2.0 has no direct place:
// - An author with an e-mail address becomes "author" as
//   "joe@example.com (Joe Bloggs)", the form RSS 2.0 asks for; an author
//   known only by name becomes "dc:creator" (Dublin Core), which readers
//   show as the author. An entry without an author takes the feed's.
// - "summary" becomes "description"; "content" becomes "description" when
//   there is no summary, else "content:encoded". Text is escaped into HTML,
//   XHTML is written out as HTML. A base address in force over HTML is kept
//   as xml:base on the element, so relative addresses in it still resolve.
// - "id" becomes "guid", a permalink only when it is the item's http(s) link.
// - "published", else "updated", becomes "pubDate" in RFC 822 form, with the
//   date's own offset.
// - A link rel="enclosure" becomes "enclosure" (one per item, as RSS 2.0
//   has it); a missing length is written as 0, a missing type as
//   application/octet-stream.
// - The feed's own address (rel="self") names the Atom document, not the new
//   one, and is left out.

#include "xml/XmlDom.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

enum class FeedFormat {
    Unknown, // no feed of a kind this file knows
    Rss2,    // "rss" with version 2.0 (or a version of 2)
    Atom1,   // "feed" in http://www.w3.org/2005/Atom
    Rss1,    // rdf:RDF with http://purl.org/rss/1.0/
    Rss090,  // rdf:RDF with http://my.netscape.com/rdf/simple/0.9/
    Rss09x,  // "rss" with version 0.91, 0.92, 0.93 or 0.94
};

struct TFeedKind {
    FeedFormat format = FeedFormat::Unknown;
    // How the user knows it: "Atom 1.0", "RSS 1.0", "RSS 0.90", "RSS 0.92".
    QString name;
};

// The kind of feed the document element makes the document.
TFeedKind feedKindOf(const TXmlDocument& doc);

// Whether convertToRss2 takes documents of that format.
bool isConvertible(FeedFormat format);

struct TFeedConversion {
    // The RSS 2.0 document, declared UTF-8; null when the source was not convertible.
    TXmlDocumentPtr feed;
    // What the new feed lacks or holds differently, one line each
    // ("contributor (2 entries)"); empty when everything was carried.
    QStringList notes;
};

// Builds the RSS 2.0 form of an Atom 1.0, RSS 1.0, RSS 0.90 or RSS 0.9x
// document. feedAddress: where the feed was fetched from, the base of
// relative addresses under any xml:base; empty for a local file.
TFeedConversion convertToRss2(const TXmlDocument& doc, const QUrl& feedAddress);

// The name the converted form of original gets, attempt counting from 1:
// news.xml gives news-rss2.xml, then news-rss2-2.xml, news-rss2-3.xml ...
QString convertedFeedPath(const QString& original, int attempt);

// The first convertedFeedPath that names no file yet; empty when there is none
// within the names tried.
QString freeConvertedFeedPath(const QString& original);

// Writes bytes beside original under the first convertedFeedPath that names
// no file, whole or not at all, and never over a file that appears meanwhile;
// returns the path written. Throws std::runtime_error("Cannot create file
// ...") when no such name can be written.
QString writeConvertedFeed(const QString& original, const QByteArray& bytes);
