#pragma once
// The channel's Atom links: its own address (rel "self") and its WebSub hub
// (rel "hub"), as feed validators and hubs ask for them. The Atom namespace
// is declared once, on the document element, under the prefix "atom" unless
// the feed already binds a prefix to it where the channel sees it.

#include "feed/FeedCheck.h"
#include "xml/XmlDom.h"

#include <QString>

#include <optional>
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

// Whether a feed address names the published file: its path ends with "/"
// and the file name.
bool feedAddressNamesFile(const QString& address, const QString& fileName);

// The feed check's warning about the feed's own address: address, or when it
// is empty the channel's self link, is missing or does not end with the
// published file name. None when it names the file.
std::optional<FeedFinding> selfLinkFinding(const TXmlDocumentPtr& doc, const QString& fileName,
                                           const QString& address = {});
