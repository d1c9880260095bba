#pragma once
// What a publication stores, beside the feed the user edits: the address
// proposed for it, the newest topics a published copy keeps, the fingerprint
// that tells an unchanged publication from a changed one, and the WebSub ping.
// Plain functions over the feed document (QtCore at most).

#include "xml/XmlDom.h"

#include <QByteArray>
#include <QString>

#include <string>

// The address readers would fetch the published file at, proposed from the
// channel's link: its scheme and host, "/" and the file name
// ("https://example.org/news.xml"). Empty when the link names no host or the
// file name is empty.
QString proposedFeedAddress(const QString& channelLink, const QString& fileName);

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
