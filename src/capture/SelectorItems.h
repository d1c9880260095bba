#pragma once
// The stories of a selector capture as items of the feed document, in the
// shape every captured item has: "title" (CDATA), "link", "description"
// (CDATA, only for a summary; a summary taken as text is escaped, as the
// synopsis is HTML), "guid" (the link, isPermaLink="true"; only
// for a link), "enclosure" (only for an image stored as one) and "pubDate".
// A story is stored once: a link the feed already holds, or that an earlier
// story gave, adds no item. Plain functions over the feed document; writing
// the file and rebuilding the tree are the caller's.

#include "capture/KnownLinks.h"
#include "capture/SelectorCapture.h"
#include "xml/XmlDom.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct TSelectorStore {
    // The "pubDate" of a story without a date of its own that is new to the
    // feed: the date the capture first saw it.
    QString FirstSeen;
    // The items an unattended run replaces, by link: a story among them keeps
    // its "guid", and its "pubDate" when it has no date of its own.
    TKnownItems Known;
    // Called once before the document changes, and only when it does.
    std::function<void()> BeforeChange;
};

// "Sun, 13 Dec 2026 10:30:00 +0000": a page date as a feed writes it.
QString storyDateText(const TPageDate& date);

// The item of one story.
TXmlElementPtr selectorItem(const TXmlDocumentPtr& doc, const TSelectorStory& story,
                            const TSelectorStore& store);

// Inserts an item for every story with a headline and a link not yet in the
// feed, in page order: after item afterOrdinal, or at the end of the channel
// when there is no such item. Returns how many were inserted. Throws
// std::runtime_error when there is an item to insert and the document has no
// channel.
int insertSelectorItems(const TXmlDocumentPtr& doc, const std::vector<TSelectorStory>& stories,
                        std::optional<long> afterOrdinal, const TSelectorStore& store);
