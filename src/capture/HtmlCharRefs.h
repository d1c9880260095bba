#pragma once
// Character references of HTML ("&amp;", "&eacute", "&#233;", "&#xE9;") read
// as a web browser reads them: the whole table of named references, legacy
// names without ";" included, and numeric references with the browsers'
// repairs. Plain C++, no state.

#include <cstddef>
#include <string>
#include <string_view>

// Where the text stands: an attribute value keeps "&name" that a legacy name
// begins when "=" or a letter or digit follows it, so that addresses such as
// "?a=1&copy=2" survive.
enum class THtmlRefContext { Text, Attribute };

// Reads the reference that starts with the "&" at `text[at]` and appends its
// characters to `out` as UTF-16. Returns how many code units it consumed;
// 0 when no reference starts there, and then nothing is appended.
std::size_t readCharRef(std::u16string_view text, std::size_t at, THtmlRefContext context,
                        std::u16string& out);

// The text with every character reference replaced by its characters.
std::u16string decodeCharRefs(std::u16string_view text, THtmlRefContext context);
