#pragma once
// A web page as the tree a browser builds from it: the HTML5 tree
// construction rules (implied and misnested tags, tables, character
// references) are gumbo's; this file keeps the result as one flat, read-only
// array of nodes that selectors and the capture walk without recursion.
//
// Text is UTF-8. Element and attribute names are lower case; attribute values
// and text have their character references decoded. Comments, the doctype and
// the contents of <template> are left out. Nodes are addressed by index;
// `npos` stands for "none" (the parent of the document, a missing sibling).
// The tree owns its text (kept where gumbo decoded it, in memory the tree
// hands gumbo and frees at once); a node index, and every string_view the
// tree gives, stays valid as long as the tree lives.
// Nothing here is shared between trees, so trees may be built on any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

using THtmlNodeId = std::uint32_t;

class THtmlTree {
public:
    static constexpr THtmlNodeId npos = 0xFFFFFFFFu;
    // Bigger pages are cut here: gumbo's memory for a page is about ten
    // times its size, and no story list needs more than this.
    static constexpr std::size_t maxPageBytes = 8u << 20;
    // Elements nest no deeper: gumbo's time grows with the square of the
    // depth, and so does matching a selector. Browsers stop at a like depth
    // (Chromium at 512; pages people write reach a few dozen) and add deeper
    // elements as siblings; so do we, by closing the innermost first.
    static constexpr std::size_t maxDepth = 256;

    enum class Kind : std::uint8_t { Document, Element, Text };

    struct Attribute {
        std::string_view Name; // lower case
        std::string_view Value;
    };

    // Builds the tree of `page` (UTF-8; invalid bytes become U+FFFD as the
    // HTML5 decoder does). Never fails: every byte string is some page.
    explicit THtmlTree(std::string_view page);
    ~THtmlTree();
    THtmlTree(THtmlTree&&) noexcept;
    THtmlTree& operator=(THtmlTree&&) noexcept;

    THtmlNodeId document() const { return 0; }
    std::size_t size() const { return nodes_.size(); }
    // True when the page has no doctype or an old one; class and id
    // selectors then ignore ASCII case, as browsers do.
    bool quirks() const { return quirks_; }

    Kind kind(THtmlNodeId n) const { return nodes_[n].kind; }
    bool isElement(THtmlNodeId n) const { return nodes_[n].kind == Kind::Element; }
    // Element name (lower case); empty for text and the document.
    const std::string& name(THtmlNodeId n) const { return names_[nodes_[n].name]; }
    // A small number standing for the element name; equal names, equal ids.
    std::uint32_t nameId(THtmlNodeId n) const { return nodes_[n].name; }
    // The id of `lowerName` in this tree, or npos when no element has it.
    std::uint32_t findName(std::string_view lowerName) const;
    // Character data of a text node; empty for others.
    std::string_view text(THtmlNodeId n) const { return nodes_[n].text; }
    std::span<const Attribute> attributes(THtmlNodeId n) const {
        return {attributes_.data() + nodes_[n].attributes, nodes_[n].attributeCount};
    }
    // The value of attribute `lowerName`; nullopt when it is absent.
    std::optional<std::string_view> attribute(THtmlNodeId n, std::string_view lowerName) const;

    THtmlNodeId parent(THtmlNodeId n) const { return nodes_[n].parent; }
    THtmlNodeId firstChild(THtmlNodeId n) const { return nodes_[n].firstChild; }
    THtmlNodeId nextSibling(THtmlNodeId n) const { return nodes_[n].next; }
    // Element siblings only.
    THtmlNodeId previousElement(THtmlNodeId n) const { return nodes_[n].previousElement; }
    THtmlNodeId nextElement(THtmlNodeId n) const { return nodes_[n].nextElement; }
    // The node after the last descendant of `n`, in document order: the
    // descendants of n are exactly the indices n+1 .. end(n)-1.
    THtmlNodeId end(THtmlNodeId n) const { return nodes_[n].end; }

    // Element children of `n`.
    std::uint32_t elementCount(THtmlNodeId n) const { return nodes_[n].elements; }
    // Positions and counts among the element children of the parent of the
    // element `n`, from 1.
    std::uint32_t childIndex(THtmlNodeId n) const { return nodes_[n].childIndex; }
    std::uint32_t childCount(THtmlNodeId n) const { return nodes_[nodes_[n].parent].elements; }
    std::uint32_t typeIndex(THtmlNodeId n) const { return nodes_[n].typeIndex; }
    std::uint32_t typeCount(THtmlNodeId n) const { return nodes_[n].typeCount; }
    bool hasChildren(THtmlNodeId n) const { return nodes_[n].firstChild != npos; }

    // The text of `n` and its descendants, runs of ASCII white space made
    // one space, trimmed at both ends; at most about `limit` bytes, cut
    // between characters.
    std::string textOf(THtmlNodeId n, std::size_t limit = maxPageBytes) const;
    // The markup of the children of `n`, serialised as browsers do for
    // innerHTML. `rewriteUrl`, when given, is applied to href and src values.
    // Past about `limit` bytes the rest is left out and the open elements
    // are closed.
    std::string innerHtml(THtmlNodeId n,
                          const std::function<std::string(std::string_view)>& rewriteUrl = {},
                          std::size_t limit = maxPageBytes) const;

private:
    struct Node {
        Kind kind = Kind::Document;
        std::uint32_t name = 0;
        THtmlNodeId parent = npos;
        THtmlNodeId firstChild = npos;
        THtmlNodeId next = npos;
        THtmlNodeId previousElement = npos;
        THtmlNodeId nextElement = npos;
        THtmlNodeId end = 0;
        std::uint32_t childIndex = 0;
        std::uint32_t elements = 0; // element children
        std::uint32_t typeIndex = 0;
        std::uint32_t typeCount = 0;
        std::uint32_t attributes = 0; // first in attributes_
        std::uint32_t attributeCount = 0;
        std::string_view text;
    };
    struct Arena;

    std::uint32_t intern(std::string_view lowerName);
    // `name` in lower case, copied into the arena only when it is not.
    std::string_view lowerName(const char* name);
    void countSiblings();

    std::unique_ptr<Arena> arena_;
    std::vector<Node> nodes_;
    std::vector<Attribute> attributes_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint32_t> nameIds_;
    bool quirks_ = false;

    friend struct THtmlTreeBuilder;
};

// Escapes text for HTML content ("&", "<", ">", no-break space) or, with
// `attribute`, for a double-quoted attribute value ("&", '"', no-break space).
void appendHtmlEscaped(std::string& out, std::string_view text, bool attribute);
