/*
 * Fills PodcastNetworkFacts using one THttpClient, one request at a time in list order. Each
 * artwork address gets a ranged GET whose body is captured up to ArtworkProbeBytes. Each enclosure
 * address gets a header-only request, and its status, Content-Length and Accept-Ranges are kept.
 * ClientSettings saves the client's URL, range, header-only flag and data handler, and puts them
 * back when the function returns.
 */
#include "feed/PodcastProbe.h"

#include "net/HttpClient.h"

#include <QString>

#include <algorithm>

namespace {

// Why the last request gave nothing to read, or empty.
std::u16string failureOf(const THttpClient& client) {
    // A transport error wins over the status; otherwise a status outside 200 to 299 fails, so 404
    // gives "status 404".
    if (client.ErrorCode() != 0)
        return client.ReasonPhrase().toStdU16String();
    if (client.StatusCode() < 200 || client.StatusCode() > 299)
        return QStringLiteral("status %1").arg(client.StatusCode()).toStdU16String();
    return {};
}

// The client's per-request settings, put back whatever the probe ends with.
class ClientSettings {
public:
    explicit ClientSettings(THttpClient& client)
        : client_(client), url_(client.URL), begin_(client.ContentRangeBegin),
          end_(client.ContentRangeEnd), headerOnly_(client.HeaderOnly),
          onDocData_(client.OnDocData) {}
    ~ClientSettings() {
        client_.URL = url_;
        client_.ContentRangeBegin = begin_;
        client_.ContentRangeEnd = end_;
        client_.HeaderOnly = headerOnly_;
        client_.OnDocData = onDocData_;
    }
    ClientSettings(const ClientSettings&) = delete;
    ClientSettings& operator=(const ClientSettings&) = delete;

private:
    THttpClient& client_;
    QString url_;
    QString begin_;
    QString end_;
    bool headerOnly_;
    TDocDataEvent onDocData_;
};

} // namespace

PodcastNetworkFacts probePodcastAddresses(const PodcastAddresses& addresses, THttpClient& client) {
    // Declared first, so its destructor restores the client after every request below.
    const ClientSettings keep(client);
    PodcastNetworkFacts facts;
    for (const std::u16string& address : addresses.artwork) {
        std::string bytes;
        client.URL = QString::fromStdU16String(address);
        client.HeaderOnly = false;
        client.ContentRangeBegin = QStringLiteral("0");
        // The range 0 to 65535 asks for exactly ArtworkProbeBytes bytes.
        client.ContentRangeEnd = QString::number(ArtworkProbeBytes - 1);
        client.OnDocData = [&bytes](THttpClient* sender, const char* data, int len) {
            // Each append is capped at the room left, so bytes never passes ArtworkProbeBytes;
            // reaching it aborts the transfer.
            bytes.append(data, std::min<std::size_t>(len, ArtworkProbeBytes - bytes.size()));
            if (bytes.size() >= ArtworkProbeBytes)
                sender->Abort();
        };
        client.Get();
        // A transfer cut short after the picture's start still tells its size.
        const std::u16string failure = failureOf(client);
        const bool statusFailed = client.ErrorCode() == 0 && !failure.empty();
        // A bad status always counts as a failure, a transport error only when no bytes arrived.
        if (statusFailed || (!failure.empty() && bytes.empty()))
            facts.artworkFailures[address] = failure;
        else
            facts.artwork[address] = std::move(bytes);
    }
    // The handler refers to the loop's local bytes, which no longer exist, so it must not stay
    // installed.
    client.OnDocData = nullptr;
    client.HeaderOnly = true;
    for (const std::u16string& address : addresses.enclosures) {
        client.URL = QString::fromStdU16String(address);
        // Clearing the artwork range makes the header request describe the whole file.
        client.ContentRangeBegin.clear();
        client.ContentRangeEnd.clear();
        client.Get();
        // An entry is made even on failure; its status then stays 0 and its length -1.
        EnclosureProbe& probe = facts.enclosures[address];
        if (client.ErrorCode() != 0) {
            probe.failure = client.ReasonPhrase().toStdU16String();
            continue;
        }
        probe.status = client.StatusCode();
        probe.length = client.ContentLength();
        probe.acceptsRanges = client.AcceptRanges().trimmed().compare(QLatin1String("bytes"),
                                                                      Qt::CaseInsensitive) == 0;
    }
    return facts;
}
