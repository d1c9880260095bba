#pragma once
// Network checks of a podcast: what its artwork and enclosures answer,
// fetched through the program's HTTP client. Each request runs nested in the
// caller, as THttpClient::Get() does; the client must be ready.

#include "feed/PodcastCheck.h"

class THttpClient;

// The artwork's first ArtworkProbeBytes (asked for as a byte range; a server
// that sends the whole picture is cut off there) and each enclosure's header
// (its length and byte-range support, without the body). The client's
// settings the probe uses (URL, ranges, HeaderOnly, events) are restored.
PodcastNetworkFacts probePodcastAddresses(const PodcastAddresses& addresses, THttpClient& client);
