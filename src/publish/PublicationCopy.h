#pragma once
// What a publication stores, beside the feed the user edits: the channel's
// links to its own address and to its hub, the newest topics a published copy
// keeps, and the fingerprint that tells an unchanged publication from a
// changed one. Plain functions over the feed document (QtCore at most).
//
// The links are Atom's "link" elements in the channel (rel "self" and
// "hub"), as feed validators ask for them. The Atom namespace is declared
// once, on the document element, under the prefix "atom" unless the feed
// already binds a prefix to it there.

#include "xml/XmlDom.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

// The namespace of the channel's "self" and "hub" links.
inline constexpr std::u16string_view AtomNamespace = u"http://www.w3.org/2005/Atom";

// The "href" of the channel's first Atom link with that rel, or empty.
std::u16string channelAtomLink(const TXmlDocumentPtr& doc, std::u16string_view rel);

// Makes href the channel's one Atom link with that rel: the first such link
// gets it (its "type" kept, or set for "self"), any further ones go; a feed
// without one gets it before its first item, with the namespace declared.
// An empty href removes every such link. True when the document changed; a
// document without channel is left alone.
bool setChannelAtomLink(const TXmlDocumentPtr& doc, std::u16string_view rel,
                        const std::u16string& href);

// The address readers would fetch the published file at, proposed from the
// channel's link: its scheme and host, "/" and the file name
// ("https://example.org/news.xml"). Empty when the link names no host or the
// file name is empty.
QString proposedFeedAddress(const QString& channelLink, const QString& fileName);

// Whether a feed address names the published file: its path ends with "/"
// and the file name.
bool feedAddressNamesFile(const QString& address, const QString& fileName);

// Keeps the newest `limit` items of the document and removes the others
// (0: keeps all). Newest by "pubDate" (RFC 822); an item without a date that
// reads is older than any with one, and among items of the same date the one
// earlier in the document counts as newer. Returns how many went.
long keepNewestTopics(const TXmlDocumentPtr& doc, int limit);

// The fingerprint of the document as it would be published, with the text of
// the channel's own "pubDate" and "lastBuildDate" left out, since every start
// of the program stamps them anew: equal fingerprints mean readers would get
// the same feed. Changes the document (those dates are blanked): take it of
// a copy that is not written afterwards. Lower-case hexadecimal SHA-256.
QString publicationFingerprint(TXmlObjModel& copy);

// The body of the WebSub ping that tells a hub the feed at feedAddress has
// changed: "hub.mode=publish&hub.url=" and the address, form-encoded.
QByteArray webSubPingBody(const QString& feedAddress);
