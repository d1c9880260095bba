#pragma once
// CSS selectors over an HTML tree, as Selectors Level 3 defines them: type
// and universal selectors, #id, .class, attribute selectors ([a], =, ~=, |=,
// ^=, $=, *=, with the "i" flag of later levels), the descendant, child, "+"
// and "~" combinators, selector lists, and the pseudo-classes :root, :empty,
// :first-child, :last-child, :only-child, :first-of-type, :last-of-type,
// :only-of-type, :nth-child(), :nth-last-child(), :nth-of-type(),
// :nth-last-of-type() and :not() (which, as browsers now allow, takes a list
// of compound selectors).
//
// Matching follows browsers on an HTML document: element and attribute names
// ignore ASCII case; the values of the attributes HTML lists as
// case-insensitive (type, rel, lang...) do too; class and id ignore case in a
// quirks-mode page. A selector holds no reference to any tree: one parse
// serves any number of pages, from any number of threads.

#include "capture/HtmlTree.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A selector that cannot be read. what() says why and where, for the user.
class TSelectorError : public std::runtime_error {
public:
    TSelectorError(const std::string& reason, std::size_t position);
    const std::string& reason() const { return reason_; }
    // Character (not byte) offset in the selector text, from 0.
    std::size_t position() const { return position_; }

private:
    std::string reason_;
    std::size_t position_;
};

struct TSelectorList;

class TSelector {
public:
    // Longer text is refused: no person types it, and it bounds the work.
    static constexpr std::size_t maxLength = 4096;
    // Compound selectors one complex selector may chain: the matcher
    // recurses once per combinator.
    static constexpr std::size_t maxCompounds = 32;
    // How deep :not() may nest inside :not().
    static constexpr std::size_t maxNesting = 4;

    // Reads `text` (UTF-8); throws TSelectorError when it is not a selector.
    explicit TSelector(std::string_view text);
    ~TSelector();
    TSelector(const TSelector&);
    TSelector& operator=(const TSelector&);
    TSelector(TSelector&&) noexcept;
    TSelector& operator=(TSelector&&) noexcept;

    // Whether element `n` of `tree` matches.
    bool matches(const THtmlTree& tree, THtmlNodeId n) const;
    // The matching elements inside `scope` (not `scope` itself), in document
    // order, each once. As querySelectorAll, the whole selector is matched
    // against the whole page: "div p" inside a <div> item finds its <p>s.
    std::vector<THtmlNodeId> select(const THtmlTree& tree, THtmlNodeId scope) const;
    // The first of select(), or THtmlTree::npos.
    THtmlNodeId first(const THtmlTree& tree, THtmlNodeId scope) const;

private:
    std::unique_ptr<TSelectorList> list_;
};
