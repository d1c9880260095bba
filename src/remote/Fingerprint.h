#pragma once
// SHA-256 and base64, for SSH host keys as OpenSSH shows and stores them.

#include <array>
#include <string>
#include <string_view>

std::array<unsigned char, 32> sha256(std::string_view data);

// The base64 text of bytes; padded with "=" to a multiple of four when asked.
std::string base64(std::string_view bytes, bool padded);
// The bytes of a base64 text, up to its first character that is no base64
// digit (padding included).
std::string unbase64(std::string_view text);

// The fingerprint OpenSSH shows for a public key blob (the bytes the base64
// text of a known_hosts line holds): "SHA256:" and the base64 of its SHA-256
// digest, without padding.
std::string hostKeyFingerprint(std::string_view keyBlob);
