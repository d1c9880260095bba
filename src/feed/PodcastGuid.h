#pragma once
// podcast:guid, the identity a podcast keeps for life: a UUID version 5 in
// the Podcasting 2.0 namespace, made once from the feed's address.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// SHA-1 of the bytes (FIPS 180-4); UUID version 5 needs nothing else of it.
std::array<std::uint8_t, 20> sha1(std::string_view bytes);

// The name the UUID is made from: the address without its scheme ("https://")
// and without trailing slashes.
std::string podcastGuidName(std::u16string_view feedAddress);

// The UUID v5 of podcastGuidName(feedAddress) (as UTF-8) in the namespace
// ead4c236-bf58-58c6-a2c6-a6b28d128cb6, in lower case with hyphens.
std::u16string podcastGuidFor(std::u16string_view feedAddress);

// 8-4-4-4-12 hexadecimal digits, as podcast:guid is written.
bool isUuidForm(std::u16string_view text);
