#pragma once
// A small published feed as the publication tests read it: a channel with its
// dates and four items, one of them undated, out of date order.

#include "xml/XmlDom.h"

#include <QString>
#include <gtest/gtest.h>

#include <string>

namespace {

const char Feed[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rss version=\"2.0\">\n"
    "<channel>\n"
    "<title>News</title>\n"
    "<link>https://example.org/blog/</link>\n"
    "<description>Notes</description>\n"
    "<pubDate>Tue, 05 Apr 2005 14:30:00 -0800</pubDate>\n"
    "<lastBuildDate>Tue, 05 Apr 2005 14:30:00 -0800</lastBuildDate>\n"
    "<item><title>Old</title><pubDate>Mon, 04 Apr 2005 10:00:00 +0000</pubDate></item>\n"
    "<item><title>Undated</title></item>\n"
    "<item><title>Newest</title><pubDate>Wed, 06 Apr 2005 10:00:00 +0000</pubDate></item>\n"
    "<item><title>Middle</title><pubDate>Tue, 05 Apr 2005 10:00:00 +0000</pubDate></item>\n"
    "</channel>\n"
    "</rss>\n";

struct LoadedFeed {
    TXmlObjModel model;
    explicit LoadedFeed(const std::string& text = Feed) {
        EXPECT_TRUE(model.loadFromMemory(text.data(), text.size()));
    }
    const TXmlDocumentPtr& doc() const { return model.document(); }
    std::string text() const { return QString::fromStdU16String(model.xmlText()).toStdString(); }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

} // namespace
