// Any selector over any page, never a crash or a hang. The input's first line
// is a selector, the rest a page. The selector either parses or says where it
// stopped (inside the text); a parsed one finds elements in document order,
// each of which it matches, and first() is the first of them. The same text
// then serves as the item and as every field selector of a capture, the
// page's text as a date and a link, and the page goes through the proposer,
// whose proposals always parse.
#include "capture/Selectors.h"
#include "capture/HtmlTree.h"
#include "capture/PageDates.h"
#include "capture/SelectorCapture.h"
#include "capture/SelectorUrl.h"
#include "capture/StorySuggest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view selectorText = input.substr(0, newline);
    const std::string_view page =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    const THtmlTree tree(page);
    try {
        const TSelector selector(selectorText);
        const std::vector<THtmlNodeId> found = selector.select(tree, tree.document());
        for (std::size_t i = 0; i < found.size(); ++i)
            if ((i > 0 && found[i - 1] >= found[i]) || !selector.matches(tree, found[i]))
                std::abort();
        if (selector.first(tree, tree.document()) != (found.empty() ? THtmlTree::npos : found[0]))
            std::abort();
        for (THtmlNodeId n : found) {
            (void)tree.textOf(n);
            (void)tree.innerHtml(
                n, [](std::string_view url) { return std::string(url) + "#"; }, 4096);
            (void)readElementDate(tree, n);
        }
    } catch (const TSelectorError& e) {
        if (e.position() > selectorText.size())
            std::abort();
    }

    TSelectorSettings settings;
    settings.Item = settings.Headline = settings.Link = settings.Summary = settings.Date =
        settings.Image = settings.NextPage = std::string(selectorText);
    settings.KeepMarkup = size % 2 == 0;
    settings.ImageAsEnclosure = size % 3 == 0;
    try {
        (void)captureBySelectors(page, "http://a.test/b/c?d#e", settings);
    } catch (const TSelectorSettingsError&) {
    }
    (void)readPageDate(page);
    (void)resolveUrl("http://a.test/b/c?d#e", page.substr(0, 256));
    (void)resolveUrl(page.substr(0, 256), selectorText);

    for (const TStorySuggestion& s : suggestStories(page)) {
        try {
            checkSelectorSettings(s.Settings);
        } catch (const TSelectorSettingsError&) {
            std::abort();
        }
    }
    return 0;
}
