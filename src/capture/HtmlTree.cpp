#include "capture/HtmlTree.h"

#include <gumbo.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string elementName(const GumboElement& e) {
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(e.tag);
    GumboStringPiece piece = e.original_tag;
    if (piece.length == 0)
        return {};
    gumbo_tag_from_original_text(&piece);
    return lowered(std::string_view(piece.data, piece.length));
}

// Text that is not shown: it stays out of the text of an element.
bool hiddenText(std::string_view parentName) {
    return parentName == "script" || parentName == "style" || parentName == "noscript" ||
           parentName == "template";
}

bool rawText(std::string_view s) {
    return s == "style" || s == "script" || s == "xmp" || s == "iframe" || s == "noembed" ||
           s == "noframes" || s == "plaintext" || s == "noscript";
}

bool isVoid(std::string_view s) {
    static constexpr std::string_view voids[] = {
        "area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr",
        "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr"};
    return std::find(std::begin(voids), std::end(voids), s) != std::end(voids);
}

bool alphaAscii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The page with an end tag put before each start tag that would nest an
// element deeper than THtmlTree::maxDepth, which then comes as the sibling of
// the innermost open element, as in browsers; nullopt when none is needed. Depth is followed
// roughly, as a stack of open names: an end tag closes up to the nearest open element of its name,
// and the start tags that close an open element of the same name (li, p, a, td...) do so. Comments
// and raw text are skipped. The estimate errs on the deep side, which only matters on pages no
// person wrote.
std::optional<std::string> limitNesting(std::string_view page) {
    std::string out;
    std::size_t copied = 0;
    std::vector<std::string> open;
    auto popTo = [&](const std::string& name) {
        for (std::size_t k = open.size(); k-- > 0;)
            if (open[k] == name) {
                open.resize(k);
                return;
            }
    };
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] != '<')
            continue;
        if (page.substr(i, 4) == "<!--") {
            const std::size_t close = page.find("-->", i + 4);
            if (close == std::string_view::npos)
                break;
            i = close + 2;
            continue;
        }
        const std::size_t tagStart = i;
        const bool endTag = i + 1 < page.size() && page[i + 1] == '/';
        std::size_t k = i + 1 + (endTag ? 1 : 0);
        if (k >= page.size() || !alphaAscii(page[k]))
            continue;
        std::string name;
        while (k < page.size() && !isSpace(page[k]) && page[k] != '/' && page[k] != '>')
            name += lowerAscii(page[k++]);
        char quote = 0;
        while (k < page.size() && (quote || page[k] != '>')) {
            if (quote && page[k] == quote)
                quote = 0;
            else if (!quote && (page[k] == '"' || page[k] == '\''))
                quote = page[k];
            ++k;
        }
        if (k >= page.size())
            break;
        const std::size_t tagEnd = k;
        i = tagEnd;
        if (endTag) {
            popTo(name);
            continue;
        }
        if (isVoid(name) || page[tagEnd - 1] == '/')
            continue;
        if (oneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                         "noframes", "noscript"})) {
            // Raw text: its end tag is the next "</name", in any case.
            for (std::size_t j = tagEnd + 1; j + 2 + name.size() <= page.size(); ++j)
                if (page[j] == '<' && page[j + 1] == '/' &&
                    lowered(page.substr(j + 2, name.size())) == name) {
                    i = j - 1;
                    break;
                }
            continue;
        }
        if (oneOf(name, {"p",  "li",       "dt",    "dd",    "option", "optgroup", "tr",
                         "td", "th",       "thead", "tbody", "tfoot",  "rb",       "rt",
                         "rp", "colgroup", "a",     "nobr",  "button", "form"}))
            popTo(name);
        if (open.size() >= THtmlTree::maxDepth) {
            // Closing the innermost element makes this one its sibling.
            out.append(page.substr(copied, tagStart - copied));
            out += "</" + open.back() + ">";
            open.pop_back();
            copied = tagStart;
        }
        open.push_back(std::move(name));
    }
    if (copied == 0)
        return std::nullopt;
    out.append(page.substr(copied));
    return out;
}

} // namespace

// Copies gumbo's tree into the flat array, depth first with its own stack,
// so no page is too deep for it.
struct THtmlTreeBuilder {
    // Known elements are interned once per tree, by gumbo's number for them.
    std::vector<std::uint32_t> known = std::vector<std::uint32_t>(GUMBO_TAG_LAST, THtmlTree::npos);

    std::uint32_t nameOf(THtmlTree& tree, const GumboElement& e) {
        if (e.tag == GUMBO_TAG_UNKNOWN || e.tag >= GUMBO_TAG_LAST)
            return tree.intern(elementName(e));
        std::uint32_t& id = known[e.tag];
        if (id == THtmlTree::npos)
            id = tree.intern(gumbo_normalized_tagname(e.tag));
        return id;
    }

    void build(THtmlTree& tree, const GumboNode* document) {
        struct Frame {
            const GumboNode* node;
            unsigned next; // next child of `node` to visit
            THtmlNodeId id;
            THtmlNodeId lastChild;
        };
        tree.nodes_.emplace_back();
        std::vector<Frame> stack{{document, 0, 0, THtmlTree::npos}};
        while (!stack.empty()) {
            Frame& top = stack.back();
            const GumboVector& children = top.node->type == GUMBO_NODE_DOCUMENT
                                              ? top.node->v.document.children
                                              : top.node->v.element.children;
            // The contents of a template belong to another document.
            const bool done = top.node->type == GUMBO_NODE_TEMPLATE || top.next >= children.length;
            if (done) {
                tree.nodes_[top.id].end = static_cast<THtmlNodeId>(tree.nodes_.size());
                stack.pop_back();
                continue;
            }
            const auto* child = static_cast<const GumboNode*>(children.data[top.next++]);
            THtmlTree::Node node;
            node.parent = top.id;
            switch (child->type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                node.kind = THtmlTree::Kind::Element;
                node.name = nameOf(tree, child->v.element);
                const GumboVector& attrs = child->v.element.attributes;
                node.attributes = static_cast<std::uint32_t>(tree.attributes_.size());
                node.attributeCount = attrs.length;
                for (unsigned i = 0; i < attrs.length; ++i) {
                    const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
                    tree.attributes_.push_back({tree.lowerName(a->name), a->value});
                }
                break;
            }
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE:
                node.kind = THtmlTree::Kind::Text;
                node.text = child->v.text.text;
                break;
            default:
                continue; // comments
            }
            const auto id = static_cast<THtmlNodeId>(tree.nodes_.size());
            if (top.lastChild == THtmlTree::npos)
                tree.nodes_[top.id].firstChild = id;
            else
                tree.nodes_[top.lastChild].next = id;
            top.lastChild = id;
            const bool element = node.kind == THtmlTree::Kind::Element;
            tree.nodes_.push_back(node);
            if (element)
                stack.push_back({child, 0, id, THtmlTree::npos});
            else
                tree.nodes_[id].end = id + 1;
        }
    }
};

// Gumbo's memory: handed out from large blocks and freed with the tree in
// one go. Gumbo allocates for every token and node, and malloc and free took
// a third of its time. What gumbo frees is kept by size, for its next request
// of that size: most of its requests are short-lived token buffers, and
// reusing them keeps the memory touched (and its page faults) small.
struct THtmlTree::Arena {
    static constexpr std::size_t blockBytes = 1u << 20;
    static constexpr std::size_t header = 16;       // the size of each piece, before it
    static constexpr std::size_t reusedUpTo = 1024; // larger pieces are not reused
    std::vector<std::unique_ptr<char[]>> blocks;
    char* next = nullptr;
    std::size_t left = 0;
    std::vector<void*> freed[reusedUpTo / 16 + 1]; // by size in 16-byte steps

    static void* allocate(void* self, std::size_t size) {
        auto& arena = *static_cast<Arena*>(self);
        size = (size + 15) & ~std::size_t(15);
        if (size <= reusedUpTo && !arena.freed[size / 16].empty()) {
            void* out = arena.freed[size / 16].back();
            arena.freed[size / 16].pop_back();
            return out;
        }
        if (size + header > arena.left) {
            const std::size_t block = std::max(size + header, blockBytes);
            arena.blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
            arena.next = arena.blocks.back().get();
            arena.left = block;
        }
        char* out = arena.next + header;
        *reinterpret_cast<std::size_t*>(arena.next) = size;
        arena.next += size + header;
        arena.left -= size + header;
        return out;
    }
    static void release(void* self, void* piece) {
        if (!piece)
            return;
        auto& arena = *static_cast<Arena*>(self);
        const std::size_t size =
            *reinterpret_cast<std::size_t*>(static_cast<char*>(piece) - header);
        if (size <= reusedUpTo)
            arena.freed[size / 16].push_back(piece);
    }
};

THtmlTree::THtmlTree(std::string_view page) : arena_(std::make_unique<Arena>()) {
    intern(""); // the name of the document and of text nodes
    page = page.substr(0, std::min(page.size(), maxPageBytes));
    const std::optional<std::string> limited = limitNesting(page);
    if (limited)
        page = *limited;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Arena::allocate;
    options.deallocator = &Arena::release;
    options.userdata = arena_.get();
    options.max_errors = 0; // the messages are not shown; collecting them costs time
    // Freed with the arena: gumbo_destroy_output would only walk the tree.
    const GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    quirks_ = output->document->v.document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS;
    THtmlTreeBuilder().build(*this, output->document);
    countSiblings();
}

THtmlTree::~THtmlTree() = default;
THtmlTree::THtmlTree(THtmlTree&&) noexcept = default;
THtmlTree& THtmlTree::operator=(THtmlTree&&) noexcept = default;

std::string_view THtmlTree::lowerName(const char* name) {
    const std::string_view text(name);
    if (std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return text;
    char* copy = static_cast<char*>(Arena::allocate(arena_.get(), text.size()));
    std::transform(text.begin(), text.end(), copy, lowerAscii);
    return {copy, text.size()};
}

std::uint32_t THtmlTree::intern(std::string_view lowerName) {
    auto [it, added] =
        nameIds_.try_emplace(std::string(lowerName), static_cast<std::uint32_t>(names_.size()));
    if (added)
        names_.emplace_back(lowerName);
    return it->second;
}

std::uint32_t THtmlTree::findName(std::string_view lowerName) const {
    auto it = nameIds_.find(std::string(lowerName));
    return it == nameIds_.end() ? npos : it->second;
}

void THtmlTree::countSiblings() {
    std::vector<std::uint32_t> ofType(names_.size(), 0);
    for (THtmlNodeId p = 0; p < nodes_.size(); ++p) {
        if (nodes_[p].kind == Kind::Text)
            continue;
        THtmlNodeId previous = npos;
        std::uint32_t index = 0;
        for (THtmlNodeId c = nodes_[p].firstChild; c != npos; c = nodes_[c].next) {
            Node& child = nodes_[c];
            if (child.kind != Kind::Element)
                continue;
            child.childIndex = ++index;
            child.typeIndex = ++ofType[child.name];
            child.previousElement = previous;
            if (previous != npos)
                nodes_[previous].nextElement = c;
            previous = c;
        }
        nodes_[p].elements = index;
        for (THtmlNodeId c = nodes_[p].firstChild; c != npos; c = nodes_[c].next)
            if (nodes_[c].kind == Kind::Element)
                nodes_[c].typeCount = ofType[nodes_[c].name];
        for (THtmlNodeId c = nodes_[p].firstChild; c != npos; c = nodes_[c].next)
            ofType[nodes_[c].name] = 0;
    }
}

std::optional<std::string_view> THtmlTree::attribute(THtmlNodeId n,
                                                     std::string_view lowerName) const {
    for (const Attribute& a : attributes(n))
        if (a.Name == lowerName)
            return a.Value;
    return std::nullopt;
}

namespace {

// The first `size` bytes of `text` or fewer, not splitting a UTF-8 sequence.
std::string_view utf8Prefix(std::string_view text, std::size_t size) {
    if (size >= text.size())
        return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return text.substr(0, size);
}

} // namespace

std::string THtmlTree::textOf(THtmlNodeId n, std::size_t limit) const {
    std::string out;
    bool space = false;
    for (THtmlNodeId t = n; t < nodes_[n].end && out.size() < limit; ++t) {
        const Node& node = nodes_[t];
        if (node.kind != Kind::Text || hiddenText(names_[nodes_[node.parent].name]))
            continue;
        for (char c : node.text) {
            if (isSpace(c)) {
                space = true;
                continue;
            }
            if (space && !out.empty())
                out += ' ';
            space = false;
            out += c;
        }
    }
    if (out.size() > limit)
        out.resize(utf8Prefix(out, limit).size());
    return out;
}

void appendHtmlEscaped(std::string& out, std::string_view text, bool attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0')
            out += "&nbsp;", ++i;
        else if (attribute && c == '"')
            out += "&quot;";
        else if (!attribute && c == '<')
            out += "&lt;";
        else if (!attribute && c == '>')
            out += "&gt;";
        else
            out += c;
    }
}

std::string THtmlTree::innerHtml(THtmlNodeId root,
                                 const std::function<std::string(std::string_view)>& rewriteUrl,
                                 std::size_t limit) const {
    std::string out;
    auto close = [&](THtmlNodeId e) {
        out += "</";
        out += names_[nodes_[e].name];
        out += '>';
    };
    // Document order is index order, so an element is closed when the walk
    // passes its end: a stack of open elements is all the state needed.
    std::vector<THtmlNodeId> open;
    for (THtmlNodeId n = root + 1; n < nodes_[root].end && out.size() < limit; ++n) {
        while (!open.empty() && nodes_[open.back()].end <= n) {
            close(open.back());
            open.pop_back();
        }
        const Node& node = nodes_[n];
        if (node.kind == Kind::Text) {
            const std::string_view text = utf8Prefix(node.text, limit - out.size());
            if (rawText(names_[nodes_[node.parent].name]))
                out += text;
            else
                appendHtmlEscaped(out, text, false);
            continue;
        }
        const std::string& tag = names_[node.name];
        out += '<';
        out += tag;
        for (const Attribute& a : attributes(n)) {
            out += ' ';
            out += a.Name;
            out += "=\"";
            const bool url = rewriteUrl && (a.Name == "href" || a.Name == "src");
            if (url)
                appendHtmlEscaped(out, rewriteUrl(a.Value), true);
            else
                appendHtmlEscaped(out, a.Value, true);
            out += '"';
        }
        out += '>';
        if (!isVoid(tag))
            open.push_back(n);
    }
    for (auto e = open.rbegin(); e != open.rend(); ++e)
        close(*e);
    return out;
}
