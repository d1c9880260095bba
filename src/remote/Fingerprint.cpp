/*
 * Computes SHA-256 and base64 by hand and joins them into the fingerprint OpenSSH prints for a
 * host key. sha256 pads its input and runs the compression over each 64-byte block. base64 and
 * unbase64 share one alphabet table. hostKeyFingerprint passes the 32 digest bytes to base64
 * without padding.
 */
#include "remote/Fingerprint.h"

#include <cstdint>
#include <cstring>

namespace {

// A character's index here is its six-bit value, and unbase64 recovers that value as the distance
// from the table's start, so the order is used in both directions.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::array<unsigned char, 32> sha256(std::string_view data) {
    // These are the round constants and initial hash words that SHA-256 defines; each block then
    // updates h in place.
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // Padding is a 0x80 byte, then zero bytes until the length is 8 short of a multiple of 64,
    // then the bit length as 8 big-endian bytes. Empty input gives 1 + 55 + 8 = 64 bytes, one
    // block. 56 input bytes give 57, padded to 120, plus 8 makes 128 bytes, two blocks.
    std::string message(data);
    message += '\x80';
    while (message.size() % 64 != 56)
        message += '\0';
    const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    for (int i = 7; i >= 0; --i)
        message += static_cast<char>((bits >> (i * 8)) & 0xFF);
    // It is only called with n from 2 to 25, so neither shift reaches 32.
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (std::size_t chunk = 0; chunk < message.size(); chunk += 64) {
        uint32_t w[64];
        // Each block's 16 words are read big-endian, with p[0] as the highest byte.
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(message.data() + chunk + 4 * i);
            w[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        }
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            uint32_t choose = (e & f) ^ (~e & g);
            uint32_t t1 = hh + s1 + choose + k[i] + w[i];
            uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            uint32_t t2 = s0 + majority;
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    // The digest is the eight words written big-endian, so h[0]'s top byte becomes out[0].
    std::array<unsigned char, 32> out;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<unsigned char>(h[i] >> (24 - 8 * j));
    return out;
}

std::string base64(std::string_view bytes, bool padded) {
    std::string out;
    std::size_t i = 0;
    // Each whole three-byte group becomes four characters. Writing the test as i + 2 < size avoids
    // unsigned wrap on empty or short input.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                     uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out += kBase64[(v >> s) & 63];
    }
    // If one or two bytes are left, one byte gives two characters plus "==" and two bytes give
    // three plus "=". For example, "M" gives "TQ", or "TQ==" when padded.
    if (i < bytes.size()) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        if (i + 1 < bytes.size())
            out += kBase64[(v >> 6) & 63];
        if (padded)
            out.append(i + 1 < bytes.size() ? 1 : 2, '=');
    }
    return out;
}

std::string unbase64(std::string_view text) {
    std::string out;
    uint32_t v = 0;
    int bits = 0;
    for (char c : text) {
        // The NUL test is needed because strchr would find the table's own terminator for '\0'.
        // Decoding ends at '=' or at any character outside the table. Bits that never fill a byte
        // are dropped.
        const char* p = c ? std::strchr(kBase64, c) : nullptr;
        if (!p)
            break;
        // Only the low bits of v matter. After each output, bits stays below 8, so the bits still
        // needed fit in 32 as older ones shift out.
        v = (v << 6) | static_cast<uint32_t>(p - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xFF);
        }
    }
    return out;
}

std::string hostKeyFingerprint(std::string_view keyBlob) {
    // The 32 digest bytes give 43 unpadded characters: ten full groups of four, plus three for the
    // last two bytes.
    const auto digest = sha256(keyBlob);
    return "SHA256:" +
           base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()),
                  false);
}
