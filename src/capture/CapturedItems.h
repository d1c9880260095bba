#pragma once
// A capture's headlines as items of the feed document. A captured item is
// made from what the page gave and nothing else: its headline, its link, its
// synopsis, the link as its guid (a permanent link, so readers know the story
// by it) and a date. A story is stored once: a link the feed already holds,
// or that the page gave before, adds no item. Plain functions over the feed
// document; writing the file and rebuilding the tree are the caller's.

#include "capture/CaptureHeadlines.h"
#include "capture/KnownLinks.h"
#include "xml/XmlDom.h"

#include <QString>

#include <functional>
#include <optional>

// What the items of a capture are dated with, and the progress they report.
struct TCaptureStore {
    QString PubDate; // the "pubDate" text of a story new to the feed
    // The items an unattended run replaces, by link: a story among them keeps
    // its "pubDate" and "guid".
    TKnownItems Known;
    // Called once before the document changes, and only when it does.
    std::function<void()> BeforeChange;
    // Told after each headline, with how many have been looked at and how
    // many items were made so far.
    std::function<void(int done, int stored)> Progress;
};

// The item of one captured headline: "title" (CDATA), "link", "description"
// (CDATA, only for a synopsis, which is given in its stored form), "guid"
// (the link, isPermaLink="true"; only for a link), "pubDate". A known item
// gives its own guid and date instead, where it had them.
TXmlElementPtr capturedItem(const TXmlDocumentPtr& doc, const TCapturedTopic& topic,
                            const TCaptureStore& store);

// Inserts an item for every captured headline with a headline and a link not
// yet in the feed, in page order: after item afterOrdinal, or at the end of
// the channel when there is no such item. Returns how many were inserted.
// Throws std::runtime_error when there is an item to insert and the document
// has no channel.
int insertCapturedItems(const TXmlDocumentPtr& doc, const TCapturedTopics& topics,
                        std::optional<long> afterOrdinal, const TCaptureStore& store);

// Replaces every item of the feed by the captured headlines (those with a
// headline, each link once), which take the place of the last item, or the
// end of the channel in a feed without items. When no headline makes an
// item, the feed is left as it was. Returns how many items were made.
int replaceItemsWithCaptured(const TXmlDocumentPtr& doc, const TCapturedTopics& topics,
                             const TCaptureStore& store);
