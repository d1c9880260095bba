/*
 * Tokenizes a page in one forward pass, with `pos_` as the only cursor. `run` sends each "<" to
 * `readMarkup`, reads each "&" with `readCharRef` and copies other characters into `text_`, whose
 * start `textBegin_` records. The pending text becomes a Text token through `flushText` just
 * before any tag or comment is handled, so tokens keep page order. After a start tag whose name
 * selects raw text, `readRawText` takes the element's contents and stops before its end tag, which
 * the main loop then reads as ordinary markup.
 */
#include "capture/HtmlTokenizer.h"

#include "capture/HtmlCharRefs.h"

#include <algorithm>
#include <unordered_set>

namespace {

using View = std::u16string_view;
// Also marks `textBegin_` as holding no pending text.
constexpr std::size_t npos = View::npos;

bool isTagSpace(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' ';
}

bool isAsciiAlpha(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t lowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// `lowerNeedle` must already be lower case, and only ASCII letters of `text` are folded: "SCRIPT"
// matches u"script". A needle that would run past the end of the text is no match.
bool startsWithNoCase(View text, std::size_t at, View lowerNeedle) {
    if (at + lowerNeedle.size() > text.size())
        return false;
    for (std::size_t k = 0; k < lowerNeedle.size(); ++k)
        if (lowerAscii(text[at + k]) != lowerNeedle[k])
            return false;
    return true;
}

// How the text after a start tag of this name is read.
enum class Content { Markup, RawText, RcData, PlainText };

// The name arrives lower-cased from `readTag`, so "SCRIPT" and "Script" both give RawText;
// unlisted names give Markup.
Content contentOf(View name) {
    // Scripting is on in a browser, so noscript holds raw text.
    static constexpr View raw[] = {u"script",  u"style",    u"xmp",     u"iframe",
                                   u"noembed", u"noframes", u"noscript"};
    if (std::find(std::begin(raw), std::end(raw), name) != std::end(raw))
        return Content::RawText;
    if (name == u"title" || name == u"textarea")
        return Content::RcData;
    if (name == u"plaintext")
        return Content::PlainText;
    return Content::Markup;
}

// Whether "</name" or "<name" at `at` (the name starting at `nameAt`) is
// followed by what ends a tag name: white space, "/" or ">".
bool isTagNamed(View text, std::size_t nameAt, View lowerName) {
    // An end of page right after the name also counts, so a page that ends in "</script" names the
    // script.
    const std::size_t after = nameAt + lowerName.size();
    return startsWithNoCase(text, nameAt, lowerName) &&
           (after >= text.size() || isTagSpace(text[after]) || text[after] == u'/' ||
            text[after] == u'>');
}

// Where the script text that starts at `from` ends: at the "</script" that
// closes it. Inside "<!--" a "<script" opens a nested part in which
// "</script" does not close the element, until "</script" or "-->" ends
// that part, as browsers read old pages that hide scripts in comments.
std::size_t scriptEnd(View text, std::size_t from) {
    // Example "<!--<script>a</script></script>": "<!--" gives Escaped, "<script" gives
    // DoubleEscaped, the first "</script" gives Escaped again, and the second "</script" is
    // returned as the end.
    enum class State { Data, Escaped, DoubleEscaped } state = State::Data;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text.substr(i, 3) == u"-->") {
            if (state != State::Data)
                state = State::Data;
            // Together with the loop's ++i this steps past all three characters of "-->".
            i += 2;
            continue;
        }
        if (text[i] != u'<')
            continue;
        if (state == State::Data) {
            if (text.substr(i, 4) == u"<!--") {
                state = State::Escaped;
                // The "--" of "<!--" may also begin its "-->".
                i += 1;
            } else if (text.substr(i, 2) == u"</" && isTagNamed(text, i + 2, u"script")) {
                return i;
            }
        } else if (state == State::Escaped) {
            if (text.substr(i, 2) == u"</" && isTagNamed(text, i + 2, u"script"))
                return i;
            if (isTagNamed(text, i + 1, u"script"))
                state = State::DoubleEscaped;
        } else if (text.substr(i, 2) == u"</" && isTagNamed(text, i + 2, u"script")) {
            state = State::Escaped;
        }
    }
    // Without a closing "</script" the script runs to the end of the page.
    return text.size();
}

class Tokenizer {
public:
    explicit Tokenizer(View page) : page_(page) {}

    // Each branch advances `pos_` by at least one unit, so the loop ends. A "&" that starts no
    // reference is kept as a literal "&". Plain runs are copied up to the next "<" or "&", or to
    // the end when `find_first_of` returns npos, and NUL characters are left out.
    std::vector<THtmlToken> run() {
        while (pos_ < page_.size()) {
            const char16_t c = page_[pos_];
            if (c == u'<') {
                readMarkup();
            } else if (c == u'&') {
                if (textBegin_ == npos)
                    textBegin_ = pos_;
                if (const std::size_t used =
                        readCharRef(page_, pos_, THtmlRefContext::Text, text_)) {
                    pos_ += used;
                } else {
                    text_ += u'&';
                    ++pos_;
                }
            } else {
                if (textBegin_ == npos)
                    textBegin_ = pos_;
                const std::size_t stop = std::min(page_.find_first_of(u"<&", pos_), page_.size());
                for (; pos_ < stop; ++pos_)
                    if (page_[pos_] != 0)
                        text_ += page_[pos_];
            }
        }
        flushText(page_.size());
        // `tokenizeHtml` calls `run` once on a fresh Tokenizer, so moving the list out leaves
        // nothing behind that is read again.
        return std::move(tokens_);
    }

private:
    // `end` is where the text stops, which is the "<" of the markup that interrupts it. When only
    // NULs were seen, `textBegin_` is set but `text_` is empty, and nothing is emitted. The reset
    // happens in every case so the next run gets a fresh start.
    void flushText(std::size_t end) {
        if (textBegin_ != npos && !text_.empty()) {
            THtmlToken token;
            token.kind = THtmlTokenKind::Text;
            token.text = std::move(text_);
            token.begin = textBegin_;
            token.end = end;
            tokens_.push_back(std::move(token));
        }
        text_.clear();
        textBegin_ = npos;
    }

    // At a "<": a tag, a comment or the like, or a "<" that is only text.
    void readMarkup() {
        const std::size_t lt = pos_;
        const std::size_t next = lt + 1;
        if (next < page_.size() && isAsciiAlpha(page_[next])) {
            readTag(lt, next, false);
        } else if (next < page_.size() && page_[next] == u'/') {
            const std::size_t after = next + 1;
            if (after < page_.size() && isAsciiAlpha(page_[after])) {
                readTag(lt, after, true);
            } else if (after < page_.size() && page_[after] == u'>') {
                flushText(lt);
                pos_ = after + 1; // "</>" is nothing
            } else if (after >= page_.size()) {
                appendText(lt, u"</");
                pos_ = page_.size();
            } else {
                skipBogusComment(lt, after);
            }
        } else if (next < page_.size() && page_[next] == u'!') {
            if (page_.substr(next + 1, 2) == u"--")
                skipComment(lt, next + 3);
            else
                skipBogusComment(lt, next + 1);
        } else if (next < page_.size() && page_[next] == u'?') {
            skipBogusComment(lt, next);
        } else {
            appendText(lt, u"<");
            pos_ = next;
        }
    }

    // The begin of a text run stays at its first piece when later pieces are appended.
    void appendText(std::size_t at, View text) {
        if (textBegin_ == npos)
            textBegin_ = at;
        text_ += text;
    }

    // Doctypes, "<?...>", "<!...>" and "</ ...>" run to the next ">".
    void skipBogusComment(std::size_t lt, std::size_t from) {
        flushText(lt);
        const std::size_t gt = page_.find(u'>', from);
        pos_ = gt == npos ? page_.size() : gt + 1;
    }

    // A comment ends at the first "-->" or "--!>"; "<!-->" and "<!--->" are
    // whole comments; an unclosed one runs to the end of the page.
    void skipComment(std::size_t lt, std::size_t from) {
        flushText(lt);
        if (page_.substr(from, 1) == u">") {
            pos_ = from + 1;
            return;
        }
        if (page_.substr(from, 2) == u"->") {
            pos_ = from + 2;
            return;
        }
        // One pass over the "--"s, so that a page of many comments is read
        // in time proportional to its length.
        for (std::size_t dashes = page_.find(u"--", from); dashes != npos;
             dashes = page_.find(u"--", dashes + 1)) {
            if (page_.substr(dashes + 2, 1) == u">") {
                pos_ = dashes + 3;
                return;
            }
            if (page_.substr(dashes + 2, 2) == u"!>") {
                pos_ = dashes + 4;
                return;
            }
        }
        pos_ = page_.size();
    }

    // Names and attribute names are lower-cased ASCII, with NUL turned into U+FFFD.
    void readTag(std::size_t lt, std::size_t nameStart, bool endTag) {
        THtmlToken token;
        token.kind = endTag ? THtmlTokenKind::EndTag : THtmlTokenKind::StartTag;
        token.begin = lt;
        std::size_t i = nameStart;
        const std::size_t n = page_.size();
        // The first of two attributes of one name counts; a set keeps a tag
        // of very many attributes linear.
        std::unordered_set<std::u16string> names;
        while (i < n && !isTagSpace(page_[i]) && page_[i] != u'/' && page_[i] != u'>') {
            token.name += page_[i] == 0 ? u'\xFFFD' : lowerAscii(page_[i]);
            ++i;
        }
        // Attributes, until the ">".
        while (true) {
            // A "/" between attributes is skipped like white space; `selfClosing` is set only by a
            // "/" directly before ">".
            while (i < n && (isTagSpace(page_[i]) || page_[i] == u'/')) {
                if (page_[i] == u'/' && i + 1 < n && page_[i + 1] == u'>')
                    token.selfClosing = true;
                ++i;
            }
            // A page that ends inside a tag drops the tag, along with everything after its "<".
            if (i >= n)
                return dropUnfinishedTag(lt);
            if (page_[i] == u'>')
                break;
            // "<a ==b>" gives the name "=" with the value "b", because the first character is
            // taken before "=" is checked.
            THtmlAttribute attribute;
            // A name may begin with "=".
            do {
                attribute.name += page_[i] == 0 ? u'\xFFFD' : lowerAscii(page_[i]);
                ++i;
            } while (i < n && !isTagSpace(page_[i]) && page_[i] != u'/' && page_[i] != u'>' &&
                     page_[i] != u'=');
            while (i < n && isTagSpace(page_[i]))
                ++i;
            // With ">" right after "=", the attribute keeps an empty value and an empty range.
            if (i < n && page_[i] == u'=') {
                ++i;
                while (i < n && isTagSpace(page_[i]))
                    ++i;
                if (i >= n)
                    return dropUnfinishedTag(lt);
                // A quoted value may hold ">" and line breaks; a quote that is never closed drops
                // the whole tag.
                if (page_[i] == u'"' || page_[i] == u'\'') {
                    const char16_t quote = page_[i++];
                    const std::size_t close = page_.find(quote, i);
                    if (close == npos)
                        return dropUnfinishedTag(lt);
                    attribute.value = attributeText(page_.substr(i, close - i));
                    attribute.valueBegin = i;
                    attribute.valueEnd = close;
                    i = close + 1;
                } else if (page_[i] != u'>') {
                    const std::size_t start = i;
                    while (i < n && !isTagSpace(page_[i]) && page_[i] != u'>')
                        ++i;
                    attribute.value = attributeText(page_.substr(start, i - start));
                    attribute.valueBegin = start;
                    attribute.valueEnd = i;
                }
            }
            // A repeated name is read past but not kept, so the first occurrence wins.
            if (names.insert(attribute.name).second)
                token.attributes.push_back(std::move(attribute));
        }
        // i stands on the ">".
        flushText(lt);
        pos_ = i + 1;
        token.end = pos_;
        // The name is copied because the token is moved into the list before `readRawText` needs
        // the name.
        const Content content = endTag ? Content::Markup : contentOf(token.name);
        const std::u16string name = token.name;
        tokens_.push_back(std::move(token));
        if (content != Content::Markup)
            readRawText(name, content);
    }

    void dropUnfinishedTag(std::size_t lt) {
        flushText(lt);
        pos_ = page_.size();
    }

    // Unlike page text, where NULs are dropped, a NUL in a value becomes U+FFFD.
    static std::u16string attributeText(View raw) {
        std::u16string value = decodeCharRefs(raw, THtmlRefContext::Attribute);
        std::replace(value.begin(), value.end(), u'\0', u'\xFFFD');
        return value;
    }

    // The element's contents up to its end tag ("</name" then a space, "/"
    // or ">"), which is left for the markup that follows.
    void readRawText(const std::u16string& name, Content content) {
        const std::size_t start = pos_;
        std::size_t end = page_.size();
        if (name == u"script") {
            end = scriptEnd(page_, start);
        } else if (content != Content::PlainText) {
            for (std::size_t at = page_.find(u"</", start); at != npos;
                 at = page_.find(u"</", at + 2)) {
                if (isTagNamed(page_, at + 2, name)) {
                    end = at;
                    break;
                }
            }
        }
        THtmlToken token;
        token.kind = THtmlTokenKind::RawText;
        token.name = name;
        const View raw = page_.substr(start, end - start);
        // Only RCDATA (title, textarea) has its references decoded; raw text is kept exactly as
        // written, NULs included.
        token.text = content == Content::RcData ? decodeCharRefs(raw, THtmlRefContext::Text)
                                                : std::u16string(raw);
        token.begin = start;
        token.end = end;
        if (!token.text.empty())
            tokens_.push_back(std::move(token));
        // The end tag is left to the main loop, which reads it as an ordinary end tag.
        pos_ = end;
    }

    // A view only: the page must outlive the tokenizer, while token positions are offsets into it.
    View page_;
    std::size_t pos_ = 0;
    std::u16string text_;
    std::size_t textBegin_ = npos;
    std::vector<THtmlToken> tokens_;
};

} // namespace

// A linear search; `readTag` keeps only the first attribute of a name, so at most one can match.
// The pointer stays valid as long as the token is neither changed nor destroyed.
const std::u16string* THtmlToken::attribute(std::u16string_view attributeName) const {
    for (const THtmlAttribute& a : attributes)
        if (a.name == attributeName)
            return &a.value;
    return nullptr;
}

std::vector<THtmlToken> tokenizeHtml(std::u16string_view page) {
    return Tokenizer(page).run();
}
