#pragma once
// Selector capture: the stories of a page, found by CSS selectors the user
// gives (or StorySuggest proposes). An item selector names one element per
// story; inside each item, optional selectors name the headline, link,
// summary, date and image. Plain values in and out, no state: the window
// previews with the same call the unattended run stores with.
//
// Every address is made absolute against the page address and its first
// <base href>, as a browser would follow it (WebAddress.h).

#include "capture/HtmlTree.h"
#include "capture/PageDates.h"

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What the user set, as text and flags that store as INI values.
struct TSelectorSettings {
    std::string Item;        // required
    std::string Headline;    // empty: the text of the item's first link that has text
    std::string Link;        // empty: the item's first a[href] (the item itself when it is one)
    std::string Summary;     // empty: none
    std::string Date;        // empty: none
    std::string Image;       // empty: none
    std::string NextPage;    // empty: the page's <link rel=next> or <a rel=next>
    bool KeepMarkup = false; // the summary as its inner HTML, not its text
    bool ImageAsEnclosure = true; // else an <img> at the top of the summary
    TDateRules DateRules;         // for dates the usual forms do not cover
    int Pages = 1;                // pages read by following next-page links

    bool operator==(const TSelectorSettings&) const = default;
};

// The selectors of the settings, in the order a dialog shows them.
enum class TSelectorField { Item, Headline, Link, Summary, Date, Image, NextPage };
constexpr std::size_t selectorFieldCount = 7;
// "Item", "Headline", ... as the messages name them.
std::string_view selectorFieldName(TSelectorField field);

// Settings that cannot be used: a selector that does not parse (field() says
// which), or date rules that are not understood (field() is Date).
class TSelectorSettingsError : public std::runtime_error {
public:
    TSelectorSettingsError(TSelectorField field, const std::string& message)
        : std::runtime_error(message), field_(field) {}
    TSelectorField field() const { return field_; }

private:
    TSelectorField field_;
};

struct TSelectorStory {
    std::string Headline; // text
    std::string Link;     // absolute; empty when the item has none
    std::string Summary;  // text, or HTML when SummaryIsHtml
    bool SummaryIsHtml = false;
    std::optional<TPageDate> Date;
    std::string Image;     // absolute; set only when stored as the enclosure
    std::string ImageType; // MIME type from the extension; empty when unknown

    bool operator==(const TSelectorStory&) const = default;
};

struct TSelectorPage {
    std::vector<TSelectorStory> Stories;
    // Per field: the items in which its selector (or default) found an
    // element; for Item, the elements the item selector found; for NextPage,
    // 1 when the page has a next page. A zero names the selector that found
    // nothing.
    std::array<std::size_t, selectorFieldCount> Found{};
    std::string NextPage; // absolute; empty when none

    std::size_t found(TSelectorField field) const { return Found[static_cast<std::size_t>(field)]; }
};

// More stories are left out: a feed holds far fewer, and more means the item
// selector names something else than stories (and would cost time).
constexpr std::size_t maxStories = 500;
// Longer headlines and summaries are cut: an item selector that names nested
// elements would otherwise copy the page once per item.
constexpr std::size_t maxHeadlineBytes = 2048;
constexpr std::size_t maxSummaryBytes = 64 * 1024;
// Pages read when following next-page links, and the most a user may ask.
constexpr int defaultPages = 1;
constexpr int maxPages = 10;

// Throws TSelectorSettingsError when the settings cannot be used.
void checkSelectorSettings(const TSelectorSettings& settings);

// The stories of `page` (UTF-8, already decoded) at `address`, in page
// order; an item with neither headline nor link (a table's header row) is no
// story. Throws TSelectorSettingsError when the settings cannot be used.
TSelectorPage captureBySelectors(std::string_view page, std::string_view address,
                                 const TSelectorSettings& settings);
// The same over a page already built as a tree: a preview that follows the
// user's typing builds the tree once and matches it again on every change.
TSelectorPage captureBySelectors(const THtmlTree& tree, std::string_view address,
                                 const TSelectorSettings& settings);

// The MIME type of an image at `url`, from the extension of its path:
// image/jpeg, image/png...; empty when the extension says nothing.
std::string imageTypeOf(std::string_view url);

// The page to read after the pages `read` (addresses, in order), when the
// last of them pointed to `next`: empty when there is none, when `pages`
// pages are read (clamped to 1..maxPages), or when `next` was read already
// (the fragment does not count).
std::string nextPageToRead(const std::string& next, const std::vector<std::string>& read,
                           int pages);
