// The FTP store against the Debian FTP server on 127.0.0.1, well-behaved and
// misbehaving.

#include "remote/Remote.h"
#include "support/FtpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;
using testsupport::FtpTestServer;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

namespace {

// The store's message lines (UTF-8 text already), as the cases compare them.
const Lines& asLines(const Lines& messages) {
    // Every list of messages passes through here before it is compared. The lines are already
    // text, so they are returned unchanged.
    return messages;
}

// The store as the engine's putFileByFtp reports it: true when stored, its
// message lines appended to errorList (when given).
bool putFileByFtp(const std::string& hostAndPath, const std::string& user,
                  const std::string& password, Lines* errorList, const std::string& localFile,
                  const TFtpOptions& options = {}) {
    // Messages are appended, so lines already in errorList stay. With a null errorList the
    // messages are dropped and only the stored flag is returned.
    const TFtpStoreResult r = storeByFtp(hostAndPath, user, password, localFile, options);
    if (errorList)
        errorList->insert(errorList->end(), r.messages.begin(), r.messages.end());
    return r.stored;
}

// Every byte value, line breaks of all kinds, and more than one buffer's worth.
std::string binaryBytes(std::size_t size) {
    // The prefix holds every kind of line break, a NUL and high bytes, so a text-mode transfer or
    // a cut at the NUL would alter the file. The "s" suffix keeps the embedded NUL in the string.
    std::string bytes = "<rss>\r\n\n\r\x00\xFF\x80\x1A"s;
    std::mt19937 random(7);
    // The first 65536 bytes come from a fixed seed, so two calls with the same size give equal
    // strings.
    while (bytes.size() < 65536)
        bytes += static_cast<char>(random() & 0xFF);
    while (bytes.size() < size)
        bytes += bytes.substr(0, size - bytes.size());
    // Sizes under 65536 are cut here; for example, 100 keeps the first 100 bytes of the pattern.
    bytes.resize(size);
    return bytes;
}

// The server is not started in SetUp, so each test picks the server's mode. The local feed sits
// beside the served root, named after it plus ".local", and TearDown removes it.
class FtpStoreTest : public ::testing::Test {
protected:
    FtpTestServer server;
    fs::path local;

    void SetUp() override {
        local = server.root().parent_path() / (server.root().filename().string() + ".local");
    }
    void TearDown() override { fs::remove(local); }

    // mode and after go to the test server unchanged. The cut-off test passes "cut" with 64 KiB,
    // and the stall test passes the same 64 KiB.
    void startServer(const std::string& mode = "normal", long after = 65536) {
        ASSERT_TRUE(server.start(mode, after)) << "the FTP server did not start";
    }
    void setLocal(const std::string& bytes) { testsupport::writeFile(local, bytes); }

    // An empty password means the server's own password, and limit defaults to
    // FtpNoProgressLimitSeconds. errors is overwritten with this call's messages only, because
    // list starts empty.
    bool put(const std::string& path, Lines& errors, const std::string& password = "",
             long limit = FtpNoProgressLimitSeconds) {
        Lines list;
        TFtpOptions options;
        options.noProgressLimitSeconds = limit;
        bool ok = putFileByFtp(server.host() + path, server.user,
                               password.empty() ? server.password : password, &list, local.string(),
                               options);
        errors = asLines(list);
        return ok;
    }
};

TEST_F(FtpStoreTest, StoresTheBytesOfTheFileWhereTheLocationSays) {
    struct Case {
        const char* path;
        const char* stored;
        Lines errors;
    };
    // The cases cover one directory level, two levels, the login directory itself, and a directory
    // name with a space.
    const Case cases[] = {
        {"/feeds/news.xml", "feeds/news.xml", {}},
        {"/feeds/daily/news.xml", "feeds/daily/news.xml", {}},
        {"/news.xml", "news.xml", {}},
        {"/upload directory/news.xml", "upload directory/news.xml", {}},
    };
    startServer();
    const std::string bytes = binaryBytes(300000);
    setLocal(bytes);
    for (const Case& c : cases) {
        // The tree is rebuilt and "old" is written at the target for each case, so every case
        // replaces an existing file.
        fs::remove_all(server.root());
        for (const char* dir : {"feeds/daily", "upload directory"})
            fs::create_directories(server.root() / dir);
        server.write(c.stored, "old");
        Lines errors;
        EXPECT_TRUE(put(c.path, errors)) << c.path;
        EXPECT_EQ(errors, c.errors) << c.path;
        // EXPECT_TRUE on == keeps a failure from printing both 300000-byte strings.
        EXPECT_TRUE(server.read(c.stored) == bytes) << c.path;
        // Only the target's own directory is scanned for leftover ".upload-" names.
        for (const auto& name : server.names(fs::path(c.stored).parent_path().string()))
            EXPECT_EQ(name.find(".upload-"), std::string::npos)
                << c.path << ": a temporary file was left behind";
    }
}

TEST_F(FtpStoreTest, StoresANewFileAndReplacesItAgain) {
    startServer();
    fs::create_directories(server.root() / "feeds");
    // The size grows, then drops to empty. A shorter replacement must not keep the longer file's
    // tail, and an empty file must still be stored.
    for (const std::string& bytes : {"first"s, "second, longer than the first"s, ""s}) {
        setLocal(bytes);
        Lines errors;
        EXPECT_TRUE(put("/feeds/news.xml", errors));
        EXPECT_EQ(errors, Lines{});
        EXPECT_EQ(server.read("feeds/news.xml"), bytes);
        EXPECT_EQ(server.names("feeds"), Lines{"news.xml"});
    }
}

TEST_F(FtpStoreTest, ReportsWhatKeptTheFileFromTheServer) {
    struct Case {
        const char* path;
        std::string password;
        bool localFile;
        Lines errors;
    };
    startServer();
    fs::create_directories(server.root() / "feeds");
    server.write("feeds/news.xml", "old");
    const std::string where = server.host();
    // The cases are an empty location, a wrong password, a path ending in "/", a missing local
    // file, CR LF that would inject a DELE into the file name, and the same in the directory. The
    // file-name case reports a save failure, while the directory case reports an invalid
    // directory.
    const Case cases[] = {
        {"", "", true, {"Invalid ftp location"}},
        {"/feeds/news.xml", "wrong", true, {"Unable to make Internet connection"}},
        {"/feeds/", "", true, {"Could not save file via ftp to " + where + "/feeds/"}},
        {"/feeds/news.xml",
         "",
         false,
         {"Could not save file via ftp to " + where + "/feeds/news.xml"}},
        {"/feeds/news\r\nDELE news.xml",
         "",
         true,
         {"Could not save file via ftp to " + where + "/feeds/news\r\nDELE news.xml"}},
        {"/feeds\r\nDELE news.xml/x.xml", "", true, {"Invalid ftp directory"}},
    };
    for (const Case& c : cases) {
        // When localFile is false the local feed is removed, so the store fails on its side of the
        // transfer.
        if (c.localFile)
            setLocal("new");
        else
            fs::remove(local);
        Lines errors;
        EXPECT_FALSE(put(c.path, errors, c.password)) << c.path;
        EXPECT_EQ(errors, c.errors) << c.path;
        // Even in the cases carrying an injected DELE, the published file still reads "old" and is
        // the only name in feeds.
        EXPECT_EQ(server.read("feeds/news.xml"), "old") << c.path;
        EXPECT_EQ(server.names("feeds"), Lines{"news.xml"}) << c.path;
        // Clears any x.xml left in the root so the next case starts from the same tree; remove
        // does nothing if the file is absent.
        fs::remove(server.root() / "x.xml");
    }
}

// The file never goes to the login directory instead: a reader would not find
// it there, and the publisher would report a publication nobody sees.
TEST_F(FtpStoreTest, AMissingDirectoryIsAFailureNamingIt) {
    startServer();
    fs::create_directories(server.root() / "feeds");
    // A file in the login directory lets the check below prove the upload did not land there in
    // place of the missing directory.
    server.write("news.xml", "in the login directory");
    setLocal("new");
    const struct {
        const char* path;
        const char* dir;
    } cases[] = {{"/nosuch/news.xml", "nosuch"}, {"/feeds/nosuch/news.xml", "feeds/nosuch"}};
    for (const auto& c : cases) {
        TFtpStoreResult r =
            storeByFtp(server.host() + c.path, server.user, server.password, local.string());
        EXPECT_FALSE(r.stored) << c.path;
        EXPECT_EQ(r.failure, TStoreFailure::Directory) << c.path;
        // The detail names the directory without its leading slash; for example,
        // "/feeds/nosuch/news.xml" gives "feeds/nosuch".
        EXPECT_EQ(r.detail, "Directory "s + c.dir + " not found on " + server.host()) << c.path;
        EXPECT_EQ(asLines(r.messages), Lines{"Invalid ftp directory"}) << c.path;
        EXPECT_EQ(server.read("news.xml"), "in the login directory") << c.path;
        // feeds must stay empty, so the nested case does not create nosuch or leave any file
        // inside feeds.
        EXPECT_EQ(server.names("feeds"), Lines{}) << c.path;
    }
}

// Each failure names its cause, not only the step it stopped in.
TEST_F(FtpStoreTest, TheDetailOfAFailureSaysWhatWentWrong) {
    startServer();
    fs::create_directories(server.root() / "feeds");
    setLocal("new");
    const std::string at = server.host();
    // A loopback port from freePort serves as the address with no FTP server, giving the
    // Connection case.
    const std::string nobody = "127.0.0.1:" + std::to_string(testsupport::freePort());
    const struct {
        std::string hostAndPath;
        std::string password;
        TStoreFailure failure;
        std::string detail;
    } cases[] = {
        {at + "/feeds/news.xml", "wrong", TStoreFailure::Login, "Login to " + at + " refused"},
        {nobody + "/feeds/news.xml", server.password, TStoreFailure::Connection,
         "Could not connect to " + nobody},
        {"ftpes:/" + at + "/feeds/news.xml", server.password, TStoreFailure::Location,
         "Unknown publishing address ftpes:/" + at +
             "/feeds/news.xml: write it as server/directory, ftps://server/directory or "
             "sftp://server/directory"},
    };
    for (const auto& c : cases) {
        TFtpStoreResult r = storeByFtp(c.hostAndPath, server.user, c.password, local.string());
        EXPECT_FALSE(r.stored) << c.hostAndPath;
        EXPECT_EQ(r.failure, c.failure) << c.hostAndPath;
        EXPECT_EQ(r.detail, c.detail) << c.hostAndPath;
        EXPECT_EQ(asLines(r.messages), Lines{"Unable to make Internet connection"})
            << c.hostAndPath;
    }
}

TEST_F(FtpStoreTest, ReportsAServerThatIsNotThere) {
    setLocal("new");
    Lines errors;
    std::string host = "127.0.0.1:" + std::to_string(testsupport::freePort());
    EXPECT_FALSE(putFileByFtp(host + "/news.xml", "quillo", "secret", &errors, local.string()));
    EXPECT_EQ(asLines(errors), Lines{"Unable to make Internet connection"});
    // With no host in the location and a null errorList, the store still returns false without a
    // list to append to.
    EXPECT_FALSE(putFileByFtp("/news.xml", "quillo", "secret", nullptr, local.string()));
}

TEST_F(FtpStoreTest, AnUploadCutOffHalfWayLeavesThePublishedFileAsItWas) {
    // The 4 MiB local file is many times the 64 KiB passed with the cut mode, so the transfer
    // breaks well before the end.
    startServer("cut", 64 * 1024);
    fs::create_directories(server.root() / "feeds");
    server.write("feeds/news.xml", "old");
    setLocal(binaryBytes(4 * 1024 * 1024));
    Lines errors;
    EXPECT_FALSE(put("/feeds/news.xml", errors));
    EXPECT_EQ(errors, Lines{"Could not save file via ftp to " + server.host() + "/feeds/news.xml"});
    EXPECT_EQ(server.read("feeds/news.xml"), "old");
    // A single name in feeds shows the partial upload under its side name was removed after the
    // break.
    EXPECT_EQ(server.names("feeds"), Lines{"news.xml"}) << "the partial upload was not removed";
}

TEST_F(FtpStoreTest, AServerThatRefusesTheRenameGetsTheFileUnderItsName) {
    // With "norename" the server refuses the rename, yet the store must succeed, the full bytes
    // must arrive under the target name, and no side name may remain.
    startServer("norename");
    fs::create_directories(server.root() / "feeds");
    server.write("feeds/news.xml", "old");
    const std::string bytes = binaryBytes(100000);
    setLocal(bytes);
    Lines errors;
    EXPECT_TRUE(put("/feeds/news.xml", errors));
    EXPECT_EQ(errors, Lines{});
    EXPECT_TRUE(server.read("feeds/news.xml") == bytes);
    EXPECT_EQ(server.names("feeds"), Lines{"news.xml"});
}

TEST_F(FtpStoreTest, AServerThatStopsAnsweringEndsTheStoreAfterTheLimit) {
    struct Case {
        const char* mode; // "" for a listener that never greets
        std::size_t size;
        bool storeStep;
    };
    // The bare listener stalls before the greeting, so the message is the connection one. The
    // other two modes stall once storing has begun; 32 MiB is large enough that the data stream
    // itself stalls. storeStep picks the expected message.
    const Case cases[] = {
        {"", 100, false},
        {"stallstor", 100, true},
        {"stalldata", 32 * 1024 * 1024, true},
    };
    for (const Case& c : cases) {
        // A new server per case. In the bare-listener case it is never started, and only its user
        // and password fields are read.
        FtpTestServer stalled;
        int listener = -1;
        std::string host;
        if (*c.mode) {
            ASSERT_TRUE(stalled.start(c.mode, 64 * 1024)) << c.mode;
            fs::create_directories(stalled.root() / "feeds");
            stalled.write("feeds/news.xml", "old");
            host = stalled.host();
        } else {
            int port = 0;
            listener = testsupport::listenOnLoopback(port);
            ASSERT_GE(listener, 0);
            host = "127.0.0.1:" + std::to_string(port);
        }
        setLocal(binaryBytes(c.size));
        Lines errors;
        TFtpOptions options;
        options.noProgressLimitSeconds = 1;
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(putFileByFtp(host + "/feeds/news.xml", stalled.user, stalled.password, &errors,
                                  local.string(), options))
            << c.mode;
        // Ending well under FtpNoProgressLimitSeconds minus 10 shows the one-second limit from
        // options was used and not the default.
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  std::chrono::seconds(FtpNoProgressLimitSeconds - 10))
            << c.mode << ": the limit was not the one asked for";
        EXPECT_EQ(asLines(errors),
                  Lines{c.storeStep ? "Could not save file via ftp to " + host + "/feeds/news.xml"
                                    : "Unable to make Internet connection"})
            << c.mode;
        if (*c.mode) {
            // Only started servers hold a published file to check.
            EXPECT_EQ(stalled.read("feeds/news.xml"), "old") << c.mode;
        }
        if (listener >= 0)
            ::close(listener);
    }
}

} // namespace
