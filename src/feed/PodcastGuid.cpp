/*
 * Derives podcast:guid values. podcastGuidName reduces an address to the name, and podcastGuidFor
 * hashes the namespace bytes followed by that name with sha1, stamps the version and variant bits,
 * and formats 16 digest bytes as a hyphenated lower-case UUID. isUuidForm checks only the layout.
 */
#include "feed/PodcastGuid.h"

#include "xml/XmlUtf8.h"

namespace {

// The namespace bytes that UUID version 5 hashes ahead of the name.
constexpr std::array<std::uint8_t, 16> PodcastGuidNamespace = {
    0xea, 0xd4, 0xc2, 0x36, 0xbf, 0x58, 0x58, 0xc6, 0xa2, 0xc6, 0xa6, 0xb2, 0x8d, 0x12, 0x8c, 0xb6};

std::uint32_t rotl(std::uint32_t x, int n) {
    // Only called with shifts of 1, 5 and 30.
    return (x << n) | (x >> (32 - n));
}

bool isHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

std::array<std::uint8_t, 20> sha1(std::string_view bytes) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string message(bytes);
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // Padding is one 0x80 byte, zeros until the length is 56 modulo 64, then the bit length as 8
    // big-endian bytes: a 3-byte input fills one 64-byte block, and a 56-byte input needs two.
    message += '\x80';
    while (message.size() % 64 != 56)
        message += '\0';
    for (int i = 7; i >= 0; --i)
        message += static_cast<char>((bits >> (i * 8)) & 0xFF);
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(message.data() + block + i * 4);
            w[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                   (std::uint32_t(p[2]) << 8) | p[3];
        }
        // Expands the block's 16 words to the 80 the rounds use.
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> out;
    for (int i = 0; i < 20; ++i)
        out[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

std::string podcastGuidName(std::u16string_view feedAddress) {
    std::u16string_view v = feedAddress;
    while (!v.empty() && (v.front() == u' ' || v.front() == u'\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == u' ' || v.back() == u'\t'))
        v.remove_suffix(1);
    // Everything up to and including the first "://" goes, wherever it stands; case, query and
    // fragment are kept.
    if (const std::size_t scheme = v.find(u"://"); scheme != std::u16string_view::npos)
        v.remove_prefix(scheme + 3);
    while (!v.empty() && v.back() == u'/')
        v.remove_suffix(1);
    return utf16ToUtf8(v);
}

std::u16string podcastGuidFor(std::u16string_view feedAddress) {
    std::string input(PodcastGuidNamespace.begin(), PodcastGuidNamespace.end());
    input += podcastGuidName(feedAddress);
    // Only the first 16 of the 20 digest bytes reach the output.
    std::array<std::uint8_t, 20> d = sha1(input);
    d[6] = static_cast<std::uint8_t>((d[6] & 0x0F) | 0x50); // version 5
    d[8] = static_cast<std::uint8_t>((d[8] & 0x3F) | 0x80); // the RFC 4122 variant
    static constexpr char16_t Hex[] = u"0123456789abcdef";
    std::u16string out;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give 8-4-4-4-12 hex digits, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += u'-';
        out += Hex[d[i] >> 4];
        out += Hex[d[i] & 0x0F];
    }
    return out;
}

bool isUuidForm(std::u16string_view text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Upper-case digits pass, and the version and variant digits are not checked.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHex(text[i]))
            return false;
    }
    return true;
}
