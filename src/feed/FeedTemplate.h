#pragma once
// The document a new feed starts from, loaded with loadFromMemory: the
// declaration, the channel with title, link, description and an empty image,
// and one blank item. UTF-8, and laid out as the writer lays out a feed, so
// that the layout a load keeps is the usual one.
// A header alone, so the XML engine's tests can use it without the feed library.

#include <string_view>

inline constexpr std::string_view NewFeedTemplate = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                    "<rss version=\"2.0\">\n"
                                                    "  <channel>\n"
                                                    "    <title>Channel Title</title>\n"
                                                    "    <link>http://</link>\n"
                                                    "    <description>RSS Feed</description>\n"
                                                    "    <image>\n"
                                                    "      <title/>\n"
                                                    "      <link/>\n"
                                                    "      <url/>\n"
                                                    "    </image>\n"
                                                    "    <item>\n"
                                                    "      <title/>\n"
                                                    "      <link/>\n"
                                                    "      <description/>\n"
                                                    "    </item>\n"
                                                    "  </channel>\n"
                                                    "</rss>\n";
