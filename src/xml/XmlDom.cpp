/*
 * Implements a reference-counted XML node tree whose nodes come from a pool, share a counted
 * TXmlOwnerLink with their document, and keep text packed as UTF-8. A parent owns its first child
 * and each node owns its next sibling through counted pointers, while the parent, previous-sibling
 * and last-child links are raw. share() turns a raw link back into a counted one only while the
 * node is held. TXmlTreeBuilder takes the parser's events and links nodes directly, recording
 * layout whitespace and written size in the owner link. TXmlObjModel clears its document, runs a
 * parse through the builder, and sets the writing options from what the parse saw.
 */
#include "xml/XmlDom.h"

#include "xml/XmlChars.h"
#include "xml/XmlMessages.h"
#include "xml/XmlNodePool.h"
#include "xml/XmlParser.h"
#include "xml/XmlSource.h"
#include "xml/XmlTreeBuilder.h"
#include "xml/XmlWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace {

// nodeName and nodeValue return this by reference for kinds without one, so it must outlive every
// node.
const std::u16string kEmpty;

// A name the document accepts: an XML name whose surrogates come in pairs
// (a lone one could not be written out).
bool isGoodName(const std::u16string& s) {
    // Example: u"a\xD800" fails, while u"a\xD800\xDC00" passes when isXmlName accepts it. A low
    // surrogate first, or a high one at the end, also fails.
    if (!isXmlName(s))
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return false;
    }
    return true;
}

char16_t foldAscii(char16_t c) {
    // Only a–z are raised to upper case (by subtracting 32), so case-insensitive matching covers
    // ASCII letters alone.
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool sameName(const char16_t* a, std::size_t na, const char16_t* b, std::size_t nb, bool fold) {
    if (na != nb)
        return false;
    for (std::size_t i = 0; i < na; ++i)
        if (a[i] != b[i] && (!fold || foldAscii(a[i]) != foldAscii(b[i])))
            return false;
    return true;
}

bool nameMatch(const std::u16string& a, const std::u16string& b, bool fold) {
    return sameName(a.data(), a.size(), b.data(), b.size(), fold);
}

// Visits root and its descendants in document order without recursion.
template <typename F> void preorder(const TXmlNode* root, F visit) {
    // Goes down to a first child when there is one. Otherwise it climbs until it reaches a node
    // with a next sibling, or reaches root, which ends the walk so root's own siblings are never
    // visited.
    const TXmlNode* n = root;
    for (;;) {
        visit(n);
        if (TXmlNodeLinks::first(*n)) {
            n = TXmlNodeLinks::first(*n);
            continue;
        }
        while (n != root && !TXmlNodeLinks::next(*n))
            n = TXmlNodeLinks::parent(*n);
        if (n == root)
            return;
        n = TXmlNodeLinks::next(*n);
    }
}

// A new node, held by the reference returned.
template <typename T, typename... Args> TXmlRef<T> makeNode(Args&&... args) {
    // The node is allocated by TXmlNode::operator new, from the pool.
    return TXmlRef<T>(new T(std::forward<Args>(args)...));
}

// A reference to a node that others hold; a node nobody holds (one being
// destroyed) is not handed out.
TXmlNodePtr share(const TXmlNode* n) {
    // A node whose last holder is gone has no count left, so null is returned rather than a new
    // reference to it.
    return n && TXmlNodeLinks::held(*n) ? TXmlNodePtr(const_cast<TXmlNode*>(n)) : nullptr;
}

// The "prefix:*" form of a tag name query; empty when name has another form.
std::u16string wildcardPrefix(const std::u16string& name) {
    // Example: u"dc:*" gives u"dc:". u":*" is shorter than three units and gives an empty text, as
    // any name without the ":*" ending does.
    if (name.size() >= 3 && name.compare(name.size() - 2, 2, u":*") == 0)
        return name.substr(0, name.size() - 1);
    return {};
}

bool hasPrefix(const std::u16string& name, const std::u16string& prefix, bool fold) {
    // Compares only the first prefix.size() units of name, so u"dc:title" starts with u"dc:".
    return name.size() >= prefix.size() &&
           sameName(name.data(), prefix.size(), prefix.data(), prefix.size(), fold);
}

} // namespace

// ---------------------------------------------------------------------------
// The link from nodes to their document

// Shared by the document and every node made for it; counted, not atomic.
// It outlives the document while nodes of it are held, and keeps the names
// of its elements and attributes.
struct TXmlOwnerLink {
    TXmlDocument* doc; // null once the document is destroyed
    // Each node retains the link in its constructor and releases it in its destructor, the
    // document included; the link is deleted when this reaches 0.
    std::size_t refs = 0;
    // Elements and attributes point into this set. Its entries keep their addresses across
    // inserts, so it may be cleared only when no such node is left.
    std::unordered_set<std::u16string> names;
    // The 16-bit values handed out by nodeValue() of packed nodes.
    std::unordered_map<const TXmlNode*, std::u16string> widened;
    // What the nodes of the last load take when written (TXmlNodeLinks).
    std::size_t loadedSize = 0;

    // The names met last, by a hash of their length and ends: a document
    // mostly repeats a few names.
    const std::u16string* recent[64] = {};

    explicit TXmlOwnerLink(TXmlDocument* d) : doc(d) {}
    // Tries the recent slot first. On a miss it inserts into names, where a duplicate returns the
    // entry already there, and remembers the result in the slot.
    const std::u16string* intern(const std::u16string& name) {
        std::size_t n = name.size();
        // Example: u"item" has n 4, first unit 'i' (105) and last unit 'm' (109), so 28 + 315 +
        // 109 = 452, and 452 & 63 = 4. An empty name uses slot 0.
        std::size_t slot = n ? (n * 7 + name[0] * 3 + name[n - 1]) & 63 : 0;
        const std::u16string* r = recent[slot];
        // Different names can share a slot, so the text is compared; a collision only replaces the
        // slot's entry.
        if (r && *r == name)
            return r;
        r = &*names.insert(name).first;
        recent[slot] = r;
        return r;
    }
    // Layouts go too, so layout numbers held by nodes would find nothing. Here it is called only
    // from clear, once no other node is held.
    void clearNames() {
        names.clear();
        std::fill(std::begin(recent), std::end(recent), nullptr);
        layouts.clear();
        lastLayout = 0;
    }

    // The whitespace runs a load found between markup, each held once: a
    // document uses a few (a line break and an indent per depth). A node
    // refers to one by its number, 1 and up.
    std::vector<std::u16string> layouts;
    std::uint8_t lastLayout = 0;
    // Checks the last run handed out, then every stored run in order. When the table already holds
    // kMaxLayouts runs, a new run gets 0, meaning no layout.
    std::uint8_t internLayout(std::u16string_view text) {
        // lastLayout is 0 until a run is stored, which skips this quick check.
        if (lastLayout && layouts[lastLayout - 1] == text)
            return lastLayout;
        for (std::size_t i = 0; i < layouts.size(); ++i)
            if (layouts[i] == text)
                return lastLayout = static_cast<std::uint8_t>(i + 1);
        if (layouts.size() >= TXmlNodeLinks::kMaxLayouts)
            return 0;
        layouts.emplace_back(text);
        return lastLayout = static_cast<std::uint8_t>(layouts.size());
    }
};

std::uint8_t TXmlNodeLinks::internLayout(TXmlOwnerLink* owner, std::u16string_view text) {
    return owner->internLayout(text);
}

const std::u16string* TXmlNodeLinks::layoutText(const TXmlNode& n, std::uint8_t index) {
    const std::vector<std::u16string>& all = n.owner_->layouts;
    // Index 0, or one past the table (for instance after clearNames emptied it), gives null.
    return index && index <= all.size() ? &all[index - 1] : nullptr;
}

namespace {

TXmlOwnerLink* retain(TXmlOwnerLink* link) {
    if (link)
        ++link->refs;
    return link;
}

// The count is a plain integer, so nodes of one document must not be made or dropped on two
// threads at once.
void release(TXmlOwnerLink* link) {
    if (link && --link->refs == 0)
        delete link;
}

} // namespace

// ---------------------------------------------------------------------------
// Packed text

TXmlPackedText::TXmlPackedText(const TXmlPackedText& other)
    : size_(other.size_), ascii_(other.ascii_) {
    // An empty text allocates nothing.
    if (size_) {
        bytes_ = static_cast<char*>(xmlpool::allocate(size_));
        std::memcpy(bytes_, other.bytes_, size_);
    }
}

// Freed with the size it was allocated with, which xmlpool::deallocate takes.
TXmlPackedText::~TXmlPackedText() {
    if (bytes_)
        xmlpool::deallocate(bytes_, size_);
}

#if defined(__SSE2__)
namespace {

// For eight units of one or two UTF-8 bytes each: which bytes of the eight
// 16-bit lanes (lead byte low, trail byte high) make the UTF-8 bytes, by
// which units are ASCII (bit k for unit k), and how many there are.
struct TwoByteShuffles {
    alignas(16) unsigned char control[256][16];
    unsigned char length[256];
};

constexpr TwoByteShuffles makeTwoByteShuffles() {
    TwoByteShuffles t{};
    // Example: m 0xFF (all ASCII) gives control 0, 2, 4, …, 14 and length 8. m 0 gives 0 to 15 and
    // length 16. Slots past the length hold 0x80, and pshufb writes zero for those.
    for (int m = 0; m < 256; ++m) {
        int n = 0;
        for (int k = 0; k < 8; ++k) {
            // The low byte of lane k, the lead byte, is always taken; the high byte, the trail
            // byte, only when unit k is not ASCII.
            t.control[m][n++] = static_cast<unsigned char>(2 * k);
            if (!((m >> k) & 1))
                t.control[m][n++] = static_cast<unsigned char>(2 * k + 1);
        }
        t.length[m] = static_cast<unsigned char>(n);
        for (; n < 16; ++n)
            t.control[m][n] = 0x80;
    }
    return t;
}

constexpr TwoByteShuffles kTwoByteShuffles = makeTwoByteShuffles();

// Encodes eight units below U+0800 (x) at o, storing sixteen bytes; the
// number of bytes they take. Mixed text, a letter of two bytes beside ASCII
// ones, would cost a mispredicted branch at every other letter unit by unit.
__attribute__((target("ssse3"))) std::size_t oneOrTwoByteBlock(__m128i x, char* o) {
    const __m128i ascii = _mm_cmplt_epi16(x, _mm_set1_epi16(0x80));
    // Example: U+00E9 gives a lead of 0xE9 >> 6 = 3, OR 0xC0 = 0xC3. The trail is (0xE9 & 0x3F) =
    // 0x29, OR 0x80 = 0xA9, moved to the high byte, so the lane's bytes in memory read C3 A9.
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(x, 6), _mm_set1_epi16(0xC0));
    const __m128i trail = _mm_slli_epi16(
        _mm_or_si128(_mm_and_si128(x, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80)), 8);
    const __m128i lanes =
        _mm_or_si128(_mm_and_si128(ascii, x), _mm_andnot_si128(ascii, _mm_or_si128(lead, trail)));
    // _mm_packs_epi16 narrows each all-ones or all-zero lane to one byte, so the low eight mask
    // bits mark the ASCII units.
    const unsigned m =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii, ascii))) & 0xFF;
    const __m128i control =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kTwoByteShuffles.control[m]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(lanes, control));
    return kTwoByteShuffles.length[m];
}

} // namespace
#endif

void TXmlPackedText::assign(std::u16string_view text) {
    const char16_t* p = text.data();
    const std::size_t units = text.size();
    // Past UINT32_MAX / 3 units the worst case could exceed the uint32_t that size_ holds, so such
    // text is refused as an allocation failure.
    if (units > UINT32_MAX / 3)
        throw std::bad_alloc();
    // Encoded into a buffer of the worst case first (three bytes a unit),
    // then copied into a block of the exact size.
    thread_local std::unique_ptr<char[]> scratch;
    thread_local std::size_t scratchSize = 0;
    char* o;
    // The thread's buffer is grown to at least 4096 bytes and kept for later calls. A worst case
    // above 1 << 20 bytes gets a buffer of its own, freed on return. Example: 5000 units need
    // 15000 bytes, so scratch grows to 15000; 400000 units need 1200000 bytes and use once.
    const bool big = units * 3 > scratchSize;
    std::unique_ptr<char[]> once;
    if (!big)
        o = scratch.get();
    else if (units * 3 <= 1 << 20) {
        scratchSize = std::max<std::size_t>(units * 3, 4096);
        scratch.reset(new char[scratchSize]);
        o = scratch.get();
    } else {
        once.reset(new char[units * 3]);
        o = once.get();
    }
    char* const start = o;
    bool ascii = true;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Tested once per process; without SSSE3, blocks with two-byte units go unit by unit.
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    // A unit is ASCII when none of its bits above 0x7F are set. 0xF800 likewise picks out units at
    // or above U+0800, the ones needing three bytes or a surrogate.
    const __m128i highs = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i beyondTwoBytes = _mm_set1_epi16(static_cast<short>(0xF800));
#endif
    while (i < units) {
        // Eight units at a time: all ASCII, or all of one or two bytes; a
        // block with more goes unit by unit.
        std::size_t blockEnd = units;
#if defined(__SSE2__)
        if (units - i >= 8) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            unsigned ascii8 = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_cmpeq_epi16(_mm_and_si128(x, highs), _mm_setzero_si128())));
            if (ascii8 == 0xFFFF) {
                // packus narrows the eight units to bytes, and storel writes only those eight
                // bytes.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(x, x));
                o += 8;
                i += 8;
                continue;
            }
            ascii = false;
            if (shuffles && _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(x, beyondTwoBytes),
                                                               _mm_setzero_si128())) == 0xFFFF) {
                // The sixteen-byte store stays inside the buffer: with at least eight units left,
                // at most three bytes a unit written so far leaves at least 24 bytes free.
                o += oneOrTwoByteBlock(x, o);
                i += 8;
                continue;
            }
            // A block with a three-byte unit or a surrogate goes through the scalar loop, and the
            // vector test resumes after it. A pair may take one low surrogate past blockEnd. With
            // fewer than eight units left, blockEnd stays at units.
            blockEnd = i + 8;
        }
#endif
        while (i < blockEnd) {
            char32_t c = p[i++];
            if (c < 0x80) {
                *o++ = char(c);
                continue;
            }
            ascii = false;
            if (c < 0x800) {
                *o++ = char(0xC0 | (c >> 6));
                *o++ = char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c <= 0xDBFF && i < units && p[i] >= 0xDC00 &&
                       p[i] <= 0xDFFF) {
                // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written F0 9F
                // 98 80.
                c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[i++]) - 0xDC00);
                *o++ = char(0xF0 | (c >> 18));
                *o++ = char(0x80 | ((c >> 12) & 0x3F));
                *o++ = char(0x80 | ((c >> 6) & 0x3F));
                *o++ = char(0x80 | (c & 0x3F));
            } else {
                *o++ = char(0xE0 | (c >> 12));
                *o++ = char(0x80 | ((c >> 6) & 0x3F));
                *o++ = char(0x80 | (c & 0x3F));
            }
        }
    }
    const std::size_t n = static_cast<std::size_t>(o - start);
    char* bytes = nullptr;
    // No units or no bytes leave the text without a block.
    if (n) {
        bytes = static_cast<char*>(xmlpool::allocate(n));
        std::memcpy(bytes, start, n);
    }
    if (bytes_)
        xmlpool::deallocate(bytes_, size_);
    bytes_ = bytes;
    size_ = static_cast<std::uint32_t>(n);
    ascii_ = ascii;
}

void TXmlPackedText::append(std::u16string_view text) {
    // The whole text is widened and encoded again, so each append costs the full length.
    std::u16string whole;
    widenInto(whole);
    whole.append(text);
    assign(whole);
}

void TXmlPackedText::widenInto(std::u16string& out) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes_);
    const unsigned char* e = p + size_;
    std::size_t at = out.size();
    // As many units as bytes at most; cut to what was written.
    out.resize(at + size_);
    char16_t* o = out.data() + at;
    char16_t* const start = o;
    // One byte per unit here, so the size set above is already exact.
    if (ascii_) {
        for (std::size_t i = 0; i < size_; ++i)
            o[i] = p[i];
        return;
    }
    while (p < e) {
        unsigned char b = *p;
        // The continuation bytes are read without being checked, so bytes_ must hold what assign
        // wrote.
        if (b < 0x80) {
            *o++ = b;
            ++p;
        } else if (b < 0xE0) {
            *o++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b < 0xF0) {
            *o++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            char32_t c = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                         (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
            // Example: 0x1F600 − 0x10000 = 0xF600, giving D800 + 0x3D = D83D and DC00 + 0x200 =
            // DE00.
            c -= 0x10000;
            *o++ = char16_t(0xD800 + (c >> 10));
            *o++ = char16_t(0xDC00 + (c & 0x3FF));
            p += 4;
        }
    }
    out.resize(at + static_cast<std::size_t>(o - start));
}

// ---------------------------------------------------------------------------
// Node lists and attribute maps

TXmlNodePtr TXmlNodeList::item(long i) const {
    // A negative index, or one at or past length, gives null rather than throwing.
    if (i < 0 || i >= length())
        return nullptr;
    return nodes_[static_cast<std::size_t>(i)];
}

TXmlAttributePtr TXmlNamedNodeMap::item(long i) const {
    if (i < 0 || i >= length())
        return nullptr;
    return attrs_[static_cast<std::size_t>(i)];
}

TXmlAttributePtr TXmlNamedNodeMap::getNamedItem(const std::u16string& name) const {
    // u"*" means the first attribute, or null when there is none. Any other name is compared under
    // the document's case rule.
    if (name == u"*")
        return attrs_.empty() ? nullptr : attrs_.front();
    bool fold = owner_->ignoreCase();
    for (const auto& a : attrs_)
        if (nameMatch(*a->name_, name, fold))
            return a;
    return nullptr;
}

// ---------------------------------------------------------------------------
// TXmlNode

void* TXmlNode::operator new(std::size_t bytes) {
    return xmlpool::allocate(bytes);
}

void TXmlNode::operator delete(void* p, std::size_t bytes) noexcept {
    xmlpool::deallocate(p, bytes);
}

TXmlNode::TXmlNode(TXmlNodeType type, TXmlOwnerLink* owner, bool container)
    : type_(type), container_(container), owner_(retain(owner)) {}

TXmlNode::~TXmlNode() {
    release(owner_);
}

TXmlParentNode::~TXmlParentNode() {
    // The children are released as one list: the children of a child that
    // nobody else holds are spliced in after it first, so that a long sibling
    // chain or a deep tree never recurses and needs no extra memory.
    TXmlNodePtr list = std::move(first_);
    last_ = nullptr;
    while (list) {
        TXmlNode* n = list.get();
        // refs_ 1 means only this list holds n, so its children move into the list right after it.
        // Example: list A(B, C), D becomes A, B, C, D. A child held elsewhere keeps its own
        // children.
        if (n->firstRaw() && n->refs_ == 1) {
            n->lastSlot()->next_ = std::move(n->next_);
            n->next_ = std::move(n->firstSlot());
            n->lastSlot() = nullptr;
        }
        TXmlNodePtr next = std::move(n->next_);
        // Raw back-links are cleared, so a node still held elsewhere does not point at a freed
        // parent or sibling.
        n->parent_ = nullptr;
        n->prev_ = nullptr;
        list = std::move(next);
    }
}

const std::u16string& TXmlNode::nodeName() const {
    return kEmpty;
}
const std::u16string& TXmlNode::nodeValue() const {
    return kEmpty;
}
void TXmlNode::setNodeValue(std::u16string) {}

TXmlDocumentPtr TXmlNode::ownerDocument() const {
    // A document that nobody holds (one being destroyed, or one not made by
    // TXmlDocument::create) is not handed out.
    if (!owner_ || !owner_->doc || owner_->doc->refs_ == 0)
        return nullptr;
    return TXmlDocumentPtr(owner_->doc);
}

TXmlNodePtr TXmlNode::parentNode() const {
    return share(parent_);
}
TXmlNodePtr TXmlNode::firstChild() const {
    // first_ is the counted owning link and is returned as it is; the raw links go through share.
    return container_ ? static_cast<const TXmlParentNode*>(this)->first_ : nullptr;
}
TXmlNodePtr TXmlNode::lastChild() const {
    return share(lastRaw());
}
TXmlNodePtr TXmlNode::previousSibling() const {
    return share(prev_);
}

TXmlNodeList TXmlNode::childNodes() const {
    // A snapshot: later changes to the children leave the list as it was.
    std::vector<TXmlNodePtr> v;
    for (TXmlNode* c = firstRaw(); c; c = c->next_.get())
        v.push_back(share(c));
    return TXmlNodeList(std::move(v));
}

std::u16string TXmlNode::text() const {
    std::u16string out;
    const TXmlNode* last = nullptr;
    // Pieces with different parents are joined by one space, and pieces of one parent run
    // together. Example: <a>x<b>y</b>z</a> gives "x y z", and <a>x<![CDATA[y]]></a> gives "xy".
    preorder(this, [&out, &last](const TXmlNode* n) {
        if (n->type_ != TEXT_NODE && n->type_ != CDATA_SECTION_NODE)
            return;
        const TXmlPackedText& v = static_cast<const TXmlCharacterData*>(n)->packed();
        // An empty piece adds no space and leaves last unchanged.
        if (v.empty())
            return;
        if (!out.empty() && TXmlNodeLinks::parent(*n) != last)
            out += u' ';
        v.widenInto(out);
        last = TXmlNodeLinks::parent(*n);
    });
    return out;
}

TXmlNodeList TXmlNode::selectNodes(const std::u16string& expr) const {
    std::size_t b = 0, e = expr.size();
    while (b < e && isXmlSpace(expr[b]))
        ++b;
    while (e > b && isXmlSpace(expr[e - 1]))
        --e;
    std::u16string name = expr.substr(b, e - b);
    TXmlNodeList list;
    // One step only. After trimming, "/" gives the document, "*" every child element, and a name
    // the child elements of that name; anything else gives an empty list.
    if (name == u"/") {
        if (auto d = ownerDocument())
            list.add(d);
        return list;
    }
    bool all = name == u"*";
    if (!all && !isXmlName(name))
        return list;
    bool fold = ignoreCase();
    for (TXmlNode* c = firstRaw(); c; c = c->next_.get())
        if (c->type_ == ELEMENT_NODE && (all || nameMatch(c->nodeName(), name, fold)))
            list.add(share(c));
    return list;
}

bool TXmlNode::canHoldChildren() const {
    switch (type_) {
    case ELEMENT_NODE:
    case DOCUMENT_NODE:
    case DOCUMENT_FRAGMENT_NODE:
    case DOCUMENT_TYPE_NODE:
        return true;
    default:
        return false;
    }
}

bool TXmlNode::sameDocument(const TXmlNode& other) const {
    return owner_ == other.owner_;
}

bool TXmlNode::ignoreCase() const {
    return owner_ && owner_->doc && owner_->doc->settings().IgnoreCase;
}

void TXmlNode::checkInsert(const TXmlNodePtr& child) const {
    if (!child || !canHoldChildren() || child->type_ == DOCUMENT_NODE ||
        child->type_ == ATTRIBUTE_NODE)
        throw TXmlDOMException(TXmlDOMException::HIERARCHY_REQUEST_ERR);
    if (!sameDocument(*child))
        throw TXmlDOMException(TXmlDOMException::WRONG_DOCUMENT_ERR);
    // A node may not become its own descendant.
    for (const TXmlNode* a = this; a; a = a->parent_)
        if (a == child.get())
            throw TXmlDOMException(TXmlDOMException::HIERARCHY_REQUEST_ERR);
}

void TXmlNode::unlink(TXmlNode* c) {
    // The counted link is moved out of the slot that held c, which is prev's next_ or first_. c's
    // last reference may go when self leaves scope, so callers that need c afterwards hold it.
    TXmlNode* prev = c->prev_;
    TXmlNodePtr& slot = prev ? prev->next_ : firstSlot();
    TXmlNodePtr self = std::move(slot);
    slot = std::move(self->next_);
    if (slot)
        slot->prev_ = prev;
    else
        lastSlot() = prev;
    c->prev_ = nullptr;
    c->parent_ = nullptr;
}

// child is taken by value, so it stays alive while unlink takes it from its old parent.
void TXmlNode::linkBefore(TXmlNodePtr child, TXmlNode* ref) {
    if (child->parent_)
        child->parent_->unlink(child.get());
    TXmlNode* raw = child.get();
    raw->parent_ = this;
    // A null ref appends at the end.
    if (!ref) {
        TXmlNode*& last = lastSlot();
        raw->prev_ = last;
        (last ? last->next_ : firstSlot()) = std::move(child);
        last = raw;
        return;
    }
    raw->prev_ = ref->prev_;
    TXmlNodePtr& slot = ref->prev_ ? ref->prev_->next_ : firstSlot();
    raw->next_ = std::move(slot);
    slot = std::move(child);
    ref->prev_ = raw;
}

TXmlNodePtr TXmlNode::appendChild(const TXmlNodePtr& child) {
    return insertBefore(child, nullptr);
}

TXmlNodePtr TXmlNode::insertBefore(const TXmlNodePtr& newChild, const TXmlNodePtr& ref) {
    checkInsert(newChild);
    if (ref && ref->parent_ != this)
        throw TXmlDOMException(TXmlDOMException::NOT_FOUND_ERR);
    // Inserting a node before itself changes nothing.
    if (newChild == ref)
        return newChild;
    // The fragment is not emptied: each child is deep-copied and the copy is inserted, and the
    // fragment itself is returned.
    if (newChild->type_ == DOCUMENT_FRAGMENT_NODE) {
        for (TXmlNode* c = newChild->firstRaw(); c; c = c->next_.get()) {
            TXmlNodePtr copy = c->cloneNode(true);
            checkInsert(copy);
            linkBefore(std::move(copy), ref.get());
        }
        return newChild;
    }
    linkBefore(newChild, ref.get());
    return newChild;
}

TXmlNodePtr TXmlNode::removeChild(const TXmlNodePtr& child) {
    if (!child || child->parent_ != this || child->type_ == ATTRIBUTE_NODE)
        throw TXmlDOMException(TXmlDOMException::NOT_FOUND_ERR);
    // keep holds the node across unlink, which drops the parent's reference.
    TXmlNodePtr keep = child;
    unlink(child.get());
    return keep;
}

TXmlNodePtr TXmlNode::replaceChild(const TXmlNodePtr& newChild, const TXmlNodePtr& oldChild) {
    checkInsert(newChild);
    if (!oldChild || oldChild->parent_ != this || oldChild->type_ == ATTRIBUTE_NODE)
        throw TXmlDOMException(TXmlDOMException::NOT_FOUND_ERR);
    if (newChild == oldChild)
        return oldChild;
    // newChild goes in before oldChild, then oldChild is taken out and returned.
    insertBefore(newChild, oldChild);
    return removeChild(oldChild);
}

TXmlNodePtr TXmlNode::cloneNode(bool deep) const {
    // Each source node is cloned shallow and appended under dst. Going down a level moves src and
    // dst together, and so does climbing back.
    TXmlNodePtr root = cloneShallow(owner_);
    if (!deep || !firstRaw())
        return root;
    TXmlOwnerLink* owner = owner_;
    // A document's copy gets an owner link of its own, and its descendants are made for that link.
    if (type_ == DOCUMENT_NODE)
        owner = root->owner_;
    // dst is always the copy of src's parent.
    const TXmlNode* src = firstRaw();
    TXmlNode* dst = root.get();
    while (src) {
        TXmlNodePtr copy = src->cloneShallow(owner);
        TXmlNode* raw = copy.get();
        dst->linkBefore(std::move(copy), nullptr);
        if (src->firstRaw()) {
            src = src->firstRaw();
            dst = raw;
            continue;
        }
        while (src != this && !src->next_) {
            src = src->parent_;
            dst = dst->parent_;
        }
        // Climbing back to this ends the walk, so this node's siblings are never copied.
        src = src == this ? nullptr : src->next_.get();
    }
    return root;
}

// ---------------------------------------------------------------------------
// Node kinds

TXmlElement::~TXmlElement() {
    // Attributes held elsewhere outlive the element, so their raw parent link is cleared.
    if (attrs_)
        for (const auto& a : attrs_->attrs_)
            a->parent_ = nullptr;
}

TXmlNamedNodeMap& TXmlElement::attrMap() {
    // The map is made on first use only.
    if (!attrs_)
        attrs_.reset(new TXmlNamedNodeMap(this));
    return *attrs_;
}

TXmlElement::TXmlElement(TXmlOwnerLink* owner, const std::u16string& name)
    : TXmlParentNode(ELEMENT_NODE, owner), name_(owner->intern(name)) {}

TXmlAttribute::TXmlAttribute(TXmlOwnerLink* owner, const std::u16string& name,
                             std::u16string_view value)
    : TXmlNode(ATTRIBUTE_NODE, owner), name_(owner->intern(name)), value_(value) {}

void TXmlElement::appendAttribute(const std::u16string& name, std::u16string_view value,
                                  bool specified) {
    // No duplicate check here; setAttribute removes a match first.
    auto a = makeNode<TXmlAttribute>(owner(), name, value);
    a->defaulted_ = !specified;
    a->parent_ = this;
    attrMap().attrs_.push_back(std::move(a));
}

std::u16string TXmlElement::getAttribute(const std::u16string& name) const {
    auto a = attrs_ ? attrs_->getNamedItem(name) : nullptr;
    std::u16string v;
    if (a)
        a->value_.widenInto(v);
    return v;
}

void TXmlElement::setAttribute(const std::u16string& name, const std::u16string& value) {
    bool fold = ignoreCase();
    auto& v = attrMap().attrs_;
    // Only the first match under the document's case rule is removed, and the new attribute goes
    // to the end, so its position changes.
    for (auto it = v.begin(); it != v.end(); ++it)
        if (nameMatch(*(*it)->name_, name, fold)) {
            (*it)->parent_ = nullptr;
            v.erase(it);
            break;
        }
    appendAttribute(name, value);
}

TXmlNodeList TXmlElement::getElementsByTagName(const std::u16string& name) const {
    TXmlNodeList list;
    bool all = name == u"*";
    std::u16string prefix = wildcardPrefix(name);
    bool fold = ignoreCase();
    // Only descendants count, never this element. Without a wildcard the query is compared with
    // the part of the node's name after its first colon, so "title" finds both <title> and
    // <dc:title>.
    preorder(this, [&](const TXmlNode* n) {
        if (n == this || n->nodeType() != ELEMENT_NODE)
            return;
        const std::u16string& nn = n->nodeName();
        bool keep;
        if (all)
            keep = true;
        else if (!prefix.empty())
            keep = hasPrefix(nn, prefix, fold);
        else {
            std::size_t colon = nn.find(u':');
            std::size_t from = colon == std::u16string::npos ? 0 : colon + 1;
            keep = sameName(nn.data() + from, nn.size() - from, name.data(), name.size(), fold);
        }
        if (keep)
            list.add(share(n));
    });
    return list;
}

TXmlNodePtr TXmlElement::cloneShallow(TXmlOwnerLink* owner) const {
    auto e = makeNode<TXmlElement>(owner, *name_);
    // Attributes are appended empty, then their packed bytes are copied over, so no value is
    // widened and encoded again.
    if (attrs_) {
        e->attrMap().attrs_.reserve(attrs_->attrs_.size());
        for (const auto& a : attrs_->attrs_)
            e->appendAttribute(*a->name_, std::u16string_view(), a->specified());
        for (std::size_t i = 0; i < attrs_->attrs_.size(); ++i)
            e->attrs_->attrs_[i]->copyValue(*attrs_->attrs_[i]);
    }
    return e;
}

TXmlNodePtr TXmlAttribute::cloneShallow(TXmlOwnerLink* owner) const {
    auto a = makeNode<TXmlAttribute>(owner, *name_, std::u16string_view());
    a->copyValue(*this);
    a->defaulted_ = defaulted_;
    return a;
}

const std::u16string& TXmlText::nodeName() const {
    static const std::u16string name = u"#text";
    return name;
}

const std::u16string& TXmlNode::widened(const TXmlPackedText& value) const {
    // Entries of an unordered_map keep their addresses across inserts, so the returned reference
    // lasts until dropWidened erases it.
    std::u16string& w = owner_->widened[this];
    if (!widened_) {
        value.widenInto(w);
        widened_ = true;
    }
    return w;
}

void TXmlNode::setPacked(TXmlPackedText& value, std::u16string text) {
    value.assign(text);
    // A reference handed out before keeps showing the value.
    if (widened_)
        owner_->widened[this] = std::move(text);
}

void TXmlNode::appendPacked(TXmlPackedText& value, std::u16string_view text) {
    value.append(text);
    // A value already handed out grows by the same units.
    if (widened_)
        owner_->widened[this].append(text);
}

void TXmlNode::dropWidened() {
    if (widened_) {
        owner_->widened.erase(this);
        widened_ = false;
    }
}

TXmlCharacterData::~TXmlCharacterData() {
    dropWidened();
}

TXmlAttribute::~TXmlAttribute() {
    dropWidened();
}

// dropWidened comes first so no stale 16-bit form of the old value stays keyed by this node.
void TXmlAttribute::copyValue(const TXmlAttribute& other) {
    dropWidened();
    // The destructor frees the old block before the copy constructor allocates the new one.
    value_.~TXmlPackedText();
    new (&value_) TXmlPackedText(other.value_);
}

void TXmlCharacterData::copyData(const TXmlCharacterData& other) {
    dropWidened();
    data_.~TXmlPackedText();
    new (&data_) TXmlPackedText(other.data_);
}

TXmlNodePtr TXmlText::cloneShallow(TXmlOwnerLink* owner) const {
    auto t = makeNode<TXmlText>(owner, std::u16string_view());
    t->copyData(*this);
    return t;
}

const std::u16string& TXmlCDataSection::nodeName() const {
    static const std::u16string name = u"#cdata-section";
    return name;
}

TXmlNodePtr TXmlCDataSection::cloneShallow(TXmlOwnerLink* owner) const {
    auto t = makeNode<TXmlCDataSection>(owner, std::u16string_view());
    t->copyData(*this);
    return t;
}

const std::u16string& TXmlComment::nodeName() const {
    static const std::u16string name = u"#comment";
    return name;
}

TXmlNodePtr TXmlComment::cloneShallow(TXmlOwnerLink* owner) const {
    auto t = makeNode<TXmlComment>(owner, std::u16string_view());
    t->copyData(*this);
    return t;
}

TXmlNodePtr TXmlEntityReference::cloneShallow(TXmlOwnerLink* owner) const {
    return makeNode<TXmlEntityReference>(owner, name_);
}

TXmlNodePtr
TXmlProcessingInstruction::cloneShallow(TXmlOwnerLink* owner) const {
    return makeNode<TXmlProcessingInstruction>(owner, target_, data_);
}

TXmlNodePtr TXmlDocumentType::cloneShallow(TXmlOwnerLink* owner) const {
    return makeNode<TXmlDocumentType>(owner, name_, publicId_, systemId_);
}

namespace {
TXmlNodeType declNodeType(TXmlDeclKind kind) {
    // Notation, and any value outside the four cases, gives NOTATION_NODE.
    switch (kind) {
    case TXmlDeclKind::Element:
        return ELEMENT_DECL_NODE;
    case TXmlDeclKind::AttList:
        return ATTLIST_DECL_NODE;
    case TXmlDeclKind::Entity:
        return ENTITY_NODE;
    case TXmlDeclKind::Notation:
        break;
    }
    return NOTATION_NODE;
}
} // namespace

TXmlDeclaration::TXmlDeclaration(TXmlOwnerLink* owner, TXmlDeclKind kind,
                                 std::u16string markup)
    : TXmlNode(declNodeType(kind), owner), kind_(kind), markup_(std::move(markup)) {}

const std::u16string& TXmlDeclaration::nodeName() const {
    static const std::u16string names[] = {u"#element-decl", u"#attlist-decl", u"#entity-decl",
                                           u"#notation-decl"};
    // kind_ is used as an index, so the names must follow TXmlDeclKind's order: Element, AttList,
    // Entity, Notation.
    return names[static_cast<int>(kind_)];
}

TXmlNodePtr TXmlDeclaration::cloneShallow(TXmlOwnerLink* owner) const {
    return makeNode<TXmlDeclaration>(owner, kind_, markup_);
}

const std::u16string& TXmlDocumentFragment::nodeName() const {
    static const std::u16string name = u"#document-fragment";
    return name;
}

TXmlNodePtr TXmlDocumentFragment::cloneShallow(TXmlOwnerLink* owner) const {
    return makeNode<TXmlDocumentFragment>(owner);
}

// ---------------------------------------------------------------------------
// TXmlDocument

TXmlDocument::TXmlDocument() : TXmlParentNode(DOCUMENT_NODE, new TXmlOwnerLink(this)) {}

TXmlDocument::~TXmlDocument() {
    // Nodes still held elsewhere see the document gone from here on.
    owner_->doc = nullptr;
}

TXmlDocumentPtr TXmlDocument::create() {
    // Documents made here are held from the start, which ownerDocument requires before handing one
    // out.
    return makeNode<TXmlDocument>();
}

const std::u16string& TXmlDocument::nodeName() const {
    static const std::u16string name = u"#document";
    return name;
}

// The owner argument is ignored: the copy has a link of its own and takes the source's settings.
TXmlNodePtr TXmlDocument::cloneShallow(TXmlOwnerLink*) const {
    auto d = create();
    d->settings_ = settings_;
    return d;
}

void TXmlDocument::clear() {
    // Each child drops with the document's reference unless it is held elsewhere.
    while (TXmlNode* c = firstRaw())
        unlink(c);
    owner_->loadedSize = 0;
    // No node of this document is held any more: its names can go.
    if (owner_->refs == 1)
        owner_->clearNames();
}

TXmlElementPtr TXmlDocument::documentElement() const {
    // The first element child, skipping comments, processing instructions and a doctype before it.
    for (TXmlNode* c = firstRaw(); c; c = TXmlNodeLinks::next(*c))
        if (c->nodeType() == ELEMENT_NODE)
            return TXmlElementPtr(static_cast<TXmlElement*>(c));
    return nullptr;
}

TXmlNodeList TXmlDocument::getElementsByTagName(const std::u16string& name) const {
    TXmlNodeList list;
    bool all = name == u"*";
    std::u16string prefix = wildcardPrefix(name);
    auto visit = [&](const TXmlNode* n) {
        if (n->nodeType() != ELEMENT_NODE)
            return;
        const std::u16string& nn = n->nodeName();
        // Names are compared whole and exactly here, without the case rule or the part after a
        // colon.
        if (all || (!prefix.empty() ? hasPrefix(nn, prefix, false) : nn == name))
            list.add(share(n));
    };
    // The walk starts at the first element child and includes it, and each sibling after it is
    // walked too.
    TXmlNode* start = firstRaw();
    while (start && start->nodeType() != ELEMENT_NODE)
        start = TXmlNodeLinks::next(*start);
    for (TXmlNode* n = start; n; n = TXmlNodeLinks::next(*n))
        preorder(n, visit);
    return list;
}

TXmlElementPtr TXmlDocument::createElement(const std::u16string& name) {
    if (!isGoodName(name))
        throw TXmlDOMException(TXmlDOMException::INVALID_CHARACTER_ERR);
    return makeNode<TXmlElement>(owner_, name);
}

TXmlNodePtr TXmlDocument::createTextNode(const std::u16string& text) {
    return makeNode<TXmlText>(owner_, text);
}

TXmlNodePtr TXmlDocument::createCDATASection(const std::u16string& text) {
    return makeNode<TXmlCDataSection>(owner_, text);
}

TXmlNodePtr TXmlDocument::createComment(const std::u16string& text) {
    return makeNode<TXmlComment>(owner_, text);
}

TXmlNodePtr TXmlDocument::createProcessingInstruction(const std::u16string& target,
                                                      const std::u16string& data) {
    if (!isGoodName(target))
        throw TXmlDOMException(TXmlDOMException::INVALID_CHARACTER_ERR);
    return makeNode<TXmlProcessingInstruction>(owner_, target, data);
}

TXmlNodePtr TXmlDocument::createDocumentFragment() {
    return makeNode<TXmlDocumentFragment>(owner_);
}

TXmlElementPtr TXmlDocument::appendElement(const TXmlNodePtr& parent, const std::u16string& name) {
    // The element is made and its name checked before parent is, so a bad name is reported even
    // with a null parent.
    TXmlElementPtr e = createElement(name);
    if (!parent)
        throw TXmlDOMException(TXmlDOMException::HIERARCHY_REQUEST_ERR);
    parent->appendChild(e);
    return e;
}

TXmlNodePtr TXmlDocument::appendText(const TXmlNodePtr& parent, const std::u16string& text) {
    if (!parent)
        throw TXmlDOMException(TXmlDOMException::HIERARCHY_REQUEST_ERR);
    return parent->appendChild(createTextNode(text));
}

TXmlNodePtr TXmlDocument::appendCDATASection(const TXmlNodePtr& parent,
                                             const std::u16string& text) {
    if (!parent)
        throw TXmlDOMException(TXmlDOMException::HIERARCHY_REQUEST_ERR);
    return parent->appendChild(createCDATASection(text));
}

// ---------------------------------------------------------------------------
// TXmlTreeBuilder: the reader has checked names and nesting already, so nodes
// are linked directly, without the checks of the public insert operations.

TXmlTreeBuilder::TXmlTreeBuilder(TXmlDocument& document)
    : doc_(document), owner_(TXmlNodeLinks::owner(document)),
      open_(&document) {}

std::size_t TXmlNodeLinks::loadedSize(const TXmlNode& document) {
    return document.owner_ ? document.owner_->loadedSize : 0;
}

void TXmlTreeBuilder::add(TXmlNodePtr node) {
    // Every node adds its written size, whether or not it gets a layout.
    owner_->loadedSize += TXmlNodeLinks::writtenSize(*node);
    // Whitespace after text is part of the text: only markup carries layout.
    if (layoutRead_ && node->nodeType() != TEXT_NODE && node->nodeType() != CDATA_SECTION_NODE) {
        const TXmlNode* last = TXmlNodeLinks::last(*open_);
        if (!last || last->nodeType() != TEXT_NODE)
            TXmlNodeLinks::setLayout(*node, owner_->internLayout(layout_));
    }
    // Pending layout applies to the next node only and is dropped whether or not it was used.
    layoutRead_ = false;
    TXmlNodeLinks::append(*open_, std::move(node));
}

void TXmlTreeBuilder::layout(std::u16string_view whitespace) {
    layout_.assign(whitespace);
    layoutRead_ = true;
}

void TXmlTreeBuilder::startElement(const std::u16string& name, std::vector<TXmlAttr>&& attrs,
                                   bool empty) {
    auto e = makeNode<TXmlElement>(owner_, name);
    if (!attrs.empty()) {
        TXmlNodeLinks::reserveAttributes(*e, attrs.size());
        for (auto& a : attrs)
            e->appendAttribute(a.name, a.value, !a.defaulted);
    }
    TXmlNode* raw = e.get();
    add(std::move(e));
    // An empty element (<a/>) is added but not opened, so the nodes after it go to its parent.
    if (!empty)
        open_ = raw;
}

void TXmlTreeBuilder::endElement() {
    // Whitespace before a closing tag becomes the element's closing layout, unless its last child
    // is text or CDATA; the last argument says whether it has no children.
    if (layoutRead_ && open_->nodeType() == ELEMENT_NODE) {
        const TXmlNode* last = TXmlNodeLinks::last(*open_);
        if (!last || (last->nodeType() != TEXT_NODE && last->nodeType() != CDATA_SECTION_NODE))
            TXmlNodeLinks::setClosingLayout(*open_, owner_->internLayout(layout_), !last);
    }
    layoutRead_ = false;
    // The builder never climbs above the document, so an unmatched end keeps the document open.
    if (open_ != &doc_ && TXmlNodeLinks::parent(*open_))
        open_ = TXmlNodeLinks::parent(*open_);
}

bool TXmlTreeBuilder::joined(std::u16string_view data) {
    // The join request is used up whether or not it applies.
    bool join = join_;
    join_ = false;
    layoutRead_ = false;
    TXmlNode* last = TXmlNodeLinks::last(*open_);
    // A section takes what touches it (the pieces of one the writer split),
    // a text what follows it past empty sections.
    if (!join || !last || (last->nodeType() != CDATA_SECTION_NODE && last->nodeType() != TEXT_NODE))
        return false;
    TXmlNodeLinks::appendData(*last, data);
    // Each joined unit adds 4 to loadedSize: 100 units add 400.
    owner_->loadedSize += 4 * data.size();
    return true;
}

void TXmlTreeBuilder::text(std::u16string&& data) {
    textView(data);
}

void TXmlTreeBuilder::cdata(std::u16string&& data) {
    cdataView(data);
}

void TXmlTreeBuilder::comment(std::u16string&& data) {
    commentView(data);
}

void TXmlTreeBuilder::textView(std::u16string_view data) {
    if (!joined(data))
        add(makeNode<TXmlText>(owner_, data));
}

void TXmlTreeBuilder::cdataView(std::u16string_view data) {
    if (!joined(data))
        add(makeNode<TXmlCDataSection>(owner_, data));
}

void TXmlTreeBuilder::commentView(std::u16string_view data) {
    // Comments are never joined.
    add(makeNode<TXmlComment>(owner_, data));
}

void TXmlTreeBuilder::processingInstruction(const std::u16string& target, std::u16string&& data) {
    add(makeNode<TXmlProcessingInstruction>(owner_, target, std::move(data)));
}

void TXmlTreeBuilder::startDocType(const std::u16string& name, const std::u16string& publicId,
                                   const std::u16string& systemId) {
    auto d = makeNode<TXmlDocumentType>(owner_, name, publicId, systemId);
    TXmlNode* raw = d.get();
    add(std::move(d));
    // The doctype stays open, so declarations become its children until endDocType.
    open_ = raw;
}

void TXmlTreeBuilder::declaration(TXmlDeclKind kind, std::u16string&& markup) {
    add(makeNode<TXmlDeclaration>(owner_, kind, std::move(markup)));
}

void TXmlTreeBuilder::endDocType() {
    endElement();
}

// ---------------------------------------------------------------------------
// TXmlObjModel

TXmlObjModel::TXmlObjModel() : doc_(TXmlDocument::create()) {
    // Documents made through the object model match names ignoring ASCII case from the start.
    doc_->settings().IgnoreCase = true;
}

TXmlObjModel::~TXmlObjModel() {
    // Files the parser recorded in tempFiles_ are removed only here, when the model goes.
    for (const auto& f : tempFiles_)
        std::remove(f.c_str());
}

template <typename Run>
bool TXmlObjModel::load(Run run, bool fromSource, std::size_t inputBytes) {
    // The parser lives in the inner scope, so it is gone before a failed load clears the document.
    doc_->clear();
    errors_.clear();
    // Given the input's size, or 0 when the source is not a local regular file.
    xmlpool::LoadAhead ahead(inputBytes);
    TXmlReaderSettings rs;
    rs.bufferSize = bufferSize_;
    rs.normalizeData = normalizeData_;
    rs.onPreserveSpace = onPreserveSpace_;
    rs.userName = userName_;
    rs.password = password_;
    rs.readExternalDtd = readExternalDtd_;
    rs.fetchExternalDtd = fetchExternalDtd_;
    TXmlTreeBuilder builder(*doc_);
    bool failed = false;
    {
        TXmlParser parser(rs, builder, errors_, tempFiles_);
        try {
            // DOM exceptions and out-of-memory mark the load failed and clear the tree. Errors the
            // parser only records keep the tree but make the result false.
            run(parser);
        } catch (const TXmlDOMException&) {
            failed = true;
        } catch (const std::bad_alloc&) {
            errors_.push_back(xmlmsg::wide(xmlmsg::kOutOfMemory));
            failed = true;
        }
        // A source that never opened fails even without an exception. Only a source sets the
        // output charset, from the encoding it was read in.
        if (fromSource && !parser.sourceOpened())
            failed = true;
        else if (fromSource)
            doc_->settings().OutCharSet = parser.encoding();
        // Writing follows the input: CRLF line ends, and escaping > and " in text, when the input
        // did.
        if (!failed) {
            TXmlDocumentSettings& s = doc_->settings();
            s.LineBreakMode = parser.crLfLineEnds() ? lbmCRLF : lbmLF;
            s.EscapeGreaterThan = parser.textUsedGt();
            s.EscapeQuote = parser.textUsedQuot();
        }
    }
    if (failed)
        doc_->clear();
    bool ok = !failed && errors_.empty();
    // The first error, as UTF-8, becomes the message; with no error recorded the message is empty.
    if (!ok && raiseErrors_)
        throw EXmlLoadError(errors_.empty() ? std::string()
                                            : encodeXmlText(errors_.front(), ceUTF8, false));
    return ok;
}

namespace {
// The size of a local file, or 0 when it is not one or cannot be read.
std::size_t localFileSize(const std::string& source) {
    struct stat st;
    // A path that is not local, cannot be read by stat, or is not a regular file gives 0.
    if (classifySource(source) != TXmlSourceKind::Local ||
        ::stat(localPath(source).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<std::size_t>(st.st_size);
}
} // namespace

bool TXmlObjModel::loadFromSource(const std::string& source) {
    return load([&source](TXmlParser& p) { p.parseSource(source); }, true,
                localFileSize(source));
}

bool TXmlObjModel::loadFromMemory(const char* bytes, std::size_t length) {
    return load([bytes, length](TXmlParser& p) { p.parseMemory(bytes, length); }, false, length);
}

std::u16string TXmlObjModel::xmlText() const {
    return ::xmlText(*doc_);
}

bool TXmlObjModel::saveToSource(const std::string& destination) {
    return ::saveToSource(*doc_, destination, userName_, password_, &errors_);
}

// ---------------------------------------------------------------------------
// Null-safe navigation

TXmlNodePtr firstChildOf(const TXmlNodePtr& node) {
    return node ? node->firstChild() : nullptr;
}
TXmlNodePtr lastChildOf(const TXmlNodePtr& node) {
    return node ? node->lastChild() : nullptr;
}
TXmlNodePtr nextSiblingOf(const TXmlNodePtr& node) {
    return node ? node->nextSibling() : nullptr;
}
TXmlNodePtr parentOf(const TXmlNodePtr& node) {
    return node ? node->parentNode() : nullptr;
}

TXmlNodePtr childAt(const TXmlNodePtr& node, long i) {
    if (!node || i < 0)
        return nullptr;
    TXmlNode* c = TXmlNodeLinks::first(*node);
    // Walks i siblings from the first child; an index past the end gives null.
    for (; c && i > 0; --i)
        c = TXmlNodeLinks::next(*c);
    return share(c);
}

std::u16string textOf(const TXmlNodePtr& node) {
    return node ? node->text() : std::u16string();
}

TXmlNodeList selectNodesOf(const TXmlNodePtr& node, const std::u16string& name) {
    return node ? node->selectNodes(name) : TXmlNodeList();
}

TXmlElementPtr asElement(const TXmlNodePtr& node) {
    // Null for a null node or any kind other than an element.
    return node && node->nodeType() == ELEMENT_NODE ? xmlStaticCast<TXmlElement>(node)
                                                    : nullptr;
}

std::u16string attributeOf(const TXmlNodePtr& node, const std::u16string& name) {
    auto e = asElement(node);
    return e ? e->getAttribute(name) : std::u16string();
}

EXmlCreateFileError::EXmlCreateFileError(const std::string& path)
    : std::runtime_error(xmlmsg::fill<std::string>(xmlmsg::kCannotCreateFile, path)) {}

EXmlConvertError::EXmlConvertError() : std::runtime_error(std::string(xmlmsg::kCannotConvert)) {}
