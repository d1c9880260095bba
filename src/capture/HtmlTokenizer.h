#pragma once
// An HTML page split into tags and text the way a web browser's tokenizer
// splits it: tag and attribute names in lower case, attribute values and text
// with their character references decoded, the first of two attributes of the
// same name kept, comments, doctypes and processing instructions dropped, and
// the contents of script, style and the other raw-text elements kept whole
// as raw text, so markup inside them is no markup.
//
// Plain C++, no state. Any text is accepted; nothing is ever rejected.
// Left out, as pages rarely depend on it: the CDATA sections of SVG and
// MathML, which are read as the comments HTML makes of them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct THtmlAttribute {
    std::u16string name;  // lower-case ASCII letters
    std::u16string value; // references decoded
    // Where the value stands in the page as written, quotes not included;
    // an empty range for an attribute written without a value.
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

enum class THtmlTokenKind {
    StartTag,
    EndTag,
    Text,    // page text, references decoded, NUL characters dropped
    RawText, // the contents of a raw-text or RCDATA element; `name` says which
};

struct THtmlToken {
    THtmlTokenKind kind = THtmlTokenKind::Text;
    std::u16string name; // the tag's name, or for raw text the element's
    std::vector<THtmlAttribute> attributes;
    bool selfClosing = false;
    std::u16string text;
    // Where the token stands in the page, in code units: [begin, end).
    std::size_t begin = 0;
    std::size_t end = 0;

    // The value of the named (lower-case) attribute, or null without one.
    const std::u16string* attribute(std::u16string_view attributeName) const;
};

// The page's tokens in page order. An unfinished tag at the end of the page
// is dropped, as browsers drop it.
std::vector<THtmlToken> tokenizeHtml(std::u16string_view page);
