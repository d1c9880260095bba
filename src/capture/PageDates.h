#pragma once
// Dates read from web pages. A page shows a story's date in many ways; this
// reads the usual ones and, for the rest, a format the user gives:
//
//  - ISO 8601: 2026-12-13, 2026-12-13T10:30, 2026-12-13 10:30:15.5+01:00
//  - RFC 822 / RFC 1123: Sun, 13 Dec 2026 10:30:00 GMT (two-digit years too)
//  - written forms: 13 December 2026, 13th of December, 2026, December 13,
//    2026, Dec 13, 2026 10:30, Sunday 13 Dec 2026 at 10:30 pm, 13.12.2026
//
// with an optional time (H:MM, H:MM:SS, am/pm) and zone (Z, UTC, GMT, the
// US zones of RFC 822, +02:00, +0200, UTC+2). The date may stand among other
// words ("Posted on 13 December 2026 by Ann"): the first one found counts.
// Month and day names are English. A text without zone is read in the
// zone the rules give, else as UTC.

#include "capture/HtmlTree.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

struct TDateRules {
    // strptime-like fields, tried before the usual forms: %Y %y %m %d %e %H
    // %I %M %S %p %b %B %h (month names), %a %A (day names, skipped), %z
    // (+02:00, +0200, Z), %Z (a zone name), %% ("%"); a space stands for any
    // run of white space; other characters stand for themselves.
    std::string Format;
    // The zone of times that carry none: an offset or a zone name above.
    std::string Zone;

    bool operator==(const TDateRules&) const = default;
};

using TPageDate = std::chrono::sys_seconds;

// Longer texts are read up to here: a date sits near the start of the
// element that holds it, and the search tries every word.
constexpr std::size_t maxDateText = 512;

// An empty text when the rules are usable; else a message for the user.
std::string checkDateRules(const TDateRules& rules);

// Minutes east of UTC for a zone name or offset; nullopt when unknown.
// An empty text is UTC.
std::optional<int> zoneOffset(std::string_view zone);

// The first date in `text` (UTF-8), as UTC; nullopt when it holds none.
std::optional<TPageDate> readPageDate(std::string_view text, const TDateRules& rules = {});

// The date of an element: its datetime attribute when it has one, else its
// text.
std::optional<TPageDate> readElementDate(const THtmlTree& tree, THtmlNodeId element,
                                         const TDateRules& rules = {});
