/*
 * Parses CSS selector text into a list of complex selectors and matches them against elements of
 * an HTML tree. Parser first strips comments, keeping a byte map so that errors give character
 * positions in the original text, and numbers every compound in parse order, including those
 * inside :not(). Matcher turns each compound's type name into the tree's name id once, in types_,
 * and then tests candidates right to left, from the last compound back through its combinators.
 * TSelector keeps the parsed list behind a pointer; select and first build one Matcher and scan
 * the nodes from scope + 1 up to tree.end(scope) in id order.
 */
#include "capture/Selectors.h"

#include "capture/SelectorMessages.h"
#include "xml/XmlUtf8.h"

#include <algorithm>
#include <cstdint>

namespace {

// Descendant comes from white space alone, Child from '>', Adjacent from '+' and Sibling from '~'.
enum class Combinator : std::uint8_t { Descendant, Child, Adjacent, Sibling };
// In order these are [a], [a=v], [a~=v], [a|=v], [a^=v], [a$=v] and [a*=v].
enum class AttrOp : std::uint8_t { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Contains };
// first-child, last-child, first-of-type and last-of-type have no kinds of their own; the parser
// stores them as the Nth kinds with a = 0 and b = 1.
enum class Pseudo : std::uint8_t {
    Root,
    Empty,
    NthChild,
    NthLastChild,
    NthOfType,
    NthLastOfType,
    OnlyChild,
    OnlyOfType,
    Not
};

struct Compound;

// One condition of a compound; kind decides which fields are read: value for Id and Class, name,
// op, value and ignoreCase for Attribute, and pseudo with a, b or negated for Pseudo.
struct Simple {
    enum class Kind : std::uint8_t { Id, Class, Attribute, Pseudo };
    explicit Simple(Kind k);

    Kind kind;
    AttrOp op = AttrOp::Exists;
    Pseudo pseudo = Pseudo::Root;
    bool ignoreCase = false;
    std::string name;  // attribute name
    std::string value; // id, class or attribute value
    // Coefficients of an+b for the Nth pseudo kinds, so nth-child(2n+1) gives a = 2, b = 1.
    std::int64_t a = 0, b = 0;
    // One compound per argument of :not(), since the parser refuses combinators inside it.
    std::vector<Compound> negated; // the list of :not()
};

struct Compound {
    std::string type; // lower case; empty for "*" or none
    // Slot of this compound in Matcher::types_; parseCompound takes it from a counter shared by
    // the whole list, so no two compounds share one.
    std::uint32_t index = 0;
    std::vector<Simple> simples;
};

// Out of line: the members of Simple are complete only here.
Simple::Simple(Kind k) : kind(k) {}

// Matched right to left: the last compound is tested on the candidate and each combinator leads to
// the elements tried for the compound before it.
struct Complex {
    std::vector<Compound> compounds;     // left to right
    std::vector<Combinator> combinators; // combinators[i] joins compounds[i] and [i + 1]
};

// CSS white space: space, tab, line feed, carriage return and form feed.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects isHex(c); OR-ing 0x20 lowers a letter, so 'F' gives 'f' - 'a' + 10 = 15.
std::uint32_t hexValue(char c) {
    return static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lowers ASCII letters only; bytes of multi-byte UTF-8 characters pass unchanged.
std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), lowerAscii);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

bool sameText(std::string_view a, std::string_view b, bool ignoreCase) {
    return ignoreCase ? equalsIgnoringCase(a, b) : a == b;
}

// Character offset of byte offset `bytes` in UTF-8 `text`.
std::size_t characters(std::string_view text, std::size_t bytes) {
    // Counts the bytes before `bytes` that are not UTF-8 continuation bytes (10xxxxxx); for "é#"
    // (C3 A9 23) and bytes = 2 the result is 1.
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytes && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++n;
    return n;
}

// The text without its comments (which, unlike white space, separate
// nothing), and for each byte left the byte of the text it came from.
std::string withoutComments(std::string_view text, std::vector<std::size_t>& from) {
    std::string out;
    char quote = 0;
    auto keep = [&](std::size_t i) {
        out += text[i];
        from.push_back(i);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (quote) {
            if (text[i] == '\\' && i + 1 < text.size())
                keep(i++);
            else if (text[i] == quote)
                quote = 0;
        } else if (text[i] == '"' || text[i] == '\'') {
            quote = text[i];
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            keep(i++);
        } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t close = text.find("*/", i + 2);
            // Lands on the closing '/' so the loop's ++i steps past it; an unclosed comment runs
            // to the end of the text.
            i = close == std::string_view::npos ? text.size() - 1 : close + 1;
            continue;
        }
        keep(i);
    }
    // One entry past the end, so an error reported at the end of the stripped text maps to the end
    // of the original.
    from.push_back(text.size());
    return out;
}

// Recursive-descent parser over s_, the text without comments; pos_ indexes s_, and every error
// maps pos_ back through from_ to a character offset of the original text.
class Parser {
public:
    explicit Parser(std::string_view original)
        : original_(original), s_(withoutComments(original, from_)) {}

    // Whitespace-only text fails as empty, and anything left after the list, such as a stray ')',
    // is reported as unexpected. `compounds` receives the number of compounds numbered, nested
    // :not() ones included, which sizes Matcher::types_.
    std::vector<Complex> parseAll(std::uint32_t& compounds) {
        skipSpace();
        if (atEnd())
            fail(selmsg::kEmpty);
        std::vector<Complex> list = parseList(false, 0);
        if (!atEnd())
            unexpected();
        compounds = next_;
        return list;
    }

private:
    [[noreturn]] void fail(std::string_view reason) const { fail(std::string(reason), pos_); }
    [[noreturn]] void fail(const std::string& reason, std::size_t at) const {
        // `at` is clamped to s_.size(), whose from_ entry is the end of the original text.
        throw TSelectorError(reason, characters(original_, from_[std::min(at, s_.size())]));
    }
    [[noreturn]] void unexpected() const {
        // Grows the reported text over UTF-8 continuation bytes so the message names a whole
        // character rather than its first byte.
        std::size_t len = 1;
        while (pos_ + len < s_.size() &&
               (static_cast<unsigned char>(s_[pos_ + len]) & 0xC0) == 0x80)
            ++len;
        fail(selmsg::fill(selmsg::kUnexpected, s_.substr(pos_, len)), pos_);
    }

    bool atEnd() const { return pos_ >= s_.size(); }
    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0';
    }
    bool skipSpace() {
        const std::size_t start = pos_;
        while (!atEnd() && isSpace(s_[pos_]))
            ++pos_;
        return pos_ != start;
    }

    // A backslash starts an escape unless it is the last byte or is followed by a newline
    // character.
    bool validEscape(std::size_t at) const {
        return at < s_.size() && s_[at] == '\\' && at + 1 < s_.size() && s_[at + 1] != '\n' &&
               s_[at + 1] != '\r' && s_[at + 1] != '\f';
    }
    bool nameStart(std::size_t at) const {
        if (at >= s_.size())
            return false;
        const unsigned char c = static_cast<unsigned char>(s_[at]);
        // Bytes of 0x80 and above count as name characters, so UTF-8 identifiers are copied as
        // they stand.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80 ||
               validEscape(at);
    }
    bool nameChar(std::size_t at) const {
        return nameStart(at) ||
               (at < s_.size() && ((s_[at] >= '0' && s_[at] <= '9') || s_[at] == '-'));
    }
    bool identStart() const {
        // "-a" and "--" start an identifier; "-1" and a lone "-" do not.
        if (peek() == '-')
            return peek(1) == '-' || nameStart(pos_ + 1);
        return nameStart(pos_);
    }

    // After a backslash that is a valid escape.
    void consumeEscape(std::string& out) {
        // Up to six hex digits are read and one following white space, a CRLF pair counting as
        // one, is dropped; "\31 a" thus yields "1a". Zero, surrogates and values past 0x10FFFF
        // become U+FFFD.
        ++pos_;
        if (isHex(peek())) {
            std::uint32_t cp = 0;
            for (int n = 0; n < 6 && isHex(peek()); ++n, ++pos_)
                cp = cp * 16 + hexValue(s_[pos_]);
            if (peek() == '\r' && peek(1) == '\n')
                pos_ += 2;
            else if (isSpace(peek()))
                ++pos_;
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                cp = 0xFFFD;
            appendUtf8(out, cp);
            return;
        }
        // A non-hex escape copies the next character itself, with all its UTF-8 bytes.
        do
            out += s_[pos_++];
        while (!atEnd() && (static_cast<unsigned char>(s_[pos_]) & 0xC0) == 0x80);
    }

    std::string ident() {
        if (!identStart())
            unexpectedOrEnd();
        std::string out;
        while (nameChar(pos_)) {
            if (s_[pos_] == '\\')
                consumeEscape(out);
            else
                out += s_[pos_++];
        }
        return out;
    }

    [[noreturn]] void unexpectedOrEnd() const {
        if (atEnd())
            fail(selmsg::kExpected);
        unexpected();
    }

    // Called with pos_ on the opening quote. A raw newline ends the string with an error placed at
    // its start; a backslash before a newline is a line continuation and yields nothing; a
    // backslash as the last byte is skipped, after which the string is reported as unclosed.
    std::string quoted() {
        const std::size_t start = pos_;
        const char quote = s_[pos_++];
        std::string out;
        while (true) {
            if (atEnd() || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\f')
                fail(std::string(selmsg::kUnclosedString), start);
            if (s_[pos_] == quote) {
                ++pos_;
                return out;
            }
            if (s_[pos_] == '\\') {
                if (pos_ + 1 >= s_.size()) {
                    ++pos_;
                    continue;
                }
                if (s_[pos_ + 1] == '\r' && pos_ + 2 < s_.size() && s_[pos_ + 2] == '\n')
                    pos_ += 3;
                else if (s_[pos_ + 1] == '\n' || s_[pos_ + 1] == '\r' || s_[pos_ + 1] == '\f')
                    pos_ += 2;
                else
                    consumeEscape(out);
                continue;
            }
            out += s_[pos_++];
        }
    }

    // Comma-separated complex selectors; an empty item, as in "a,,b" or a trailing comma, fails
    // inside parseCompound.
    std::vector<Complex> parseList(bool inNot, std::size_t depth) {
        std::vector<Complex> list;
        while (true) {
            skipSpace();
            list.push_back(parseComplex(inNot, depth));
            skipSpace();
            if (peek() != ',')
                return list;
            ++pos_;
        }
    }

    // Stops, leaving the character for the caller, at the end, a comma or ')'. White space with no
    // combinator sign after it is a descendant combinator; any other character right after a
    // compound is unexpected.
    Complex parseComplex(bool inNot, std::size_t depth) {
        Complex c;
        c.compounds.push_back(parseCompound(depth));
        while (true) {
            const std::size_t before = pos_;
            const bool space = skipSpace();
            if (atEnd() || peek() == ',' || peek() == ')')
                return c;
            Combinator comb = Combinator::Descendant;
            if (peek() == '>' || peek() == '+' || peek() == '~') {
                comb = peek() == '>'   ? Combinator::Child
                       : peek() == '+' ? Combinator::Adjacent
                                       : Combinator::Sibling;
                ++pos_;
                skipSpace();
            } else if (!space) {
                unexpected();
            }
            // Inside :not() any combinator is refused, so each argument stays a single compound.
            if (inNot)
                fail(std::string(selmsg::kNotArgument), before);
            // maxCompounds bounds the compounds of one complex selector, not of the whole list.
            if (c.compounds.size() >= TSelector::maxCompounds)
                fail(selmsg::fill(selmsg::kTooManyParts, std::to_string(TSelector::maxCompounds)),
                     before);
            c.combinators.push_back(comb);
            c.compounds.push_back(parseCompound(depth));
        }
    }

    void refuseNamespace() {
        // A '|' followed by '=' is let through because in an attribute it is the |= operator;
        // elsewhere it then fails as an unexpected character.
        if (peek() == '|' && peek(1) != '=')
            fail(selmsg::kNamespace);
    }

    // A type or '*' may come only first; after it #id, .class, [attr] and :pseudo follow in any
    // order. The index is taken before nested parsing, so in "a:not(b)" a gets 0 and b gets 1.
    Compound parseCompound(std::size_t depth) {
        Compound c;
        c.index = next_++;
        bool any = false;
        refuseNamespace();
        if (peek() == '*') {
            ++pos_;
            any = true;
            refuseNamespace();
        } else if (identStart()) {
            c.type = lowered(ident());
            any = true;
            refuseNamespace();
        }
        while (!atEnd()) {
            const char ch = peek();
            if (ch == '#') {
                ++pos_;
                c.simples.emplace_back(Simple::Kind::Id);
                c.simples.back().value = ident();
            } else if (ch == '.') {
                ++pos_;
                c.simples.emplace_back(Simple::Kind::Class);
                c.simples.back().value = ident();
            } else if (ch == '[') {
                c.simples.push_back(parseAttribute());
            } else if (ch == ':') {
                c.simples.push_back(parsePseudo(depth));
            } else {
                break;
            }
            any = true;
        }
        if (!any)
            unexpectedOrEnd();
        return c;
    }

    Simple parseAttribute() {
        // The position of '[' is kept so an unclosed attribute is reported where it opens.
        const std::size_t open = pos_++;
        Simple s(Simple::Kind::Attribute);
        skipSpace();
        if (peek() == '*' || peek() == '|')
            fail(selmsg::kNamespace);
        if (!identStart())
            fail(selmsg::kBadAttribute);
        s.name = lowered(ident());
        refuseNamespace();
        skipSpace();
        if (atEnd())
            fail(std::string(selmsg::kUnclosedAttribute), open);
        if (peek() != ']') {
            const char ch = peek();
            if (ch == '=') {
                s.op = AttrOp::Equals;
                ++pos_;
            } else if (peek(1) == '=' &&
                       std::string_view("~|^$*").find(ch) != std::string_view::npos) {
                s.op = ch == '~'   ? AttrOp::Includes
                       : ch == '|' ? AttrOp::DashMatch
                       : ch == '^' ? AttrOp::Prefix
                       : ch == '$' ? AttrOp::Suffix
                                   : AttrOp::Contains;
                pos_ += 2;
            } else {
                unexpected();
            }
            skipSpace();
            if (peek() == '"' || peek() == '\'')
                s.value = quoted();
            else if (identStart())
                s.value = ident();
            else if (atEnd())
                fail(std::string(selmsg::kUnclosedAttribute), open);
            else
                fail(selmsg::kBadAttributeValue);
            skipSpace();
            // An optional flag follows the value; only "i" or "s" is accepted, in either case, and
            // only "i" sets ignoreCase.
            if (identStart()) {
                const std::size_t flagAt = pos_;
                const std::string flag = lowered(ident());
                if (flag != "i" && flag != "s")
                    fail(selmsg::fill(selmsg::kUnexpected, flag), flagAt);
                s.ignoreCase = flag == "i";
                skipSpace();
            }
        }
        if (peek() != ']') {
            if (atEnd())
                fail(std::string(selmsg::kUnclosedAttribute), open);
            unexpected();
        }
        ++pos_;
        return s;
    }

    Simple parsePseudo(std::size_t depth) {
        // The colon's position is kept so errors about the pseudo-class point at its start.
        const std::size_t colon = pos_++;
        if (peek() == ':') {
            ++pos_;
            // The name is only for the message; "::" with no identifier after it reports an empty
            // name.
            const std::string name = identStart() ? ident() : std::string();
            fail(selmsg::fill(selmsg::kPseudoElement, name), colon);
        }
        // ident() fails when the colon is not followed by an identifier.
        const std::string name = lowered(ident());
        Simple s(Simple::Kind::Pseudo);
        if (peek() != '(') {
            static const struct {
                std::string_view name;
                Pseudo pseudo;
                std::int64_t a, b;
            } plain[] = {{"root", Pseudo::Root, 0, 0},
                         {"empty", Pseudo::Empty, 0, 0},
                         {"first-child", Pseudo::NthChild, 0, 1},
                         {"last-child", Pseudo::NthLastChild, 0, 1},
                         {"only-child", Pseudo::OnlyChild, 0, 0},
                         {"first-of-type", Pseudo::NthOfType, 0, 1},
                         {"last-of-type", Pseudo::NthLastOfType, 0, 1},
                         {"only-of-type", Pseudo::OnlyOfType, 0, 0}};
            for (const auto& p : plain)
                if (name == p.name) {
                    s.pseudo = p.pseudo;
                    s.a = p.a;
                    s.b = p.b;
                    return s;
                }
            // These four take one colon in CSS 2 and are refused as pseudo-elements rather than
            // reported as unknown.
            if (name == "before" || name == "after" || name == "first-line" ||
                name == "first-letter")
                fail(selmsg::fill(selmsg::kPseudoElement, name), colon);
            fail(selmsg::fill(selmsg::kUnknownPseudo, name), colon);
        }
        const std::size_t open = pos_++;
        if (name == "not") {
            // depth counts :not() nesting, so maxNesting bounds :not(:not(...)) chains.
            if (depth >= TSelector::maxNesting)
                fail(selmsg::fill(selmsg::kTooDeep, std::to_string(TSelector::maxNesting)), colon);
            s.pseudo = Pseudo::Not;
            // parseComplex refused combinators inside :not(), so each complex here holds exactly
            // one compound, taken from its front.
            for (Complex& c : parseList(true, depth + 1))
                s.negated.push_back(std::move(c.compounds.front()));
            if (peek() != ')') {
                if (atEnd())
                    fail(std::string(selmsg::kUnclosedParenthesis), open);
                unexpected();
            }
            ++pos_;
            return s;
        }
        static const struct {
            std::string_view name;
            Pseudo pseudo;
        } nth[] = {{"nth-child", Pseudo::NthChild},
                   {"nth-last-child", Pseudo::NthLastChild},
                   {"nth-of-type", Pseudo::NthOfType},
                   {"nth-last-of-type", Pseudo::NthLastOfType}};
        const auto* kind = std::find_if(std::begin(nth), std::end(nth),
                                        [&](const auto& n) { return n.name == name; });
        if (kind == std::end(nth))
            fail(selmsg::fill(selmsg::kUnknownPseudo, name + "()"), colon);
        // An an+b argument cannot hold ')', so the first one after the '(' closes it.
        const std::size_t close = s_.find(')', pos_);
        if (close == std::string::npos)
            fail(std::string(selmsg::kUnclosedParenthesis), open);
        s.pseudo = kind->pseudo;
        if (!parseNth(s_.substr(pos_, close - pos_), s.a, s.b))
            fail(selmsg::fill(selmsg::kBadNth, s_.substr(pos_, close - pos_)), pos_);
        pos_ = close + 1;
        return s;
    }

    // an+b, odd, even; white space only around the sign of b.
    static bool parseNth(std::string text, std::int64_t& a, std::int64_t& b) {
        text = lowered(text);
        std::size_t i = 0, end = text.size();
        while (i < end && isSpace(text[i]))
            ++i;
        while (end > i && isSpace(text[end - 1]))
            --end;
        text = text.substr(i, end - i);
        if (text == "odd" || text == "even") {
            a = 2;
            b = text == "odd" ? 1 : 0;
            return true;
        }
        // Larger numbers match nothing that a page of maxPageBytes holds.
        constexpr std::int64_t clamp = 1'000'000'000;
        // Reads decimal digits into value, capped at clamp after each digit so the multiplication
        // never overflows; returns whether it read any digit.
        auto number = [&](std::size_t& at, std::int64_t& value) {
            const std::size_t start = at;
            value = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                value = std::min(clamp, value * 10 + (text[at++] - '0'));
            return at != start;
        };
        std::size_t at = 0;
        std::int64_t sign = 1;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            sign = text[at++] == '-' ? -1 : 1;
        std::int64_t value = 0;
        const bool digits = number(at, value);
        // No 'n': a plain integer, which needs digits, so "+" alone fails.
        if (at == text.size()) {
            a = 0;
            b = sign * value;
            return digits;
        }
        if (text[at] != 'n')
            return false;
        // A bare "n" or "-n" has coefficient 1 with its sign.
        a = sign * (digits ? value : 1);
        ++at;
        while (at < text.size() && isSpace(text[at]))
            ++at;
        if (at == text.size()) {
            b = 0;
            return true;
        }
        if (text[at] != '+' && text[at] != '-')
            return false;
        const std::int64_t bSign = text[at++] == '-' ? -1 : 1;
        while (at < text.size() && isSpace(text[at]))
            ++at;
        if (!number(at, value) || at != text.size())
            return false;
        b = bSign * value;
        return true;
    }

    std::string_view original_;
    std::vector<std::size_t> from_;
    std::string s_;
    std::size_t pos_ = 0;
    std::uint32_t next_ = 0;
};

// Attributes whose values HTML compares without regard to ASCII case.
bool caseInsensitiveValue(std::string_view name) {
    static constexpr std::string_view names[] = {
        "accept",     "accept-charset", "align",     "alink",    "axis",     "bgcolor", "charset",
        "checked",    "clear",          "codetype",  "color",    "compact",  "declare", "defer",
        "dir",        "direction",      "disabled",  "enctype",  "face",     "frame",   "hreflang",
        "http-equiv", "lang",           "language",  "link",     "media",    "method",  "multiple",
        "nohref",     "noresize",       "noshade",   "nowrap",   "readonly", "rel",     "rev",
        "rules",      "scope",          "scrolling", "selected", "shape",    "target",  "text",
        "type",       "valign",         "valuetype", "vlink"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Splits `list` on CSS white space and compares each non-empty token with `token`.
bool hasToken(std::string_view list, std::string_view token, bool ignoreCase) {
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && isSpace(list[i]))
            ++i;
        std::size_t j = i;
        while (j < list.size() && !isSpace(list[j]))
            ++j;
        if (j > i && sameText(list.substr(i, j - i), token, ignoreCase))
            return true;
        i = j;
    }
    return false;
}

// True when index = a*k + b for some k >= 0. With a = 2, b = 1, index 5 gives d = 4, 4 % 2 = 0 and
// 4 / 2 = 2, so it matches; with a = -1, b = 3, index 4 gives d = 1 and 1 / -1 = -1, so it does
// not.
bool nthMatches(std::int64_t a, std::int64_t b, std::int64_t index) {
    if (a == 0)
        return index == b;
    const std::int64_t d = index - b;
    return d % a == 0 && d / a >= 0;
}

// What a failed match tells the caller about the elements it would try next;
// it keeps "a b c" over a deep page from retrying every pair of ancestors.
enum class Result { Matches, FailsLocally, FailsAllSiblings, FailsCompletely };

// Built for one tree, because the name ids in types_ come from that tree; one instance serves any
// number of candidates.
class Matcher {
public:
    Matcher(const THtmlTree& tree, const std::vector<Complex>& list, std::uint32_t compounds)
        : t_(tree), types_(compounds, 0) {
        for (const Complex& c : list)
            for (const Compound& compound : c.compounds)
                bind(compound);
    }

    bool matches(const std::vector<Complex>& list, THtmlNodeId n) const {
        for (const Complex& c : list)
            if (match(c, c.compounds.size() - 1, n) == Result::Matches)
                return true;
        return false;
    }

private:
    // Kept distinct from THtmlTree::npos; marks a compound with no type, which passes the type
    // test for every element.
    static constexpr std::uint32_t any = THtmlTree::npos - 1;

    // Recurses into :not() arguments so their compounds, numbered by the same counter, get slots
    // too.
    void bind(const Compound& c) {
        types_[c.index] = c.type.empty() ? any : t_.findName(c.type);
        for (const Simple& s : c.simples)
            for (const Compound& n : s.negated)
                bind(n);
    }

    // Tests compound i on n and then moves left through combinators[i - 1]. The Result tells the
    // caller whether trying the next ancestor or earlier sibling can still help.
    Result match(const Complex& c, std::size_t i, THtmlNodeId n) const {
        if (!matchCompound(c.compounds[i], n))
            return Result::FailsLocally;
        if (i == 0)
            return Result::Matches;
        switch (c.combinators[i - 1]) {
        // Each element ancestor is tried in turn; FailsCompletely from one means the compounds
        // further left found no match among that ancestor's own ancestors, and higher ancestors
        // only see fewer of those, so the walk stops.
        case Combinator::Descendant:
            for (THtmlNodeId p = t_.parent(n); p != THtmlTree::npos && t_.isElement(p);
                 p = t_.parent(p)) {
                const Result r = match(c, i - 1, p);
                if (r == Result::Matches || r == Result::FailsCompletely)
                    return r;
            }
            return Result::FailsCompletely;
        case Combinator::Child: {
            const THtmlNodeId p = t_.parent(n);
            if (p == THtmlTree::npos || !t_.isElement(p))
                return Result::FailsCompletely;
            return match(c, i - 1, p);
        }
        // With no previous element sibling, no sibling to the left of n can serve either.
        case Combinator::Adjacent: {
            const THtmlNodeId s = t_.previousElement(n);
            if (s == THtmlTree::npos)
                return Result::FailsAllSiblings;
            return match(c, i - 1, s);
        }
        // Only FailsLocally lets an earlier sibling be tried; FailsAllSiblings says earlier
        // siblings fail too, and FailsCompletely goes up unchanged.
        case Combinator::Sibling:
            for (THtmlNodeId s = t_.previousElement(n); s != THtmlTree::npos;
                 s = t_.previousElement(s)) {
                const Result r = match(c, i - 1, s);
                if (r != Result::FailsLocally)
                    return r;
            }
            return Result::FailsAllSiblings;
        }
        return Result::FailsCompletely;
    }

    bool matchCompound(const Compound& c, THtmlNodeId n) const {
        const std::uint32_t type = types_[c.index];
        if (type != any && type != t_.nameId(n))
            return false;
        for (const Simple& s : c.simples)
            if (!matchSimple(s, n))
                return false;
        return true;
    }

    // Id and class compare without ASCII case when the tree is in quirks mode.
    bool matchSimple(const Simple& s, THtmlNodeId n) const {
        switch (s.kind) {
        case Simple::Kind::Id: {
            const auto id = t_.attribute(n, "id");
            return id && sameText(*id, s.value, t_.quirks());
        }
        case Simple::Kind::Class: {
            const auto cls = t_.attribute(n, "class");
            return cls && hasToken(*cls, s.value, t_.quirks());
        }
        case Simple::Kind::Attribute:
            return matchAttribute(s, n);
        case Simple::Kind::Pseudo:
            return matchPseudo(s, n);
        }
        return false;
    }

    bool matchAttribute(const Simple& s, THtmlNodeId n) const {
        const auto value = t_.attribute(n, s.name);
        if (!value)
            return false;
        const std::string_view v = *value, want = s.value;
        // The i flag or an HTML attribute from caseInsensitiveValue's list makes the comparison
        // ignore ASCII case.
        const bool ci = s.ignoreCase || caseInsensitiveValue(s.name);
        switch (s.op) {
        case AttrOp::Exists:
            return true;
        case AttrOp::Equals:
            return sameText(v, want, ci);
        case AttrOp::Includes:
            // An empty value or one holding white space matches nothing, since no token of a list
            // can equal it.
            return !want.empty() && std::none_of(want.begin(), want.end(), isSpace) &&
                   hasToken(v, want, ci);
        case AttrOp::DashMatch:
            // Matches v equal to want or starting with want followed by '-': want "en" matches
            // "en" and "en-US" but not "english".
            return sameText(v, want, ci) || (v.size() > want.size() && v[want.size()] == '-' &&
                                             sameText(v.substr(0, want.size()), want, ci));
        case AttrOp::Prefix:
            return !want.empty() && v.size() >= want.size() &&
                   sameText(v.substr(0, want.size()), want, ci);
        case AttrOp::Suffix:
            return !want.empty() && v.size() >= want.size() &&
                   sameText(v.substr(v.size() - want.size()), want, ci);
        case AttrOp::Contains:
            if (want.empty())
                return false;
            for (std::size_t i = 0; i + want.size() <= v.size(); ++i)
                if (sameText(v.substr(i, want.size()), want, ci))
                    return true;
            return false;
        }
        return false;
    }

    // Positions are handed to nthMatches as the tree gives them; the from-the-end kinds count
    // back, so childCount 5 and childIndex 5 give 5 - 5 + 1 = 1.
    bool matchPseudo(const Simple& s, THtmlNodeId n) const {
        switch (s.pseudo) {
        case Pseudo::Root:
            // Root is the element whose parent is the document node.
            return t_.parent(n) == t_.document();
        case Pseudo::Empty:
            return !t_.hasChildren(n);
        case Pseudo::NthChild:
            return nthMatches(s.a, s.b, t_.childIndex(n));
        case Pseudo::NthLastChild:
            return nthMatches(s.a, s.b, std::int64_t(t_.childCount(n)) - t_.childIndex(n) + 1);
        case Pseudo::NthOfType:
            return nthMatches(s.a, s.b, t_.typeIndex(n));
        case Pseudo::NthLastOfType:
            return nthMatches(s.a, s.b, std::int64_t(t_.typeCount(n)) - t_.typeIndex(n) + 1);
        case Pseudo::OnlyChild:
            return t_.childCount(n) == 1;
        case Pseudo::OnlyOfType:
            return t_.typeCount(n) == 1;
        case Pseudo::Not:
            // :not() fails when any of its compounds matches n.
            for (const Compound& c : s.negated)
                if (matchCompound(c, n))
                    return false;
            return true;
        }
        return false;
    }

    const THtmlTree& t_;
    std::vector<std::uint32_t> types_; // element name id of each compound, by its index
};

} // namespace

// Defined here, where Complex is complete, so TSelector can hold it through a pointer.
struct TSelectorList {
    std::vector<Complex> list;
    std::uint32_t compounds = 0;
};

// The message shows position + 1; position() keeps the zero-based character offset.
TSelectorError::TSelectorError(const std::string& reason, std::size_t position)
    : std::runtime_error(selmsg::fill(selmsg::kAt, reason, std::to_string(position + 1))),
      reason_(reason), position_(position) {}

// maxLength is checked in bytes before any parsing, and the error position is converted to
// characters.
TSelector::TSelector(std::string_view text) : list_(std::make_unique<TSelectorList>()) {
    if (text.size() > maxLength)
        throw TSelectorError(selmsg::fill(selmsg::kTooLong, std::to_string(maxLength)),
                             characters(text, maxLength));
    Parser parser(text);
    list_->list = parser.parseAll(list_->compounds);
}

TSelector::~TSelector() = default;
// Copying duplicates the parsed list rather than sharing it.
TSelector::TSelector(const TSelector& other)
    : list_(std::make_unique<TSelectorList>(*other.list_)) {}
TSelector& TSelector::operator=(const TSelector& other) {
    list_ = std::make_unique<TSelectorList>(*other.list_);
    return *this;
}
TSelector::TSelector(TSelector&&) noexcept = default;
TSelector& TSelector::operator=(TSelector&&) noexcept = default;

// Non-elements never match. A Matcher is built, and every type name looked up, on each call;
// select and first build one for a whole scan.
bool TSelector::matches(const THtmlTree& tree, THtmlNodeId n) const {
    return tree.isElement(n) &&
           Matcher(tree, list_->list, list_->compounds).matches(list_->list, n);
}

// Scope itself is not tested, only nodes after it up to tree.end(scope); results come in
// increasing node id.
std::vector<THtmlNodeId> TSelector::select(const THtmlTree& tree, THtmlNodeId scope) const {
    std::vector<THtmlNodeId> found;
    const Matcher matcher(tree, list_->list, list_->compounds);
    for (THtmlNodeId n = scope + 1; n < tree.end(scope); ++n)
        if (tree.isElement(n) && matcher.matches(list_->list, n))
            found.push_back(n);
    return found;
}

// Same scan as select, stopping at the first element that matches; THtmlTree::npos when none does.
THtmlNodeId TSelector::first(const THtmlTree& tree, THtmlNodeId scope) const {
    const Matcher matcher(tree, list_->list, list_->compounds);
    for (THtmlNodeId n = scope + 1; n < tree.end(scope); ++n)
        if (tree.isElement(n) && matcher.matches(list_->list, n))
            return n;
    return THtmlTree::npos;
}
