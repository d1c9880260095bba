/*
 * Compiles the user's selector texts into one optional TSelector per field, then walks a page tree
 * item by item to build stories, counting per field how many items each selector matched.
 * compile() runs on every capture and throws TSelectorSettingsError before any page is read.
 * PageReader then holds references to the tree, the settings and the compiled selectors, so all
 * three must outlive its single read() call. Every address found in the page goes through one base
 * URL computed when the reader is built. nextPageToRead() decides, call after call, whether
 * another page is fetched.
 */
#include "capture/SelectorCapture.h"

#include "capture/HtmlTree.h"
#include "capture/SelectorMessages.h"
#include "capture/Selectors.h"
#include "capture/WebAddress.h"

#include <algorithm>

namespace {

// Indexed by TSelectorField's value, so the order here must match the enum's.
constexpr std::string_view fieldNames[selectorFieldCount] = {
    "Item", "Headline", "Link", "Summary", "Date", "Image", "Next page"};

// An empty optional means the field falls back to its default in PageReader; Item is compiled even
// when its text is blank.
struct Compiled {
    std::optional<TSelector> selectors[selectorFieldCount];
};

// NextPage is returned after the switch, so a value outside the listed cases also yields the
// NextPage text instead of falling off the end.
const std::string& selectorText(const TSelectorSettings& s, TSelectorField field) {
    switch (field) {
    case TSelectorField::Item:
        return s.Item;
    case TSelectorField::Headline:
        return s.Headline;
    case TSelectorField::Link:
        return s.Link;
    case TSelectorField::Summary:
        return s.Summary;
    case TSelectorField::Date:
        return s.Date;
    case TSelectorField::Image:
        return s.Image;
    case TSelectorField::NextPage:
        break;
    }
    return s.NextPage;
}

// True for the empty string too, since all_of over no characters holds; only these ASCII
// whitespace characters count.
bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    });
}

Compiled compile(const TSelectorSettings& settings) {
    Compiled c;
    for (std::size_t i = 0; i < selectorFieldCount; ++i) {
        const auto field = static_cast<TSelectorField>(i);
        const std::string& text = selectorText(settings, field);
        // Item is never skipped, so PageReader::read can dereference its selector without a check;
        // a blank item text goes to the TSelector parser like any other.
        if (field != TSelectorField::Item && blank(text))
            continue;
        try {
            c.selectors[i].emplace(text);
        } catch (const TSelectorError& e) {
            throw TSelectorSettingsError(
                field, selmsg::fill(selmsg::kInField, selectorFieldName(field), e.what()));
        }
    }
    // Date rules are checked only after every selector parsed, so a selector error is reported
    // before a date-rule error.
    const std::string dates = checkDateRules(settings.DateRules);
    if (!dates.empty())
        throw TSelectorSettingsError(TSelectorField::Date, dates);
    return c;
}

// Reads one page; the selectors are bound to nothing but its tree.
class PageReader {
public:
    PageReader(const THtmlTree& tree, std::string_view address, const TSelectorSettings& settings,
               const Compiled& compiled)
        : tree_(tree), settings_(settings), c_(compiled) {
        // Function-local static: the selector is parsed once and shared by every reader.
        static const TSelector baseElement("base[href]");
        const THtmlNodeId base = baseElement.first(tree_, tree_.document());
        // Only the first base[href] in the document counts; without one, pageBaseUrl gets nullopt
        // in place of the href.
        base_ =
            pageBaseUrl(address, base == THtmlTree::npos
                                     ? std::nullopt
                                     : std::optional<std::string>(*tree_.attribute(base, "href")));
    }

    TSelectorPage read() {
        TSelectorPage out;
        const std::vector<THtmlNodeId> items =
            selector(TSelectorField::Item)->select(tree_, tree_.document());
        // Counts every element the item selector found, including those past the maxStories cap,
        // so the preview can report the full number.
        out.Found[0] = items.size();
        // The cap counts kept stories, not items: items dropped for having neither headline nor
        // link do not use it up. Counts for the other fields come only from items visited before
        // the cap.
        for (std::size_t i = 0; i < items.size() && out.Stories.size() < maxStories; ++i) {
            TSelectorStory s = story(items[i], out.Found);
            if (!s.Headline.empty() || !s.Link.empty())
                out.Stories.push_back(std::move(s));
        }
        out.NextPage = nextPage();
        // NextPage's count is 1 or 0, not a per-item count.
        out.Found[static_cast<std::size_t>(TSelectorField::NextPage)] =
            out.NextPage.empty() ? 0 : 1;
        return out;
    }

private:
    const std::optional<TSelector>& selector(TSelectorField f) const {
        return c_.selectors[static_cast<std::size_t>(f)];
    }

    std::string absolute(std::string_view address) const {
        // An address resolveUrl cannot resolve becomes empty, which the callers treat as absent.
        return resolveUrl(base_, address).value_or(std::string());
    }

    // The item itself when it matches, else its first descendant that does.
    THtmlNodeId firstIn(const TSelector& s, THtmlNodeId item) const {
        return s.matches(tree_, item) ? item : s.first(tree_, item);
    }

    // The first link of `item` (or `item` itself); with `withText`, the
    // first whose text is not empty.
    THtmlNodeId firstLink(THtmlNodeId item, bool withText) const {
        // The scan relies on node ids running in document order with each subtree ending at
        // end(item), so it checks the item itself and then its descendants. textOf with a limit of
        // 1 byte only tests for non-empty text without copying the whole link.
        for (THtmlNodeId n = item; n < tree_.end(item); ++n)
            if (tree_.isElement(n) && tree_.name(n) == "a" && tree_.attribute(n, "href") &&
                (!withText || !tree_.textOf(n, 1).empty()))
                return n;
        return THtmlTree::npos;
    }

    // An href of the element, of its first link, or of the link around it
    // inside the item.
    std::optional<std::string_view> hrefNear(THtmlNodeId n, THtmlNodeId item) const {
        // Three tries in order: the element's own href, the first a[href] inside it, then an <a
        // href> ancestor. An ancestor's id is smaller than its descendants', so p >= item stops
        // the climb at the item; with the document as item, as nextPage passes, any ancestor
        // qualifies.
        if (const auto href = tree_.attribute(n, "href"))
            return href;
        if (const THtmlNodeId inner = firstLink(n, false); inner != THtmlTree::npos)
            return tree_.attribute(inner, "href");
        for (THtmlNodeId p = tree_.parent(n); p != THtmlTree::npos && p >= item;
             p = tree_.parent(p))
            if (tree_.name(p) == "a" && tree_.attribute(p, "href"))
                return tree_.attribute(p, "href");
        return std::nullopt;
    }

    // The picture of an element: its own source (lazy-loading pages put the
    // real one in data-src), a link to the picture, or its first <img>.
    std::string_view imageOf(THtmlNodeId n) const {
        // The element comes first, then its first <img>. An empty src or a data: URI is passed
        // over in favour of the lazy-loading attributes. An href counts only on the element
        // itself, and only when imageTypeOf knows its extension, so a link to an article is not
        // taken for a picture.
        for (THtmlNodeId e : {n, imgInside(n)}) {
            if (e == THtmlTree::npos)
                continue;
            const auto src = tree_.attribute(e, "src");
            if (src && !src->empty() && !src->starts_with("data:"))
                return *src;
            for (std::string_view lazy : {"data-src", "data-original", "data-lazy-src"})
                if (const auto v = tree_.attribute(e, lazy); v && !v->empty())
                    return *v;
            if (e == n)
                if (const auto href = tree_.attribute(e, "href"))
                    if (!imageTypeOf(*href).empty())
                        return *href;
        }
        return {};
    }

    THtmlNodeId imgInside(THtmlNodeId n) const {
        static const TSelector img("img");
        return img.first(tree_, n);
    }

    // found is the page-wide count array; each field's entry rises once per item in which its
    // element was found.
    TSelectorStory story(THtmlNodeId item, std::array<std::size_t, selectorFieldCount>& found) {
        TSelectorStory s;
        auto count = [&](TSelectorField f) { ++found[static_cast<std::size_t>(f)]; };
        auto element = [&](TSelectorField f) -> THtmlNodeId {
            const auto& sel = selector(f);
            const THtmlNodeId n = sel ? sel->first(tree_, item) : THtmlTree::npos;
            if (n != THtmlTree::npos)
                count(f);
            return n;
        };

        // Without a headline selector the headline is the first link with text, counted by hand
        // because element() is not used for it.
        const THtmlNodeId headline = selector(TSelectorField::Headline)
                                         ? element(TSelectorField::Headline)
                                         : firstLink(item, true);
        if (headline != THtmlTree::npos) {
            if (!selector(TSelectorField::Headline))
                count(TSelectorField::Headline);
            s.Headline = tree_.textOf(headline, maxHeadlineBytes);
        }

        std::optional<std::string_view> href;
        if (selector(TSelectorField::Link)) {
            // With a Link selector the count rises when the element is found, even if no href is
            // near it.
            if (const THtmlNodeId n = element(TSelectorField::Link); n != THtmlTree::npos)
                href = hrefNear(n, item);
        } else if (const THtmlNodeId n = firstLink(item, false); n != THtmlTree::npos) {
            count(TSelectorField::Link);
            href = tree_.attribute(n, "href");
        }
        if (href)
            s.Link = absolute(*href);

        if (const THtmlNodeId n = element(TSelectorField::Summary); n != THtmlTree::npos) {
            // Links in kept markup must work where the feed is read.
            const auto rewrite = [this](std::string_view url) {
                const std::string resolved = absolute(url);
                return resolved.empty() ? std::string(url) : resolved;
            };
            s.SummaryIsHtml = settings_.KeepMarkup;
            s.Summary = settings_.KeepMarkup ? tree_.innerHtml(n, rewrite, maxSummaryBytes)
                                             : tree_.textOf(n, maxSummaryBytes);
        }

        if (const THtmlNodeId n = element(TSelectorField::Date); n != THtmlTree::npos)
            s.Date = readElementDate(tree_, n, settings_.DateRules);

        // A picture whose address resolves to empty is treated as no image.
        const THtmlNodeId picture = element(TSelectorField::Image);
        const std::string image = picture == THtmlTree::npos ? "" : absolute(imageOf(picture));
        if (!image.empty()) {
            if (settings_.ImageAsEnclosure) {
                s.Image = image;
                s.ImageType = imageTypeOf(image);
            } else {
                // The picture becomes an <img> prepended to the summary. A plain-text summary is
                // escaped first, so the whole summary turns into HTML and SummaryIsHtml is set
                // even when KeepMarkup is off.
                std::string html = "<img src=\"";
                appendHtmlEscaped(html, image, true);
                html += "\" alt=\"\">";
                if (s.SummaryIsHtml)
                    html += s.Summary;
                else
                    appendHtmlEscaped(html, s.Summary, false);
                s.Summary = std::move(html);
                s.SummaryIsHtml = true;
            }
        }
        return s;
    }

    std::string nextPage() const {
        static const TSelector relNext("link[rel~=next][href], a[rel~=next][href]");
        const auto& chosen = selector(TSelectorField::NextPage);
        // A user's NextPage selector replaces the rel=next default outright; only its first match
        // in the document is used.
        const THtmlNodeId n = (chosen ? *chosen : relNext).first(tree_, tree_.document());
        if (n == THtmlTree::npos)
            return {};
        const auto href = hrefNear(n, tree_.document());
        return href ? absolute(*href) : std::string();
    }

    const THtmlTree& tree_;
    const TSelectorSettings& settings_;
    const Compiled& c_;
    std::string base_;
};

std::string withoutFragment(const std::string& url) {
    // Everything before the first '#'; when find returns npos the whole string is kept.
    return url.substr(0, url.find('#'));
}

} // namespace

std::string_view selectorFieldName(TSelectorField field) {
    return fieldNames[static_cast<std::size_t>(field)];
}

void checkSelectorSettings(const TSelectorSettings& settings) {
    // Compiles and discards the result, so the only effect is the exception on unusable settings.
    compile(settings);
}

TSelectorPage captureBySelectors(std::string_view page, std::string_view address,
                                 const TSelectorSettings& settings) {
    // The tree is a temporary that lives until the full expression ends, so the reader's reference
    // stays valid through read().
    return captureBySelectors(THtmlTree(page), address, settings);
}

TSelectorPage captureBySelectors(const THtmlTree& tree, std::string_view address,
                                 const TSelectorSettings& settings) {
    // Compiled afresh on each call, so a preview that follows typing recompiles and rereads the
    // same tree.
    const Compiled compiled = compile(settings);
    return PageReader(tree, address, settings, compiled).read();
}

std::string imageTypeOf(std::string_view url) {
    // Query and fragment are cut first, and a dot before the last slash belongs to a directory,
    // not the file. For example, /a/Photo.JPG?w=2 gives extension jpg and image/jpeg, while
    // /v1.2/photo gives empty.
    url = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = url.rfind('/');
    const std::size_t dot = url.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string ext;
    // Only ASCII letters are lowered; every entry in the table is lower case.
    for (char c : url.substr(dot + 1))
        ext += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    static const struct {
        std::string_view ext, type;
    } types[] = {
        {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},   {"jpe", "image/jpeg"},
        {"png", "image/png"},   {"gif", "image/gif"},     {"webp", "image/webp"},
        {"avif", "image/avif"}, {"svg", "image/svg+xml"}, {"bmp", "image/bmp"},
        {"tif", "image/tiff"},  {"tiff", "image/tiff"},   {"ico", "image/vnd.microsoft.icon"},
        {"jxl", "image/jxl"},   {"heic", "image/heic"}};
    for (const auto& t : types)
        if (ext == t.ext)
            return std::string(t.type);
    return {};
}

std::string nextPageToRead(const std::string& next, const std::vector<std::string>& read,
                           int pages) {
    // The clamp means 0 or a negative value still allows one page. With pages 3 and three
    // addresses already read, no fourth is fetched.
    pages = std::clamp(pages, 1, maxPages);
    if (next.empty() || read.size() >= static_cast<std::size_t>(pages))
        return {};
    // Comparing without fragments stops a cycle in which a next link points back to a page already
    // read, differing only in its #part.
    for (const std::string& address : read)
        if (withoutFragment(address) == withoutFragment(next))
            return {};
    return next;
}
