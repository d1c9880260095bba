#pragma once
// Web addresses read as the WHATWG URL standard has browsers read them, for
// the two schemes a feed's links lead to: "http" and "https".
//
// An address is taken from an attribute's (already decoded) value: spaces
// and control characters around it are trimmed, tabs and line breaks inside
// it removed, "\" read as "/", relative and scheme-relative forms resolved
// against a base, "." and ".." segments removed, the host lower-cased (an
// international name becomes its punycode form, a number its dotted IPv4
// form, an IPv6 address its shortest form), a default port dropped, and
// every character that may not stand in an address percent-encoded as UTF-8.
// Anything that does not come out as an http or https address is no web
// address. Plain values; QtCore only, for the international host names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TWebAddress {
    std::string scheme; // "http" or "https"
    std::string username;
    std::string password;
    std::string host; // never empty
    int port = -1;    // -1: the scheme's default
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The address as text, percent-encoded ASCII throughout. A "\" that the
    // standard leaves in a query or fragment is written "%5C", so every
    // address passes a feed check's rules for addresses.
    std::string href() const;
    // The same without its fragment: the page the address leads to.
    std::string page() const;
};

// The input read as an address, resolved against `base` when given. Empty
// when it is no http or https address (another scheme, such as "mailto:" or
// "javascript:", a relative address without a base, or one the standard
// refuses, such as a bad host or port).
std::optional<TWebAddress> parseWebAddress(std::u16string_view input,
                                           const TWebAddress* base = nullptr);
