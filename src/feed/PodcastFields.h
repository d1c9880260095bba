#pragma once
// The podcast fields of a feed: Apple's iTunes vocabulary and the Podcasting
// 2.0 namespace, read from and written to the feed document by element name.
//
// Every value is the text as it stands in the feed (trimmed of surrounding
// blanks); an empty value means "not set". Reading takes the first element of
// each name, wherever it stands among its siblings; names are compared
// exactly, whatever the document's IgnoreCase, as podcast apps do.
//
// Writing compares each part (an element's text, one of its attributes, a
// child's text or attribute) with what the document holds and touches only
// the parts that differ: an unchanged feed comes out unchanged, whatever its
// spelling of a value. An element whose parts are all emptied is removed; a
// missing one is added after the last podcast element of its parent (a new
// channel element otherwise goes before the first item, a new item element
// at the end of the item). The namespace a new element needs is declared on
// the document element ("rss") when it is not declared there yet.

#include "xml/XmlDom.h"

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::u16string_view ItunesNamespace =
    u"http://www.itunes.com/dtds/podcast-1.0.dtd";
inline constexpr std::u16string_view PodcastNamespace = u"https://podcastindex.org/namespace/1.0";

struct PodcastChannel {
    std::u16string author;          // itunes:author
    std::u16string ownerName;       // itunes:owner/itunes:name
    std::u16string ownerEmail;      // itunes:owner/itunes:email
    std::u16string image;           // itunes:image href
    std::u16string category;        // itunes:category text (the first one)
    std::u16string subcategory;     // the itunes:category text inside it
    std::u16string explicitContent; // itunes:explicit: "true" or "false"
    std::u16string type;            // itunes:type: "episodic" or "serial"
    std::u16string newFeedUrl;      // itunes:new-feed-url
    bool block = false;             // itunes:block "Yes"
    bool complete = false;          // itunes:complete "Yes"
    std::u16string guid;            // podcast:guid
    std::u16string locked;          // podcast:locked: "yes" or "no"
    std::u16string lockedOwner;     // podcast:locked owner
    std::u16string fundingUrl;      // podcast:funding url
    std::u16string fundingText;     // podcast:funding text

    bool operator==(const PodcastChannel&) const = default;
};

struct PodcastItem {
    std::u16string duration;        // itunes:duration, like "01:02:03"
    std::u16string episode;         // itunes:episode
    std::u16string season;          // itunes:season
    std::u16string episodeType;     // itunes:episodeType: "full", "trailer" or "bonus"
    std::u16string explicitContent; // itunes:explicit
    std::u16string image;           // itunes:image href
    std::u16string title;           // itunes:title
    std::u16string transcriptUrl;   // podcast:transcript url (the first one)
    std::u16string transcriptType;  // podcast:transcript type
    std::u16string chaptersUrl;     // podcast:chapters url
    std::u16string chaptersType;    // podcast:chapters type
    std::u16string personName;      // podcast:person text (the first one)
    std::u16string personRole;      // podcast:person role
    std::u16string personHref;      // podcast:person href
    std::u16string personImg;       // podcast:person img
    std::u16string podcastSeason;   // podcast:season
    std::u16string podcastEpisode;  // podcast:episode

    bool operator==(const PodcastItem&) const = default;
};

// The channel's podcast fields; all empty without a channel.
PodcastChannel readPodcastChannel(const TXmlDocumentPtr& doc);
// Writes what differs from readPodcastChannel(doc). Returns whether the
// document changed; false (and nothing written) without a channel.
bool writePodcastChannel(const TXmlDocumentPtr& doc, const PodcastChannel& fields);

// One item's podcast fields; all empty for a null item.
PodcastItem readPodcastItem(const TXmlNodePtr& item);
// Writes what differs from readPodcastItem(item); item belongs to doc.
// Returns whether the document changed.
bool writePodcastItem(const TXmlDocumentPtr& doc, const TXmlNodePtr& item,
                      const PodcastItem& fields);

// The document element declares xmlns:itunes (the Podcast page is shown
// without being asked for).
bool declaresItunesNamespace(const TXmlDocumentPtr& doc);
