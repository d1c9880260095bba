#include "capture/StorySuggest.h"

#include "capture/HtmlTree.h"
#include "capture/Selectors.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

namespace {

// Text beyond this much in one item adds nothing to its group's score: a
// wrapper around all the stories must not outweigh the stories.
constexpr std::size_t textCap = 300;
// What one link with text weighs against characters of text, and how many
// of an item's links count.
constexpr std::size_t linkWeight = 10;
constexpr std::size_t linksCounted = 3;
// Groups, best first, checked for wrapping one another: past these the
// ranking no longer matters to the user.
constexpr std::size_t wrapperChecks = 20;
// Parents named into an item selector to tell its items from others.
constexpr int parentLevels = 3;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::vector<std::string> classTokens(const THtmlTree& tree, THtmlNodeId n) {
    std::vector<std::string> out;
    const auto cls = tree.attribute(n, "class");
    if (!cls)
        return out;
    std::size_t i = 0;
    while (i < cls->size()) {
        while (i < cls->size() && isSpace((*cls)[i]))
            ++i;
        std::size_t j = i;
        while (j < cls->size() && !isSpace((*cls)[j]))
            ++j;
        if (j > i)
            out.emplace_back(cls->substr(i, j - i));
        i = j;
    }
    return out;
}

// Classes with digits ("post-1234") usually tell one item from another.
bool sharedLooking(const std::string& token) {
    return std::none_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `s` as a CSS identifier.
std::string cssIdent(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const bool digit = c >= '0' && c <= '9';
        if ((digit && (i == 0 || (i == 1 && s[0] == '-'))) || c < 0x20 || c == 0x7F) {
            out += '\\';
            if (c >= 0x10)
                out += hex[c >> 4];
            out += hex[c & 15];
            out += ' ';
        } else if (c >= 0x80 || digit || c == '-' || c == '_' || (c >= 'a' && c <= 'z') ||
                   (c >= 'A' && c <= 'Z')) {
            out += static_cast<char>(c);
        } else {
            out += '\\';
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct Group {
    std::vector<THtmlNodeId> members;
    std::string key; // the shared class ("" when none)
    std::size_t score = 0;
    std::size_t withLinks = 0;
};

class Suggester {
public:
    explicit Suggester(std::string_view page) : tree_(page) {
        // Text and links with text below each node, as sums over document
        // order: the descendants of n are n+1 .. end(n)-1.
        text_.assign(tree_.size() + 1, 0);
        links_.assign(tree_.size() + 1, 0);
        for (THtmlNodeId n = 0; n < tree_.size(); ++n) {
            std::size_t t = 0;
            for (char c : tree_.text(n))
                t += isSpace(c) ? 0 : 1;
            text_[n + 1] = text_[n] + t;
        }
        for (THtmlNodeId n = 0; n < tree_.size(); ++n) {
            const bool link = tree_.isElement(n) && tree_.name(n) == "a" &&
                              tree_.attribute(n, "href") && textBelow(n) > 0;
            links_[n + 1] = links_[n] + (link ? 1 : 0);
        }
    }

    std::vector<TStorySuggestion> suggest() {
        std::vector<Group> groups = findGroups();
        const auto ranked = [](const Group& a, const Group& b) {
            return a.score != b.score ? a.score > b.score : a.members.front() < b.members.front();
        };
        std::sort(groups.begin(), groups.end(), ranked);
        demoteWrappers(groups);
        std::sort(groups.begin(), groups.end(), ranked);
        std::vector<TStorySuggestion> out;
        for (const Group& g : groups) {
            if (out.size() >= maxSuggestions)
                break;
            TStorySuggestion s;
            try {
                s.Settings.Item = itemSelector(g);
                if (std::any_of(out.begin(), out.end(),
                                [&](const auto& o) { return o.Settings.Item == s.Settings.Item; }))
                    continue;
                s.Items = TSelector(s.Settings.Item).select(tree_, tree_.document()).size();
            } catch (const TSelectorError&) {
                continue; // a name no escape makes a selector of
            }
            innerSelectors(g, s.Settings);
            out.push_back(std::move(s));
        }
        return out;
    }

private:
    std::size_t textBelow(THtmlNodeId n) const { return text_[tree_.end(n)] - text_[n]; }
    std::size_t linksIn(THtmlNodeId n) const { return links_[tree_.end(n)] - links_[n]; }

    // Groups of siblings by name and first shared class; groups under
    // parents of the same name and class are one (stories laid out in
    // columns are one list).
    std::vector<Group> findGroups() const {
        using Key = std::tuple<std::uint32_t, std::string, std::uint32_t, std::string>;
        std::map<Key, Group> byKey;
        for (THtmlNodeId p = 0; p < tree_.size(); ++p) {
            if (tree_.kind(p) == THtmlTree::Kind::Text || tree_.elementCount(p) < 2)
                continue;
            const std::string parentClass = firstSharedClass(p);
            for (THtmlNodeId c = tree_.firstChild(p); c != THtmlTree::npos;
                 c = tree_.nextSibling(c)) {
                if (!tree_.isElement(c))
                    continue;
                std::string key = firstSharedClass(c);
                Group& g = byKey[{tree_.nameId(c), key, tree_.nameId(p), parentClass}];
                g.key = std::move(key);
                g.members.push_back(c);
            }
        }
        std::vector<Group> groups;
        for (auto& [k, g] : byKey) {
            for (THtmlNodeId m : g.members) {
                const std::size_t links = linksIn(m);
                if (links == 0)
                    continue;
                ++g.withLinks;
                g.score +=
                    std::min(textBelow(m), textCap) + linkWeight * std::min(links, linksCounted);
            }
            if (g.withLinks >= 2) {
                std::sort(g.members.begin(), g.members.end());
                groups.push_back(std::move(g));
            }
        }
        return groups;
    }

    // Whether most members of `inner` lie inside members of `outer`.
    bool mostlyInside(const Group& inner, const Group& outer) const {
        std::size_t inside = 0;
        for (THtmlNodeId m : inner.members) {
            auto it = std::upper_bound(outer.members.begin(), outer.members.end(), m);
            if (it != outer.members.begin() && m < tree_.end(*std::prev(it)) && *std::prev(it) != m)
                ++inside;
        }
        return inside * 2 >= inner.members.size();
    }

    // A group whose members each wrap several members of another group
    // holding most of its text (columns of stories) ranks below that group.
    void demoteWrappers(std::vector<Group>& groups) const {
        const std::size_t n = std::min(groups.size(), wrapperChecks);
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b)
                if (a != b && groups[b].withLinks >= 2 * groups[a].withLinks &&
                    2 * groups[b].score >= groups[a].score && mostlyInside(groups[b], groups[a])) {
                    groups[a].score = std::min(groups[a].score, groups[b].score / 2);
                    break;
                }
    }

    std::string compound(THtmlNodeId n, const std::string& key, bool useId) const {
        std::string out = tree_.name(n);
        if (useId)
            if (const auto id = tree_.attribute(n, "id");
                id && !id->empty() && id->find_first_of(" \t\n\r\f") == std::string_view::npos)
                return out + "#" + cssIdent(*id);
        if (!key.empty())
            out += "." + cssIdent(key);
        return out;
    }

    std::string firstSharedClass(THtmlNodeId n) const {
        for (const std::string& token : classTokens(tree_, n))
            if (sharedLooking(token))
                return token;
        return {};
    }

    // The shortest selector that finds the group's members and nothing
    // else, naming parents as needed; the longest tried when none does.
    std::string itemSelector(const Group& g) const {
        std::string selector = compound(g.members.front(), g.key, false);
        THtmlNodeId parent = tree_.parent(g.members.front());
        for (int level = 0;; ++level) {
            if (TSelector(selector).select(tree_, tree_.document()) == g.members)
                return selector;
            if (level == parentLevels || parent == THtmlTree::npos || !tree_.isElement(parent))
                return selector;
            selector = compound(parent, firstSharedClass(parent), true) + " > " + selector;
            parent = tree_.parent(parent);
        }
    }

    // `selector` when at least half of the items hold a match.
    bool common(const std::vector<THtmlNodeId>& items, const std::string& selector) const {
        const TSelector s(selector);
        std::size_t holding = 0;
        for (THtmlNodeId item : items)
            if (s.first(tree_, item) != THtmlTree::npos)
                ++holding;
        return holding * 2 >= items.size();
    }

    void innerSelectors(const Group& g, TSelectorSettings& settings) const {
        std::vector<THtmlNodeId> items;
        for (THtmlNodeId m : g.members)
            if (linksIn(m) > 0)
                items.push_back(m);
        for (const char* heading : {"h1", "h2", "h3", "h4", "h5", "h6"})
            if (common(items, std::string(heading) + " a[href]")) {
                settings.Headline = heading;
                settings.Link = std::string(heading) + " a[href]";
                break;
            }
        for (const char* summary : {"[class*=summary]", "[class*=excerpt]", "[class*=teaser]",
                                    "[class*=desc]", "[class*=intro]", "[class*=lead]", "p"})
            if (common(items, summary)) {
                settings.Summary = summary;
                break;
            }
        for (const char* date : {"time", "[class*=date]", "[class*=time]"})
            if (common(items, date)) {
                settings.Date = date;
                break;
            }
        if (common(items, "img"))
            settings.Image = "img";
    }

    THtmlTree tree_;
    std::vector<std::size_t> text_;
    std::vector<std::size_t> links_;
};

} // namespace

std::vector<TStorySuggestion> suggestStories(std::string_view page) {
    return Suggester(page).suggest();
}
