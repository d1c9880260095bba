#pragma once
// Link addresses of selector capture, resolved as the WHATWG URL standard
// says (what a browser does with an href): relative references against a
// base, white space and backslashes as browsers read them, dot segments,
// percent-encoding of what an address may not hold, lower-case scheme and
// host, default ports dropped, non-ASCII host labels in Punycode.
//
// Not covered: the full IDNA mapping (host labels are only lower-cased before
// Punycode), IPv4 numbers in other forms than dotted decimal, and query
// encodings other than UTF-8 (pages reach the capture decoded to UTF-8).

#include <optional>
#include <string>
#include <string_view>

// `input` (UTF-8) resolved against the absolute address `base` (empty when
// there is none), serialised; nullopt when the standard says it fails.
std::optional<std::string> resolveUrl(std::string_view base, std::string_view input);

// The base address of a page at `pageAddress` whose first <base href> holds
// `baseHref` (nullopt when it has none): the href resolved against the page
// address, or the page address when that fails.
std::string pageBaseUrl(std::string_view pageAddress, const std::optional<std::string>& baseHref);
