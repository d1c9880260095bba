/*
 * Turns selector stories into feed items and inserts them into the feed document.
 * insertSelectorItems first gathers the links the feed already holds. It then builds an item
 * through selectorItem for each story that has a headline and a new link, placing each one after
 * the item inserted before it so the new items keep page order. selectorItem takes the guid from
 * the store's Known items when the story's link is among them, and the pubDate too when the story
 * has no date of its own; otherwise the guid is the link and the pubDate is FirstSeen.
 */
#include "capture/SelectorItems.h"

#include "capture/SelectorMessages.h"
#include "feed/FeedLookups.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>

#include <stdexcept>

namespace {

// QString::fromStdString reads the bytes as UTF-8, so story text arrives in the UTF-16 form the
// DOM calls take.
std::u16string u16(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

// Creates the child element and its text node in one step, for the fields stored as plain text
// rather than as CDATA.
void appendText(const TXmlDocumentPtr& doc, const TXmlElementPtr& item, const std::u16string& name,
                const std::u16string& text) {
    doc->appendText(doc->appendElement(item, name), text);
}

// A synopsis is read as HTML: a summary taken as text keeps its "&" and "<".
std::string synopsisOf(const TSelectorStory& story) {
    if (story.SummaryIsHtml)
        return story.Summary;
    std::string out;
    // Only &, < and > are escaped: "Tom & Jerry <live>" becomes "Tom &amp; Jerry &lt;live&gt;", so
    // a reader that parses the description as HTML shows the original text.
    for (const char c : story.Summary) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

} // namespace

QString storyDateText(const TPageDate& date) {
    // The count is passed as seconds since the epoch and read in UTC, so the text always ends in
    // +0000 whatever the local zone is.
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(date.time_since_epoch().count(), Qt::UTC);
    // The C locale keeps day and month names such as "Sun" and "Dec" in English whatever the
    // user's locale is.
    return QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
           QStringLiteral(" +0000");
}

TXmlElementPtr selectorItem(const TXmlDocumentPtr& doc, const TSelectorStory& story,
                            const TSelectorStore& store) {
    const TXmlElementPtr item = doc->createElement(u"item");
    doc->appendCDATASection(doc->appendElement(item, u"title"), u16(story.Headline));
    appendText(doc, item, u"link", u16(story.Link));
    if (!story.Summary.empty())
        doc->appendCDATASection(doc->appendElement(item, u"description"), u16(synopsisOf(story)));
    const QString link = QString::fromStdString(story.Link);
    const auto known = store.Known.constFind(link);
    // An empty link is never treated as known, and an item with an empty link gets no guid at all.
    const bool isKnown = !link.isEmpty() && known != store.Known.cend();
    // A known item keeps its stored guid and its isPermaLink value; a known item without a guid
    // falls through to the link below.
    if (isKnown && known->Guid) {
        const TXmlElementPtr guid = doc->appendElement(item, u"guid");
        guid->setAttribute(u"isPermaLink", known->GuidPermaLink.toStdU16String());
        doc->appendText(guid, known->Guid->toStdU16String());
    } else if (!link.isEmpty()) {
        const TXmlElementPtr guid = doc->appendElement(item, u"guid");
        guid->setAttribute(u"isPermaLink", u"true");
        doc->appendText(guid, link.toStdU16String());
    }
    if (!story.Image.empty()) {
        const TXmlElementPtr enclosure = doc->appendElement(item, u"enclosure");
        // The size is not known without fetching the image; RSS asks for the
        // attribute, and 0 says it is unknown.
        enclosure->setAttribute(u"length", u"0");
        enclosure->setAttribute(u"type", u16(story.ImageType));
        enclosure->setAttribute(u"url", u16(story.Image));
    }
    QString pubDate;
    // The order of precedence is the story's own page date, then the pubDate of the item it
    // replaces, then the time the capture first saw it.
    if (story.Date)
        pubDate = storyDateText(*story.Date);
    else if (isKnown && !known->PubDate.isEmpty())
        pubDate = known->PubDate;
    else
        pubDate = store.FirstSeen;
    appendText(doc, item, u"pubDate", pubDate.toStdU16String());
    return item;
}

int insertSelectorItems(const TXmlDocumentPtr& doc, const std::vector<TSelectorStory>& stories,
                        std::optional<long> afterOrdinal, const TSelectorStore& store) {
    // Existing links are collected so that a story already in the feed is skipped, and each new
    // link is added as it is inserted so that duplicates among the stories are dropped too.
    const TXmlNodeList items = itemsOf(doc);
    QSet<QString> links;
    for (long i = 0; i < items.length(); ++i)
        links.insert(QString::fromStdU16String(textOf(itemField(items.item(i), u"link"))));
    // afterOrdinal indexes the items as they were before any insert; after then moves to each new
    // item, so the stories follow one another in page order instead of being reversed.
    TXmlNodePtr after = afterOrdinal ? items.item(*afterOrdinal) : nullptr;
    TXmlNodePtr channel;
    int inserted = 0;
    for (const TSelectorStory& story : stories) {
        const QString link = QString::fromStdString(story.Link);
        if (story.Headline.empty() || link.isEmpty() || links.contains(link))
            continue;
        links.insert(link);
        // The channel is looked up and BeforeChange is called only when the first story passes the
        // filter, so a run that inserts nothing needs no channel and signals no change.
        if (inserted == 0) {
            channel = channelOf(doc);
            if (!channel)
                throw std::runtime_error(std::string(selmsg::kNoChannel));
            if (store.BeforeChange)
                store.BeforeChange();
        }
        const TXmlElementPtr item = selectorItem(doc, story, store);
        if (after)
            after->parentNode()->insertBefore(item, after->nextSibling());
        else
            channel->appendChild(item);
        after = item;
        ++inserted;
    }
    return inserted;
}
