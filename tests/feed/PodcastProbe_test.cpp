// The podcast's network checks against a scripted server on 127.0.0.1: what
// the probe asks for, what it keeps, and the findings the check makes of it.

#include "feed/FeedCheck.h"
#include "feed/PodcastProbe.h"
#include "net/HttpClient.h"
#include "support/ScriptedServer.h"
#include "xml/XmlWriter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// THttpClient dispatches the thread's events while it waits.
QCoreApplication& application() {
    // The argument count and array are static because QCoreApplication keeps references to them
    // for its whole life. An application is made once, and only when no other instance exists;
    // otherwise the existing one is returned.
    static int argc = 1;
    static char name[] = "feed_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// Builds the start of a PNG: the 8-byte signature, the IHDR chunk length and name, then the width
// and height as 4-byte big-endian values whose top two bytes are zero. Each side is therefore
// sideHigh * 256 + sideLow; for example, 0x03 and 0xE8 give 1000.
std::string pngHeader(unsigned char sideHigh, unsigned char sideLow) {
    std::string b("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0", 18);
    b += static_cast<char>(sideHigh);
    b += static_cast<char>(sideLow);
    b += std::string("\0\0", 2);
    b += static_cast<char>(sideHigh);
    b += static_cast<char>(sideLow);
    return b;
}

TEST(PodcastProbeTest, AsksForTheArtworksStartAndTheEnclosuresHeaders) {
    application();
    ScriptedServer server;
    ASSERT_TRUE(server.listening());
    // The artwork's server ignores the range and sends 200 KiB: the probe keeps 64 KiB.
    const std::string art = pngHeader(0x03, 0xE8) + std::string(200 * 1024, 'x'); // 1000 px
    // The three scripts answer the artwork, the first enclosure and the second enclosure, in the
    // order the probe connects.
    server.addScript({ScriptedServer::send("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n" +
                                           QByteArray::fromStdString(art)),
                      ScriptedServer::close()});
    // Only headers are sent, with a length of 999 and no Accept-Ranges line. The connection then
    // stays open without a body for 5000 ms before closing.
    server.addScript({ScriptedServer::send("HTTP/1.0 200 OK\r\nContent-Length: 999\r\n"
                                           "Content-Type: audio/mpeg\r\n\r\n"),
                      ScriptedServer::pause(5000), ScriptedServer::close()});
    server.addScript(
        {ScriptedServer::send("HTTP/1.0 404 Not Found\r\n\r\n"), ScriptedServer::close()});

    const std::string artUrl = server.url("/art.png").toStdString();
    const std::string one = server.url("/1.mp3").toStdString();
    const std::string two = server.url("/2.mp3").toStdString();
    const std::string xml =
        "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
        "<channel><title>Show</title><link>http://example.com/</link><description>D"
        "</description><itunes:image href=\"" +
        artUrl +
        "\"/>"
        "<itunes:category text=\"Arts\"/><itunes:explicit>false</itunes:explicit>"
        "<itunes:author>Ann</itunes:author><itunes:owner><itunes:email>ann@example.com"
        "</itunes:email></itunes:owner>"
        "<item><title>One</title><enclosure url=\"" +
        one +
        "\" length=\"1000\" "
        "type=\"audio/mpeg\"/><guid>http://example.com/1</guid>"
        "<itunes:duration>10</itunes:duration></item>"
        "<item><title>Two</title><enclosure url=\"" +
        two +
        "\" length=\"5\" "
        "type=\"audio/mpeg\"/><guid>http://example.com/2</guid>"
        "<itunes:duration>10</itunes:duration></item></channel></rss>";
    TXmlObjModel model;
    ASSERT_TRUE(model.loadFromMemory(xml.data(), xml.size()));

    THttpClient client;
    // The client's URL is set beforehand to check that the probe puts back the settings it
    // changes.
    client.URL = QStringLiteral("http://example.com/kept");
    const PodcastNetworkFacts facts =
        probePodcastAddresses(podcastAddressesOf(*model.document()), client);
    EXPECT_EQ(client.URL, QStringLiteral("http://example.com/kept"));
    EXPECT_FALSE(client.HeaderOnly);

    ASSERT_EQ(server.connectionCount(), 3);
    // The artwork request asks for bytes 0 to 65535, which is 64 KiB; the enclosure request asks
    // for no range.
    EXPECT_TRUE(server.request(0).contains("Range: bytes=0-65535\r\n"))
        << server.request(0).constData();
    EXPECT_FALSE(server.request(1).contains("Range:"));
    const std::u16string artKey = QString::fromStdString(artUrl).toStdU16String();
    ASSERT_EQ(facts.artwork.count(artKey), 1u);
    // Of the 200 KiB sent, only ArtworkProbeBytes are kept.
    EXPECT_EQ(facts.artwork.at(artKey).size(), ArtworkProbeBytes);

    std::string found;
    // Each finding becomes one line of severity, place and message, with the UTF-16 texts
    // converted to UTF-8.
    for (const FeedFinding& f : checkFeed(*model.document(), &facts))
        found += std::string(severityName(f.severity)) + ": " +
                 encodeXmlText(findingPlace(f), ceUTF8, false) + ": " +
                 encodeXmlText(f.message, ceUTF8, false) + "\n";
    // 1000 px is below the 1400 minimum, 999 differs from the stated length of 1000, and the 404
    // becomes a finding on the second item.
    EXPECT_EQ(found,
              "error: channel itunes:image href: the artwork is 1000 x 1000 pixels: make it from "
              "1400 to 3000 pixels a side\n"
              "error: item 1 \"One\" enclosure length: the enclosure length is 1000 bytes but the "
              "server sends 999: write the file's size, or upload the file again\n"
              "error: item 1 \"One\" enclosure url: the server of \"" +
                  one +
                  "\" does not take byte ranges, which podcast apps need to seek and resume: turn "
                  "them on at the server\n"
                  "error: item 2 \"Two\" enclosure url: the enclosure \"" +
                  two +
                  "\" does not answer (status 404): upload the file, or correct its address\n");
}

TEST(PodcastProbeTest, AnArtworkThatCannotBeFetchedIsSaidWhy) {
    application();
    ScriptedServer server;
    // The 403 reply carries a body, yet no artwork is kept.
    server.addScript(
        {ScriptedServer::send("HTTP/1.0 403 Forbidden\r\n\r\nno"), ScriptedServer::close()});
    PodcastAddresses addresses;
    addresses.artwork.push_back(server.url("/art.jpg").toStdU16String());
    THttpClient client;
    const PodcastNetworkFacts facts = probePodcastAddresses(addresses, client);
    EXPECT_TRUE(facts.artwork.empty());
    // The failure is recorded for its address, with the status as the reason.
    ASSERT_EQ(facts.artworkFailures.size(), 1u);
    EXPECT_EQ(facts.artworkFailures.begin()->second, u"status 403");
}

} // namespace
