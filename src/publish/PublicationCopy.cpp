/*
 * Derives what a publication stores beside the edited feed: a proposed feed address from the
 * channel link, a copy cut down to its newest items, a SHA-256 fingerprint that ignores the
 * channel's stamped dates, and the body of a WebSub ping. The functions share no state.
 * keepNewestTopics and publicationFingerprint change the document they are given, so the
 * fingerprint expects a copy that is not written afterwards.
 */
#include "publish/PublicationCopy.h"

#include "feed/FeedLookups.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

void removeChildren(const TXmlNodePtr& node) {
    // Takes the first child until none is left, so every child goes whatever its kind.
    while (TXmlNodePtr child = firstChildOf(node))
        node->removeChild(child);
}

} // namespace

QString proposedFeedAddress(const QString& channelLink, const QString& fileName) {
    // Trimmed first, so blanks around a pasted link do not spoil the parse.
    const QUrl link(channelLink.trimmed(), QUrl::StrictMode);
    if (fileName.isEmpty() || link.host().isEmpty() ||
        (link.scheme() != u"http" && link.scheme() != u"https"))
        return {};
    QUrl address;
    address.setScheme(link.scheme());
    address.setHost(link.host());
    address.setPort(link.port());
    // The link's own path and query are dropped; the file goes at the root of the host.
    address.setPath(u'/' + fileName);
    return address.toString(QUrl::FullyEncoded);
}

long keepNewestTopics(const TXmlDocumentPtr& doc, int limit) {
    const std::vector<TXmlNodePtr> items = itemsOf(doc).nodes();
    // A limit of 0 or less keeps everything, as does a document with no more items than the limit.
    if (limit <= 0 || items.size() <= static_cast<std::size_t>(limit))
        return 0;
    struct Dated {
        // An undated or unreadable date takes the least value, so it sorts after every dated item.
        qint64 when; // seconds since the epoch; the least for no date
        std::size_t order;
    };
    std::vector<Dated> dated;
    dated.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QDateTime when = QDateTime::fromString(
            QString::fromStdU16String(textOf(itemField(items[i], u"pubDate"))).trimmed(),
            Qt::RFC2822Date);
        dated.push_back(
            {when.isValid() ? when.toSecsSinceEpoch() : std::numeric_limits<qint64>::min(), i});
    }
    // The sort is descending by date and stable, so equal dates keep document order. For undated
    // A, then B and C of the same date, with limit 1, the order is B, C, A and only B stays.
    std::stable_sort(dated.begin(), dated.end(),
                     [](const Dated& a, const Dated& b) { return a.when > b.when; });
    long removed = 0;
    for (std::size_t i = static_cast<std::size_t>(limit); i < dated.size(); ++i) {
        const TXmlNodePtr& item = items[dated[i].order];
        // Each entry from index limit onward maps back to its item through order and is detached
        // from whatever parent holds it.
        item->parentNode()->removeChild(item);
        ++removed;
    }
    return removed;
}

QString publicationFingerprint(TXmlObjModel& copy) {
    const TXmlNodePtr channel = channelOf(copy.document());
    // Only the text of the two dates is removed; the elements stay, so the serialized shape
    // matches between runs.
    for (const char16_t* stamped : {u"pubDate", u"lastBuildDate"})
        removeChildren(channelField(channel, stamped));
    const std::u16string text = copy.xmlText();
    return QString::fromLatin1(QCryptographicHash::hash(QString::fromStdU16String(text).toUtf8(),
                                                        QCryptographicHash::Sha256)
                                   .toHex());
}

QByteArray webSubPingBody(const QString& feedAddress) {
    // Everything but the unreserved characters is escaped: "&", "=" and "+"
    // of the address would otherwise change the form's meaning.
    QByteArray body = "hub.mode=publish&hub.url=";
    body += QUrl::toPercentEncoding(feedAddress);
    return body;
}
