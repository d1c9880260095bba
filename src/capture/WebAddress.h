#pragma once
// Addresses read as the WHATWG URL standard has browsers read them: spaces
// and control characters around the text are trimmed, tabs and line breaks
// inside it removed, "\" read as "/" in the web schemes, relative and
// scheme-relative forms resolved against a base, "." and ".." segments
// removed, scheme and host lower-cased (an international name becomes its
// punycode form, a number its dotted IPv4 form, an IPv6 address its shortest
// form), a default port dropped, and every character that may not stand in
// an address percent-encoded as UTF-8.
//
// One parser serves both captures. The capture's links (parseWebAddress)
// take only http and https addresses; selector capture (resolveUrl) follows
// every scheme, as a browser does. Plain C++, so that the selector library
// stays free of Qt.
//
// Not covered: the whole of IDNA (before Punycode a host name's full-width
// forms and ideographic full stops are mapped and its letters lower-cased,
// but it is not normalised, and its labels are checked for length only),
// "file:" addresses beyond the plain "file:///path" forms, and query
// encodings other than UTF-8 (pages reach the capture decoded).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TWebAddress {
    std::string scheme; // lower-case
    std::string username;
    std::string password;
    std::optional<std::string> host; // none in "mailto:a@e.test"; empty in "file:///a"
    int port = -1;                   // -1: the scheme's default
    std::vector<std::string> path;
    // The path of an address that is no hierarchy, such as "mailto:a@e.test"
    // or "javascript:void(0)": everything up to its query, as written.
    std::optional<std::string> opaquePath;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The address as text, percent-encoded ASCII throughout.
    std::string href() const;
    // The same without its fragment: the page the address leads to.
    std::string page() const;
};

// The input read as a web address, resolved against `base` when given. Empty
// when it is no http or https address (another scheme, such as "mailto:" or
// "javascript:", a relative address without a base, or one the standard
// refuses, such as a bad host or port). A "\" that the standard leaves in a
// query or fragment is written "%5C", so every address passes a feed
// check's rules for addresses.
std::optional<TWebAddress> parseWebAddress(std::u16string_view input,
                                           const TWebAddress* base = nullptr);

// `input` (UTF-8) resolved against the absolute address `base` (empty when
// there is none) as a browser resolves an href, in any scheme, serialised;
// nullopt when the standard says it fails.
std::optional<std::string> resolveUrl(std::string_view base, std::string_view input);

// The base address of a page at `pageAddress` whose first <base href> holds
// `baseHref` (nullopt when it has none): the href resolved against the page
// address, or the page address when that fails.
std::string pageBaseUrl(std::string_view pageAddress, const std::optional<std::string>& baseHref);
