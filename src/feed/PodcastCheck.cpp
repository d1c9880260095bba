/*
 * Reads what a podcast check needs from a feed and from raw image bytes. imageFactsOf recognises
 * PNG, JPEG and GIF by their leading signature and reads the pixel size from the header each
 * format uses, passing JPEG to a segment walk. isPodcastFeed decides whether the document is
 * checked as a podcast, and podcastAddressesOf collects the addresses network checks fetch, with
 * duplicates and empty values dropped by addOnce. No state is kept between calls.
 */
#include "feed/PodcastCheck.h"

#include "feed/FeedValues.h"

#include <algorithm>

namespace {

// Reads b[at] to b[at+bytes-1] as one big-endian number; the caller makes sure those bytes lie
// inside b.
unsigned long bigEndian(std::string_view b, std::size_t at, std::size_t bytes) {
    unsigned long v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

ImageFacts jpegFacts(std::string_view b) {
    ImageFacts facts{ImageFormat::Jpeg};
    // Index 2 skips the FF D8 start marker; each segment starts with FF and a marker byte, and
    // most then carry a 2-byte length that counts itself but not the marker.
    std::size_t i = 2;
    while (i + 1 < b.size()) {
        if (static_cast<unsigned char>(b[i]) != 0xFF)
            return facts;
        const unsigned char marker = static_cast<unsigned char>(b[i + 1]);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length follows
        if (marker == 0xD9 || marker == 0xDA || i + 2 > b.size())
            return facts; // the image data starts before any frame header
        const unsigned long length = bigEndian(b, i, 2);
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // A frame header holds the length, one precision byte, then height and width, hence
        // offsets 3 and 5; the first frame header ends the walk whether or not its size fits in b.
        if (frame) {
            if (i + 7 <= b.size() && length >= 7) {
                facts.height = bigEndian(b, i + 3, 2);
                facts.width = bigEndian(b, i + 5, 2);
            }
            return facts;
        }
        if (length < 2)
            return facts;
        // The length covers its own two bytes, so i lands on the next marker: an APP0 marker at 2
        // puts i at 4, and a length of 16 moves it to 20.
        i += length;
    }
    return facts;
}

const TXmlElement* asElement(const TXmlNode* n) {
    return n && n->nodeType() == ELEMENT_NODE ? static_cast<const TXmlElement*>(n) : nullptr;
}

std::u16string attr(const TXmlElement& e, std::u16string_view name) {
    if (const TXmlNamedNodeMap* attrs = e.attributes())
        for (const TXmlAttributePtr& a : attrs->items())
            if (a->nodeName() == name)
                return std::u16string(trimmedValue(a->nodeValue()));
    return {};
}

void addOnce(std::vector<std::u16string>& list, const std::u16string& v) {
    if (!v.empty() && std::find(list.begin(), list.end(), v) == list.end())
        list.push_back(v);
}

} // namespace

ImageFacts imageFactsOf(std::string_view b) {
    if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) {
        ImageFacts facts{ImageFormat::Png};
        // IHDR comes after the 8-byte signature and a 4-byte chunk length, so its type is at 12
        // and width and height are at 16 and 20.
        if (b.size() >= 24 && b.substr(12, 4) == "IHDR") {
            facts.width = bigEndian(b, 16, 4);
            facts.height = bigEndian(b, 20, 4);
        }
        return facts;
    }
    if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF")
        return jpegFacts(b);
    if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) {
        ImageFacts facts{ImageFormat::Gif};
        if (b.size() >= 10) {
            // The GIF screen size is little-endian, unlike PNG and JPEG.
            facts.width =
                static_cast<unsigned char>(b[6]) | (static_cast<unsigned char>(b[7]) << 8);
            facts.height =
                static_cast<unsigned char>(b[8]) | (static_cast<unsigned char>(b[9]) << 8);
        }
        return facts;
    }
    return {};
}

bool isPodcastFeed(const TXmlDocument& doc) {
    const TXmlElementPtr root = doc.documentElement();
    if (!root)
        return false;
    // Only the attribute name is matched, not the namespace URI it binds.
    if (const TXmlNamedNodeMap* attrs = root->attributes())
        for (const TXmlAttributePtr& a : attrs->items())
            if (a->nodeName() == u"xmlns:itunes")
                return true;
    // Enclosures are searched in the whole document, not only under item elements.
    for (const TXmlNodePtr& n : doc.getElementsByTagName(u"enclosure").nodes())
        if (const TXmlElement* e = asElement(n.get()); e && isMediaType(attr(*e, u"type")))
            return true;
    return false;
}

PodcastAddresses podcastAddressesOf(const TXmlDocument& doc) {
    PodcastAddresses out;
    // Only the first itunes:image whose parent is channel counts, and item images are skipped; an
    // empty href there yields no artwork address.
    for (const TXmlNodePtr& n : doc.getElementsByTagName(u"itunes:image").nodes()) {
        const TXmlNodePtr parent = n->parentNode();
        if (parent && parent->nodeName() == u"channel") {
            addOnce(out.artwork, attr(*asElement(n.get()), u"href"));
            break;
        }
    }
    for (const TXmlNodePtr& n : doc.getElementsByTagName(u"enclosure").nodes())
        addOnce(out.enclosures, attr(*asElement(n.get()), u"url"));
    return out;
}
