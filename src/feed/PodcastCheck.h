#pragma once
// What the feed check needs to know about a podcast beyond the document: the
// artwork's first bytes and the enclosures' answers to HEAD, gathered by the
// caller when network checks are asked for. Plain C++, no Qt.

#include "xml/XmlDom.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

// The artwork's first bytes a check reads: a PNG states its size in the
// first 24 bytes, a JPEG in its frame header, which follows the EXIF and
// colour profile segments cameras and editors put first (rarely past 64 KiB).
inline constexpr std::size_t ArtworkProbeBytes = 64 * 1024;

enum class ImageFormat { Unknown, Png, Jpeg, Gif };

struct ImageFacts {
    ImageFormat format = ImageFormat::Unknown;
    // 0 when the bytes end before the size is stated.
    unsigned long width = 0;
    unsigned long height = 0;
};

// The format and size an image's first bytes state.
ImageFacts imageFactsOf(std::string_view firstBytes);

// One address's answer to HEAD.
struct EnclosureProbe {
    // Empty when the server answered; else why it could not be asked.
    std::u16string failure;
    int status = 0;
    // Content-Length, -1 when absent.
    long long length = -1;
    // "Accept-Ranges: bytes".
    bool acceptsRanges = false;
};

// What the network told, by address as the feed writes it. An address the
// maps lack was not fetched, and its rules are not applied.
struct PodcastNetworkFacts {
    // The artwork's first bytes (at most ArtworkProbeBytes).
    std::map<std::u16string, std::string> artwork;
    // Why an artwork address could not be read.
    std::map<std::u16string, std::u16string> artworkFailures;
    std::map<std::u16string, EnclosureProbe> enclosures;
};

// The feed is checked as a podcast: its document element declares the
// iTunes namespace, or an item has an enclosure of an audio or video type.
bool isPodcastFeed(const TXmlDocument& doc);

// The addresses network checks fetch: the channel's itunes:image (first
// bytes) and every item's enclosure url (HEAD), each once, in document order.
struct PodcastAddresses {
    std::vector<std::u16string> artwork;
    std::vector<std::u16string> enclosures;
};
PodcastAddresses podcastAddressesOf(const TXmlDocument& doc);
