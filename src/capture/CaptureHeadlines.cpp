#include "capture/CaptureHeadlines.h"

#include "capture/HtmlTokenizer.h"
#include "capture/WebAddress.h"

#include <QSet>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using View = std::u16string_view;

View viewOf(const QString& text) {
    return View(reinterpret_cast<const char16_t*>(text.utf16()),
                static_cast<std::size_t>(text.size()));
}

QString qstringOf(View text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// Elements whose edges a browser shows as a line break; in a headline they
// part words like a space.
bool breaksText(View name) {
    static constexpr View names[] = {
        u"address", u"article",    u"aside",   u"blockquote", u"br", u"dd",   u"div", u"dl",
        u"dt",      u"figcaption", u"figure",  u"footer",     u"h1", u"h2",   u"h3",  u"h4",
        u"h5",      u"h6",         u"header",  u"hr",         u"li", u"main", u"nav", u"ol",
        u"p",       u"pre",        u"section", u"table",      u"td", u"th",   u"tr",  u"ul"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Raw text that a browser shows as text.
bool isShownRawText(View name) {
    return name == u"xmp" || name == u"plaintext";
}

// Tags that start or end a table cell, so that an anchor a cell left open
// goes no further, as browsers keep it within its cell.
bool isTablePart(View name) {
    static constexpr View names[] = {u"caption", u"table", u"tbody", u"td",
                                     u"tfoot",   u"th",    u"thead", u"tr"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool isVoidElement(View name) {
    static constexpr View names[] = {u"area",  u"base", u"br",   u"col",    u"embed", u"hr", u"img",
                                     u"input", u"link", u"meta", u"source", u"track", u"wbr"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool isAsciiSpace(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' ';
}

// Characters that show nothing: a headline of these alone is blank.
bool isInvisible(char16_t c) {
    return c == 0x00AD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

// Characters an XML document cannot hold, and the invisible C1 controls.
bool isUnstorable(char16_t c) {
    return (c < 0x20 && !isAsciiSpace(c)) || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}

bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

// The text as a headline: white space collapsed and trimmed, invisible
// characters trimmed, unstorable ones dropped.
QString headlineOf(View text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    bool pendingSpace = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isHighSurrogate(c) || isLowSurrogate(c)) {
            // A pair stays; a lone half cannot be stored.
            if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
                if (pendingSpace && !out.isEmpty())
                    out += u' ';
                pendingSpace = false;
                out += QChar(c);
                out += QChar(text[++i]);
            }
            continue;
        }
        if (QChar::isSpace(c)) {
            pendingSpace = true;
            continue;
        }
        if (isUnstorable(c) || (out.isEmpty() && isInvisible(c)))
            continue;
        if (pendingSpace && !out.isEmpty())
            out += u' ';
        pendingSpace = false;
        out += QChar(c);
    }
    qsizetype end = out.size();
    while (end > 0 && (isInvisible(out[end - 1].unicode()) || out[end - 1] == u' '))
        --end;
    out.truncate(end);
    return out;
}

// The classes of a class attribute, or of a name the user typed.
QSet<QString> classesOf(View value) {
    QSet<QString> classes;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && isAsciiSpace(value[i]))
            ++i;
        const std::size_t start = i;
        while (i < value.size() && !isAsciiSpace(value[i]))
            ++i;
        if (i > start)
            classes.insert(qstringOf(value.substr(start, i - start)));
    }
    return classes;
}

bool hasClasses(const THtmlToken& tag, const QSet<QString>& wanted) {
    if (wanted.isEmpty())
        return false;
    const std::u16string* value = tag.attribute(u"class");
    return value && classesOf(*value).contains(wanted);
}

struct Anchor {
    std::size_t token; // index of its start tag
    std::u16string text;
};

// The page's tokens outside template contents, and its anchors with their
// text, in page order.
struct PageAnchors {
    std::vector<THtmlToken> tokens;
    std::vector<std::size_t> shown; // indexes of the tokens outside templates
    std::vector<Anchor> anchors;
    const std::u16string* baseHref = nullptr;
};

PageAnchors readAnchors(const QString& page) {
    PageAnchors result;
    result.tokens = tokenizeHtml(viewOf(page));
    int templateDepth = 0;
    int tableDepth = 0;
    Anchor* open = nullptr;
    int openTableDepth = 0; // the tables the open anchor stands in
    for (std::size_t i = 0; i < result.tokens.size(); ++i) {
        const THtmlToken& t = result.tokens[i];
        const bool start = t.kind == THtmlTokenKind::StartTag;
        const bool end = t.kind == THtmlTokenKind::EndTag;
        if (t.name == u"template" && (start || end)) {
            templateDepth = std::max(0, templateDepth + (start ? 1 : -1));
            continue;
        }
        if (templateDepth > 0)
            continue;
        result.shown.push_back(i);
        if (start && t.name == u"base" && !result.baseHref)
            result.baseHref = t.attribute(u"href");
        if (t.name == u"table" && (start || end))
            tableDepth = std::max(0, tableDepth + (start ? 1 : -1));
        if (t.name == u"a" && (start || end)) {
            if (start) {
                result.anchors.push_back({i, {}});
                open = &result.anchors.back();
                openTableDepth = tableDepth;
            } else {
                open = nullptr;
            }
            continue;
        }
        if (!open)
            continue;
        // A cell ends what was left open in it, but not an anchor that holds
        // the whole table.
        if (openTableDepth > 0 && (start || end) && isTablePart(t.name) &&
            tableDepth + (end && t.name == u"table" ? 1 : 0) == openTableDepth) {
            open = nullptr;
            continue;
        }
        if (t.kind == THtmlTokenKind::Text ||
            (t.kind == THtmlTokenKind::RawText && isShownRawText(t.name)))
            open->text += t.text;
        else if ((start || end) && breaksText(t.name))
            open->text += u' ';
    }
    return result;
}

// The address links of the page resolve against.
std::optional<TWebAddress> baseOf(const PageAnchors& page,
                                  const std::optional<TWebAddress>& pageAddress) {
    if (page.baseHref)
        if (auto base = parseWebAddress(*page.baseHref, pageAddress ? &*pageAddress : nullptr))
            return base;
    return pageAddress;
}

std::optional<TWebAddress> linkOf(const THtmlToken& anchor,
                                  const std::optional<TWebAddress>& base) {
    const std::u16string* href = anchor.attribute(u"href");
    if (!href)
        return std::nullopt;
    return parseWebAddress(*href, base ? &*base : nullptr);
}

// An address written into HTML, in a value of any quoting.
QString escapedForAttribute(const std::string& address) {
    QString out;
    for (const char c : address) {
        switch (c) {
        case '&':
            out += u"&amp;";
            break;
        case '"':
            out += u"&quot;";
            break;
        case '\'':
            out += u"&#39;";
            break;
        case '<':
            out += u"&lt;";
            break;
        case '>':
            out += u"&gt;";
            break;
        default:
            out += QLatin1Char(c);
        }
    }
    return out;
}

// The contents of the element that starts at shown token `shownAt`: from the
// end of its start tag to its matching end tag, or to `limit` when it has
// none. Its markup stays as written, but every href and src that names a web
// address is written out in full, so that readers of the feed, who do not
// know the page, can follow it.
QString contentsOf(const QString& page, const PageAnchors& parsed, std::size_t shownAt,
                   std::size_t limit, const std::optional<TWebAddress>& base) {
    const THtmlToken& element = parsed.tokens[parsed.shown[shownAt]];
    if (isVoidElement(element.name))
        return {};
    std::size_t end = limit;
    std::size_t last = shownAt + 1; // the first shown token past the contents
    int depth = 0;
    for (; last < parsed.shown.size(); ++last) {
        const THtmlToken& t = parsed.tokens[parsed.shown[last]];
        if (t.begin >= limit)
            break;
        if (t.name != element.name || t.kind == THtmlTokenKind::RawText ||
            t.kind == THtmlTokenKind::Text)
            continue;
        if (t.kind == THtmlTokenKind::StartTag) {
            ++depth;
        } else if (depth-- == 0) {
            end = t.begin;
            break;
        }
    }
    QString out;
    std::size_t copied = element.end;
    for (std::size_t k = shownAt + 1; k < last; ++k) {
        const THtmlToken& t = parsed.tokens[parsed.shown[k]];
        if (t.kind != THtmlTokenKind::StartTag)
            continue;
        for (const THtmlAttribute& a : t.attributes) {
            if ((a.name != u"href" && a.name != u"src") || a.valueEnd <= a.valueBegin ||
                a.valueBegin < copied || a.valueEnd > end)
                continue;
            const auto address = parseWebAddress(a.value, base ? &*base : nullptr);
            if (!address)
                continue;
            out += QStringView(page).sliced(static_cast<qsizetype>(copied),
                                            static_cast<qsizetype>(a.valueBegin - copied));
            out += escapedForAttribute(address->href());
            copied = a.valueEnd;
        }
    }
    if (end > copied)
        out += QStringView(page).sliced(static_cast<qsizetype>(copied),
                                        static_cast<qsizetype>(end - copied));
    return out.trimmed();
}

} // namespace

TCapturedTopics basicHeadlines(const QString& page, const QString& address) {
    const PageAnchors parsed = readAnchors(page);
    const std::optional<TWebAddress> pageAddress = parseWebAddress(viewOf(address));
    const std::optional<TWebAddress> base = baseOf(parsed, pageAddress);

    TCapturedTopics topics;
    QHash<QString, qsizetype> topicOf; // address -> index in topics
    for (const Anchor& anchor : parsed.anchors) {
        const auto link = linkOf(parsed.tokens[anchor.token], base);
        if (!link || (pageAddress && link->page() == pageAddress->page()))
            continue;
        const QString href = QString::fromStdString(link->href());
        const QString headline = headlineOf(anchor.text);
        const auto known = topicOf.constFind(href);
        if (known == topicOf.cend()) {
            topicOf.insert(href, topics.size());
            topics.append({headline, href, QString()});
        } else if (topics[*known].Headline.isEmpty()) {
            topics[*known].Headline = headline;
        }
    }
    topics.removeIf([](const TCapturedTopic& t) { return t.Headline.isEmpty(); });
    return topics;
}

TCapturedTopics advancedHeadlines(const QString& page, const QString& address,
                                  const QString& headlineClass, const QString& synopsisClass) {
    TCapturedTopics topics;
    const QSet<QString> headlineClasses = classesOf(viewOf(headlineClass));
    if (headlineClasses.isEmpty())
        return topics;
    const QSet<QString> synopsisClasses = classesOf(viewOf(synopsisClass));
    const PageAnchors parsed = readAnchors(page);
    const std::optional<TWebAddress> pageAddress = parseWebAddress(viewOf(address));
    const std::optional<TWebAddress> base = baseOf(parsed, pageAddress);

    std::vector<const Anchor*> headlines;
    for (const Anchor& anchor : parsed.anchors)
        if (hasClasses(parsed.tokens[anchor.token], headlineClasses))
            headlines.push_back(&anchor);

    // Positions in `shown` of each headline anchor, to bound its synopsis.
    std::vector<std::size_t> shownAt;
    for (const Anchor* anchor : headlines)
        shownAt.push_back(static_cast<std::size_t>(
            std::lower_bound(parsed.shown.begin(), parsed.shown.end(), anchor->token) -
            parsed.shown.begin()));

    for (std::size_t h = 0; h < headlines.size(); ++h) {
        const THtmlToken& tag = parsed.tokens[headlines[h]->token];
        std::optional<TWebAddress> link = tag.attribute(u"href") ? linkOf(tag, base) : pageAddress;
        const QString headline = headlineOf(headlines[h]->text);
        if (!link || headline.isEmpty())
            continue;
        const std::size_t next = h + 1 < headlines.size() ? shownAt[h + 1] : parsed.shown.size();
        const std::size_t limit = h + 1 < headlines.size() ? parsed.tokens[parsed.shown[next]].begin
                                                           : static_cast<std::size_t>(page.size());
        QString synopsis;
        for (std::size_t k = shownAt[h] + 1; k < next; ++k) {
            const THtmlToken& t = parsed.tokens[parsed.shown[k]];
            if (t.kind == THtmlTokenKind::StartTag && hasClasses(t, synopsisClasses)) {
                synopsis = contentsOf(page, parsed, k, limit, base);
                break;
            }
        }
        topics.append({headline, QString::fromStdString(link->href()), synopsis});
    }
    return topics;
}
