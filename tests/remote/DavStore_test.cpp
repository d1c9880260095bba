// The WebDAV store against Apache's httpd with mod_dav from Debian on
// 127.0.0.1: a new file, a replaced one, a wrong password, a missing
// collection, a server that stalls, and locations refused before any
// connection.

#include "remote/DavStore.h"
#include "support/DavTestServer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// Every byte value and more than one buffer's worth.
std::string feedBytes() {
    // The prefix mixes CR LF, a lone LF and a lone CR, so any line-ending translation on the way
    // would change the stored bytes. The fixed seed 7 makes every call return the same 300000
    // bytes, so a test can compare what the server holds with a fresh call.
    std::string bytes = "<?xml version=\"1.0\"?>\r\n<rss>\n\r";
    std::mt19937 random(7);
    while (bytes.size() < 300000)
        bytes += static_cast<char>(random() & 0xFF);
    return bytes;
}

// Each test gets a freshly started server and a local feed written beside the served root rather
// than inside it. That keeps the upload source out of any listing of the served tree.
class DavStoreTest : public testing::Test {
protected:
    testsupport::DavTestServer server;
    fs::path local;

    void SetUp() override {
        // Asserting here stops the test when the server does not start, so no case runs against a
        // server that is not there.
        ASSERT_TRUE(server.start());
        local = server.root().parent_path() / "local.xml";
        testsupport::writeFile(local, feedBytes());
    }
    std::string location(const std::string& path = "feeds/news.xml") const {
        return "dav://" + server.host() + "/" + path;
    }
    // Always sends the fixture's local feed as the server's user; only the password varies, so one
    // case can send a wrong one.
    TStoreResult store(const std::string& where, const std::string& password) {
        return storeByDav(where, server.user, password, local.string());
    }
    // Lists the names directly under dir in the served tree in directory order. Callers compare
    // against at most one name, so that order does not matter there.
    std::vector<std::string> namesIn(const std::string& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(server.root() / dir))
            names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(DavStoreTest, ANewFileAndAReplacedOneArriveWholeByPutAndMove) {
    // On the first pass the string is empty, so nothing exists at the target; on the second pass
    // older content is written first. Creating and replacing are checked with the same
    // expectations.
    for (const char* before : {"", "the feed as published before"}) {
        SCOPED_TRACE(before);
        if (*before)
            server.write("feeds/news.xml", before);
        const TStoreResult r = store(location(), server.password);
        EXPECT_TRUE(r.stored) << r.detail;
        EXPECT_EQ(r.detail, "");
        EXPECT_EQ(server.read("feeds/news.xml"), feedBytes());
        // A single name in feeds shows the side name used for the upload was moved onto the
        // target, not left behind.
        EXPECT_EQ(namesIn("feeds"), std::vector<std::string>{"news.xml"});
    }
    // Each time the bytes went to a name beside the target and were moved over it.
    const std::string log = server.requests();
    EXPECT_NE(log.find("PUT /feeds/news.xml.upload-"), std::string::npos) << log;
    EXPECT_NE(log.find("MOVE /feeds/news.xml.upload-"), std::string::npos) << log;
    // The trailing space matches only the bare target path and not the ".upload-" names that begin
    // with it, so this proves no body was PUT straight onto news.xml.
    EXPECT_EQ(log.find("PUT /feeds/news.xml "), std::string::npos) << log;
}

TEST_F(DavStoreTest, FailuresSayWhatFailedAndLeaveThePublishedFileAsItWas) {
    // The host is copied first so the case table can build the expected details before the loop
    // runs.
    const std::string server_ = server.host();
    const struct {
        const char* what;
        std::string location;
        std::string password;
        TStoreFailure failure;
        std::string detail;
    } cases[] = {
        {"wrong password", location(), "wrong", TStoreFailure::Login,
         "Login to " + server_ + " refused"},
        {"missing collection", location("nowhere/news.xml"), server.password,
         TStoreFailure::Directory, "Directory /nowhere/ not found on " + server_},
    };
    // The published file is written once and never rewritten, so every case also checks that its
    // failure left the file untouched.
    server.write("feeds/news.xml", "the feed as published before");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TStoreResult r = store(c.location, c.password);
        EXPECT_FALSE(r.stored);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(r.detail, c.detail);
        EXPECT_EQ(server.read("feeds/news.xml"), "the feed as published before");
        EXPECT_EQ(namesIn("feeds"), std::vector<std::string>{"news.xml"});
    }
    // The missing-collection case must fail without creating the collection on the way.
    EXPECT_FALSE(fs::exists(server.root() / "nowhere"));
}

TEST(DavStoreStallTest, AStalledServerEndsTheStoreAfterTheNoProgressLimit) {
    // Connections are taken but nothing is ever answered.
    int port = 0;
    const int silent = testsupport::listenOnLoopback(port);
    ASSERT_GE(silent, 0);
    const testsupport::ScratchFolder dir("quillo-davstall");
    const std::string local = dir.write("feed.xml", "<rss/>");
    TStoreOptions options;
    // A one-second limit keeps the test short, and the expected detail repeats that same number:
    // "no progress for 1 seconds".
    options.noProgressLimitSeconds = 1;
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const TStoreResult r =
        storeByDav("dav://" + host + "/feeds/news.xml", "quillo", "secret", local, options);
    ::close(silent);
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(r.failure, TStoreFailure::Upload);
    // The detail names the host with its port, the same text that went into the location.
    EXPECT_EQ(r.detail, "Upload to " + host + " stopped: no progress for 1 seconds");
}

TEST(DavStoreLocationTest, LocationsThatAreNoWebDavAddressAreRefusedWithoutAConnection) {
    // The locations have no host, no path, a path ending in a directory, a space in the host, a
    // ".." segment, a non-dav scheme, or CR LF in the name.
    for (const char* location :
         {"dav://", "dav://127.0.0.1", "dav://127.0.0.1/feeds/", "dav://bad host/feeds/news.xml",
          "dav://127.0.0.1/feeds/..", "https://127.0.0.1/feeds/news.xml",
          "dav://127.0.0.1/feeds/news\r\n.xml"}) {
        SCOPED_TRACE(location);
        // The local file does not exist, yet the expected failure is Location, so the address must
        // be checked before the file is used.
        const TStoreResult r = storeByDav(location, "quillo", "secret", "/nonexistent");
        EXPECT_FALSE(r.stored);
        EXPECT_EQ(r.failure, TStoreFailure::Location);
        // rfind with position 0 only returns 0 when the detail begins with the prefix, whatever
        // follows it.
        EXPECT_EQ(r.detail.rfind("Unknown publishing address ", 0), 0u) << r.detail;
    }
    // Upper-case "DAVS" is accepted, so the check ignores case and covers the secure scheme as
    // well.
    EXPECT_TRUE(isDavLocation("DAVS://example.org/f/news.xml"));
    EXPECT_FALSE(isDavLocation("https://example.org/f/news.xml"));
}

} // namespace
