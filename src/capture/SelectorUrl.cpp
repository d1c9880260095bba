/*
 * Resolves a possibly relative address against a page address the way browsers do, and writes the
 * result back as one normalised string. resolveUrl cleans both texts, parses the base on its own,
 * then parses the input against the parsed base. parse decides from the scheme whether the input
 * is absolute, scheme-relative, rooted or relative, and hands the authority, path, query and
 * fragment to helpers that percent-encode each part with its own character set. Hosts of special
 * schemes are lowercased and non-ASCII labels become punycode, while "." and ".." path segments
 * are collapsed. serialise rebuilds the text from the Url record, leaving out a scheme's default
 * port.
 */
#include "capture/SelectorUrl.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// host is absent for an address without an authority and present but empty for a plain file: path;
// when opaque is set, opaquePath is written instead of the segment list. query and fragment are
// optional so that an empty "?" or "#" still serialises.
struct Url {
    std::string scheme;
    std::string userinfo; // "user:pass", already encoded
    std::optional<std::string> host;
    std::string port; // empty: default
    bool opaque = false;
    std::string opaquePath;
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // These schemes take "\" as a slash, encode ' in the query, and need a non-empty host unless
    // the scheme is file.
    bool special() const {
        return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ws" ||
               scheme == "wss" || scheme == "file";
    }
};

const char* defaultPort(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws")
        return "80";
    if (scheme == "https" || scheme == "wss")
        return "443";
    if (scheme == "ftp")
        return "21";
    return "";
}

bool alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

enum class Set { Fragment, Query, SpecialQuery, Path, Userinfo, Opaque };

// Control bytes, DEL and every byte of 0x80 or above are always encoded, so UTF-8 text comes out
// as one %XX per byte; the opaque set encodes nothing else.
bool encodes(Set set, unsigned char c) {
    if (c < 0x20 || c >= 0x7F)
        return true;
    if (set == Set::Opaque)
        return false;
    // The path and userinfo sets extend the fragment set; the query sets are listed on their own
    // and leave "`" as written.
    const bool fragment = c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    switch (set) {
    case Set::Fragment:
        return fragment;
    case Set::Query:
    case Set::SpecialQuery:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' ||
               (set == Set::SpecialQuery && c == '\'');
    case Set::Path:
        return fragment || c == '#' || c == '?' || c == '{' || c == '}';
    case Set::Userinfo:
        return fragment || c == '#' || c == '?' || c == '{' || c == '}' || c == '/' || c == ':' ||
               c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
    case Set::Opaque:
        break;
    }
    return false;
}

std::string encoded(std::string_view s, Set set) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (encodes(set, c)) {
            out += '%';
            // Uses two uppercase hex digits per byte, so a space becomes %20 and é (C3 A9 in
            // UTF-8) becomes %C3%A9.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (digit(c))
        return c - '0';
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a % followed by two hex digits is decoded; "%zz" and any other % stay as written.
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// UTF-8 to code points; a bad sequence gives U+FFFD.
std::u32string codePoints(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
        // is 4. A stray continuation byte, any other lead, or a sequence cut off by the end yields
        // U+FFFD and moves on by one byte.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
        // 0x07 for four.
        char32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok = ok && (d & 0xC0) == 0x80;
            cp = cp << 6 | (d & 0x3F);
        }
        out += ok ? cp : U'\uFFFD';
        // A bad continuation byte consumes only the lead, so the following byte is examined again
        // as a possible lead.
        i += ok ? static_cast<std::size_t>(len) : 1;
    }
    return out;
}

// RFC 3492 encoding of one label.
std::optional<std::string> punycode(const std::u32string& label) {
    constexpr std::uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
    auto digitChar = [](std::uint32_t d) {
        return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26);
    };
    // Recomputes bias after each encoded code point: the first delta is divided by damp and later
    // ones by 2, then the result is scaled down in steps of base - tmin until it is small enough.
    auto adapt = [&](std::uint32_t delta, std::uint32_t points, bool first) {
        delta = first ? delta / damp : delta / 2;
        delta += delta / points;
        std::uint32_t k = 0;
        while (delta > ((base - tmin) * tmax) / 2) {
            delta /= base - tmin;
            k += base;
        }
        return k + (base - tmin + 1) * delta / (delta + skew);
    };
    std::string out;
    // The ASCII code points are copied first in their order, followed by "-" only when there are
    // any; the other code points are encoded after it.
    for (char32_t c : label)
        if (c < 0x80)
            out += static_cast<char>(c);
    const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
    if (basic > 0)
        out += '-';
    std::uint32_t n = 0x80, delta = 0, bias = 72, handled = basic;
    while (handled < label.size()) {
        // m is the smallest code point of the label that is at least n, i.e. the next one to
        // encode; delta advances by (m - n) times the number of handled points plus one.
        std::uint32_t m = 0xFFFFFFFF;
        for (char32_t c : label)
            if (c >= n && c < m)
                m = c;
        // A delta that would pass 32 bits makes the label unencodable instead of wrapping.
        if ((m - n) > (0xFFFFFFFF - delta) / (handled + 1))
            return std::nullopt;
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t c : label) {
            if (c < n && ++delta == 0)
                return std::nullopt;
            if (c != n)
                continue;
            std::uint32_t q = delta;
            // Each delta is written as a variable-length number of base-36 digits, with thresholds
            // t taken from the current bias.
            for (std::uint32_t k = base;; k += base) {
                const std::uint32_t t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
                if (q < t)
                    break;
                out += digitChar(t + (q - t) % (base - t));
                q = (q - t) / (base - t);
            }
            out += digitChar(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    // For example, "bücher" gives "xn--bcher-kva".
    return "xn--" + out;
}

std::optional<std::string> parseHost(std::string_view input, bool special) {
    // A bracketed host is accepted only when its inside holds hex digits, ":" and "."; it is
    // lowercased and keeps its brackets.
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']')
            return std::nullopt;
        for (char c : input.substr(1, input.size() - 2))
            if (!(hexDigit(c) >= 0 || c == ':' || c == '.'))
                return std::nullopt;
        std::string out;
        for (char c : input)
            out += lower(c);
        return out;
    }
    // Hosts of other schemes keep their case and only have control and non-ASCII bytes encoded.
    if (!special)
        return encoded(input, Set::Opaque);
    // Special hosts are percent-decoded before the check, so "%41" reads as "A" and is lowercased
    // to "a"; a forbidden character, written or encoded, rejects the whole address.
    const std::string decoded = percentDecoded(input);
    std::string out;
    bool ascii = true;
    for (char c : decoded) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F ||
            std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos)
            return std::nullopt;
        ascii = ascii && u < 0x80;
        out += lower(c);
    }
    // An all-ASCII host is returned lowercased; only a host with a non-ASCII byte goes through
    // per-label punycode.
    if (ascii)
        return out;
    std::string idna;
    std::size_t start = 0;
    // Using <= lets a trailing dot yield one more empty label, so "a.b." keeps its final dot.
    while (start <= out.size()) {
        std::size_t dot = out.find('.', start);
        if (dot == std::string::npos)
            dot = out.size();
        const std::u32string label = codePoints(std::string_view(out).substr(start, dot - start));
        // A label holding invalid UTF-8 is rejected instead of being encoded with replacement
        // characters.
        if (label.find(U'\uFFFD') != std::u32string::npos)
            return std::nullopt;
        if (std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; })) {
            idna += out.substr(start, dot - start);
        } else {
            auto encodedLabel = punycode(label);
            if (!encodedLabel)
                return std::nullopt;
            idna += *encodedLabel;
        }
        if (dot < out.size())
            idna += '.';
        start = dot + 1;
    }
    return idna;
}

bool singleDot(std::string_view s) {
    return s == "." || s == "%2e" || s == "%2E";
}

bool doubleDot(std::string_view s) {
    std::string l;
    for (char c : s)
        l += lower(c);
    // Matches ".." spelled with literal or encoded dots in any mix, with %2E in either case.
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

bool slash(char c, bool special) {
    return c == '/' || (special && c == '\\');
}

// The path of `rest` (up to "?" or "#"), added to `url.path`.
void parsePath(Url& url, std::string_view rest) {
    const bool special = url.special();
    std::size_t i = 0;
    // One leading slash is skipped and each later slash starts a segment, so "/a//b" gives the
    // segments "a", "" and "b".
    if (!rest.empty() && slash(rest[0], special))
        i = 1;
    while (true) {
        std::size_t j = i;
        while (j < rest.size() && !slash(rest[j], special))
            ++j;
        const std::string_view segment = rest.substr(i, j - i);
        const bool last = j >= rest.size();
        // ".." removes the previous segment, and when it ends the path an empty segment keeps a
        // trailing slash: "/a/b/.." gives "/a/", and "/a/." gives the same.
        if (doubleDot(segment)) {
            if (!url.path.empty())
                url.path.pop_back();
            if (last)
                url.path.emplace_back();
        } else if (singleDot(segment)) {
            if (last)
                url.path.emplace_back();
        } else {
            url.path.push_back(encoded(segment, Set::Path));
        }
        if (last)
            return;
        i = j + 1;
    }
}

// Splits "?query#fragment" off the end of `rest`, which is shortened to what
// comes before them.
void parseQueryAndFragment(Url& url, std::string_view& rest) {
    // The fragment is cut first, so a "?" after "#" belongs to the fragment: "p#x?y" has no query.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = encoded(rest.substr(hash + 1), Set::Fragment);
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        url.query =
            encoded(rest.substr(question + 1), url.special() ? Set::SpecialQuery : Set::Query);
        rest = rest.substr(0, question);
    }
}

// `rest` starts just after the slashes of "//": authority, path, query, fragment.
bool parseAuthority(Url& url, std::string_view rest) {
    // The query and fragment are split off before the authority is found, so "?" or "#" ends the
    // host even when no path follows.
    parseQueryAndFragment(url, rest);
    const bool special = url.special();
    std::size_t end = 0;
    while (end < rest.size() && !slash(rest[end], special))
        ++end;
    std::string_view authority = rest.substr(0, end);
    // The last "@" ends the credentials, so an "@" inside a password stays in the userinfo:
    // "u:p@ss@host" gives the userinfo "u:p%40ss".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view credentials = authority.substr(0, at);
        const std::size_t colon = credentials.find(':');
        url.userinfo = encoded(credentials.substr(0, colon), Set::Userinfo);
        if (colon != std::string_view::npos)
            url.userinfo += ":" + encoded(credentials.substr(colon + 1), Set::Userinfo);
        if (url.userinfo == ":")
            url.userinfo.clear();
        authority = authority.substr(at + 1);
    }
    std::string_view hostText = authority;
    const std::size_t colon = authority.rfind(':');
    // A colon counts as a port separator only when no "]" follows it, so the colons of "[::1]"
    // stay in the host.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        hostText = authority.substr(0, colon);
        std::string_view port = authority.substr(colon + 1);
        if (!std::all_of(port.begin(), port.end(), digit))
            return false;
        // Leading zeros are dropped before the range check, so "0080" becomes "80" and "000"
        // becomes "0"; more than five digits or a value above 65535 rejects the address.
        while (port.size() > 1 && port.front() == '0')
            port.remove_prefix(1);
        if (port.size() > 5 || (!port.empty() && std::stoul(std::string(port)) > 65535))
            return false;
        url.port = port == defaultPort(url.scheme) ? "" : std::string(port);
    }
    if (hostText.empty() && special && url.scheme != "file")
        return false;
    auto host = parseHost(hostText, special);
    if (!host)
        return false;
    url.host = *host;
    url.path.clear();
    if (end < rest.size() || special)
        parsePath(url, rest.substr(end));
    return true;
}

std::optional<Url> parse(std::string_view input, const Url* base);

std::string serialise(const Url& url) {
    std::string out = url.scheme + ":";
    if (url.host) {
        out += "//";
        if (!url.userinfo.empty())
            out += url.userinfo + "@";
        out += *url.host;
        if (!url.port.empty())
            out += ":" + url.port;
    }
    if (url.opaque) {
        out += url.opaquePath;
    } else {
        // Without a host, a path that starts with an empty segment would serialise as "//..." and
        // read back as an authority, so "/." is written before it.
        if (!url.host && url.path.size() > 1 && url.path[0].empty())
            out += "/.";
        for (const std::string& segment : url.path)
            out += "/" + segment;
    }
    if (url.query)
        out += "?" + *url.query;
    if (url.fragment)
        out += "#" + *url.fragment;
    return out;
}

// Strips what browsers ignore: C0 controls and spaces at the ends, tabs and
// line breaks anywhere.
std::string cleaned(std::string_view input) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
        input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20)
        input.remove_suffix(1);
    std::string out;
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    return out;
}

// A scheme is a letter followed by letters, digits, "+", "-" or "." up to a colon; an input such
// as "a b:x" or "1x:y" is taken as having no scheme.
std::optional<Url> parse(std::string_view text, const Url* base) {
    Url url;
    std::size_t colon = 0;
    if (!text.empty() && alpha(text[0])) {
        colon = 1;
        while (colon < text.size() &&
               (alpha(text[colon]) || digit(text[colon]) || text[colon] == '+' ||
                text[colon] == '-' || text[colon] == '.'))
            ++colon;
        if (colon >= text.size() || text[colon] != ':')
            colon = 0;
    }
    std::string_view rest = text;
    if (colon > 0) {
        for (char c : text.substr(0, colon))
            url.scheme += lower(c);
        rest = text.substr(colon + 1);
        // file: inputs never use the base here: with "//" they carry an authority, otherwise the
        // host is empty and the rest is the path.
        if (url.scheme == "file") {
            if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/')
                return parseAuthority(url, rest.substr(2)) ? std::optional<Url>(url) : std::nullopt;
            parseQueryAndFragment(url, rest);
            url.host = "";
            parsePath(url, rest);
            return url;
        }
        if (url.special()) {
            const bool relative = base && base->scheme == url.scheme && !base->opaque &&
                                  (rest.empty() || !slash(rest[0], true));
            if (!relative) {
                while (!rest.empty() && slash(rest[0], true))
                    rest.remove_prefix(1);
                if (!parseAuthority(url, rest))
                    return std::nullopt;
                return url;
            }
            // "http:page" against an http base is relative to it.
        } else if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
            return parseAuthority(url, rest.substr(2)) ? std::optional<Url>(url) : std::nullopt;
        } else if (!rest.empty() && rest[0] == '/') {
            parseQueryAndFragment(url, rest);
            parsePath(url, rest);
            return url;
        } else {
            // Any other non-special form, such as "mailto:x@y", becomes an opaque path with no
            // host and no segments.
            parseQueryAndFragment(url, rest);
            url.opaque = true;
            url.opaquePath = encoded(rest, Set::Opaque);
            return url;
        }
    }
    // A relative input needs a base, so with an empty base only an absolute input resolves.
    if (!base)
        return std::nullopt;
    // An opaque base takes only a fragment: "#top" against "mailto:x" gives "mailto:x#top", and
    // any other input fails.
    if (base->opaque) {
        if (colon > 0 || rest.empty() || rest[0] != '#')
            return std::nullopt;
        url = *base;
        url.fragment = encoded(rest.substr(1), Set::Fragment);
        return url;
    }
    url.scheme = base->scheme;
    const bool special = url.special();
    if (rest.size() >= 2 && slash(rest[0], special) && slash(rest[1], special)) {
        return parseAuthority(url, rest.substr(2)) ? std::optional<Url>(url) : std::nullopt;
    }
    url.userinfo = base->userinfo;
    url.host = base->host;
    url.port = base->port;
    url.path = base->path;
    // An empty input resolves to the base without its fragment.
    if (rest.empty()) {
        url.query = base->query;
        return url;
    }
    if (rest[0] == '#') {
        url.query = base->query;
        url.fragment = encoded(rest.substr(1), Set::Fragment);
        return url;
    }
    parseQueryAndFragment(url, rest);
    // A query-only input such as "?p=2" keeps the base path and replaces the query, and the base's
    // fragment is not kept.
    if (rest.empty())
        return url;
    // A rooted path replaces the whole base path, while a relative one replaces only the last
    // segment: "img.png" against "/a/b.html" gives "/a/img.png".
    if (slash(rest[0], special)) {
        url.path.clear();
    } else if (!url.path.empty()) {
        url.path.pop_back();
    }
    parsePath(url, rest);
    return url;
}

} // namespace

// A base that does not parse makes every input fail, since no resolution is attempted without it.
std::optional<std::string> resolveUrl(std::string_view base, std::string_view input) {
    std::optional<Url> baseUrl;
    if (!base.empty()) {
        baseUrl = parse(cleaned(base), nullptr);
        if (!baseUrl)
            return std::nullopt;
    }
    const std::optional<Url> url = parse(cleaned(input), baseUrl ? &*baseUrl : nullptr);
    if (!url)
        return std::nullopt;
    return serialise(*url);
}

// A base href that resolves against the page address becomes the base; a missing or unresolvable
// one leaves the page address as the base.
std::string pageBaseUrl(std::string_view pageAddress, const std::optional<std::string>& baseHref) {
    if (baseHref)
        if (auto resolved = resolveUrl(pageAddress, *baseHref))
            return *resolved;
    return std::string(pageAddress);
}
