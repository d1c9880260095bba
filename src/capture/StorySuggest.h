#pragma once
// Proposes selectors for the stories of a page. Stories are the group of
// sibling elements with the same name and class that repeats on the page and
// whose members each hold a link with text; groups are ranked by how many
// such links and how much text their members hold. Inside the items, the
// headline, link, summary, date and image selectors are proposed when most
// items share the element (a heading, <time>, <p>, <img>). The user takes a
// proposal, changes it or types their own.

#include "capture/SelectorCapture.h"

#include <string_view>
#include <vector>

struct TStorySuggestion {
    TSelectorSettings Settings; // the selectors; every other setting at its default
    std::size_t Items = 0;      // elements the item selector finds
};

// Proposals beyond this many are not worth a user's look.
constexpr std::size_t maxSuggestions = 5;

// The proposals for `page` (UTF-8), best first; none when no group of at
// least two items with links is found.
std::vector<TStorySuggestion> suggestStories(std::string_view page);
