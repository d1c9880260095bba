// Selector capture on a generated 1 MB news page: the HTML5 tree (gumbo and
// our copy of it), the tree plus a selector matched over it, a whole capture
// with every field selector, the same over a tree already built (a preview's
// keystroke), and the proposer; against the peer measured in
// the same run on the same page, the existing HTML page parser (load and
// Parse), which builds no tree. The goal: parse and match in under 50 ms.
#include "capture/Selectors.h"
#include "capture/HtmlParser.h"
#include "capture/HtmlTree.h"
#include "capture/SelectorCapture.h"
#include "capture/StorySuggest.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t pageBytes = 1'000'000;
constexpr int rounds = 9;

// A news index: a menu, then story blocks with picture, headline, summary and
// date, side boxes of links, the filler of real pages (scripts, inline
// styles, nested layout divs), until the page holds 1 MB.
std::string makePage() {
    std::string page = "<!DOCTYPE html><html><head><meta charset=utf-8><title>Daily</title>"
                       "<link rel=stylesheet href=/css/site.css><script>var a = '<b>';</script>"
                       "</head><body><nav class=menu><ul>";
    for (int i = 0; i < 30; ++i)
        page += "<li><a href=\"/section/" + std::to_string(i) + "/\">Section " + std::to_string(i) +
                "</a></li>";
    page += "</ul></nav><div id=main><div class=col>";
    const std::string filler = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                               "eiusmod tempor incididunt ut labore et dolore magna aliqua. ";
    for (int i = 0; page.size() + 200 < pageBytes; ++i) {
        const std::string n = std::to_string(i);
        page += "<div class=\"story s" + n + "\" data-id=" + n +
                "><div class=media><a href=\"/2026/12/" + n + ".html\"><img src=\"/img/" + n +
                ".jpg\" alt=\"\" style=\"width:300px\"></a></div><div class=body><h2><a "
                "href=\"/2026/12/" +
                n + ".html\">Headline number " + n + " &amp; more</a></h2><p class=summary>" +
                filler + filler.substr(0, static_cast<std::size_t>(i % 100)) +
                "</p><span class=date>13 December 2026 10:" + std::to_string(10 + i % 50) +
                "</span><ul class=tags><li><a href=/t/a>alpha</a><li><a href=/t/b>beta</a></ul>"
                "</div></div>\n";
        if (i % 40 == 39)
            page += "</div><div class=col>";
    }
    page += "</div></div><footer><a href=/contact>Contact</a></footer></body></html>";
    return page;
}

// Processor time of this thread: the machine this runs on is shared, and
// wall time measures the neighbours as much as the work.
double threadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double millisecondsOf(const std::function<void()>& work) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const double start = threadMilliseconds();
        work();
        times.push_back(threadMilliseconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    const std::string page = makePage();
    const std::u16string wide(page.begin(), page.end()); // the page is ASCII

    std::size_t peerLinks = 0;
    const double peer = millisecondsOf([&] {
        THTMLParser parser;
        parser.loadFromBuffer(wide);
        parser.Parse();
        peerLinks = parser.Parsed().Hyperlinks.size();
    });

    // How much of the tree's time is gumbo's own, with its own malloc.
    const double gumbo = millisecondsOf([&] {
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0;
        gumbo_destroy_output(&options,
                             gumbo_parse_with_options(&options, page.data(), page.size()));
    });

    std::size_t nodes = 0;
    const double tree = millisecondsOf([&] { nodes = THtmlTree(page).size(); });

    const TSelector item("#main .col > div.story:not(.ad)");
    std::size_t items = 0;
    const double treeAndMatch = millisecondsOf([&] {
        const THtmlTree t(page);
        items = item.select(t, t.document()).size();
    });

    TSelectorSettings settings;
    settings.Item = "div.story";
    settings.Headline = "h2";
    settings.Summary = "p.summary";
    settings.Date = ".date";
    settings.Image = "img";
    std::size_t stories = 0;
    const double capture = millisecondsOf(
        [&] { stories = captureBySelectors(page, "http://daily.test/", settings).Stories.size(); });

    // What the dialog's preview does after a keystroke: the page's tree is
    // built once, when the page is fetched, and only matched again.
    const THtmlTree built(page);
    const double rematch = millisecondsOf([&] {
        stories = captureBySelectors(built, "http://daily.test/", settings).Stories.size();
    });

    std::string proposed;
    const double suggest =
        millisecondsOf([&] { proposed = suggestStories(page).at(0).Settings.Item; });

    std::printf("page: %.2f MB, %zu nodes, %zu items; the peer found %zu links\n",
                static_cast<double>(page.size()) / 1e6, nodes, items, peerLinks);
    std::printf("peer: HTML page parser, load + Parse   %7.1f ms\n", peer);
    std::printf("gumbo alone (parse and free)          %7.1f ms  (%.2fx)\n", gumbo, gumbo / peer);
    std::printf("HTML5 tree                            %7.1f ms  (%.2fx the peer's time)\n", tree,
                tree / peer);
    std::printf("tree + item selector                  %7.1f ms  (%.2fx)  goal: under 50 ms\n",
                treeAndMatch, treeAndMatch / peer);
    std::printf(
        "whole capture (%zu stories, 5 fields) %7.1f ms  (%.2fx; stories past %zu left out)\n",
        stories, capture, capture / peer, maxStories);
    std::printf("preview keystroke (capture over tree)  %7.1f ms  (%.2fx)  goal: under 100 ms\n",
                rematch, rematch / peer);
    std::printf("proposal (%s)                  %7.1f ms  (%.2fx)\n", proposed.c_str(), suggest,
                suggest / peer);
    return treeAndMatch < 50 ? 0 : 1;
}
