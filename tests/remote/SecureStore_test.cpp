// The secure stores against real servers from Debian on 127.0.0.1: OpenSSH's
// sshd for SFTP, pyftpdlib with TLS for FTPS, with keys and certificates made
// for the test.

#include "remote/SecureStore.h"
#include "remote/StoreParts.h"
#include "support/FtpTestServer.h"
#include "support/ScratchFolder.h"
#include "support/SshTestServer.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::FtpTestServer;
using testsupport::readFile;
using testsupport::SshTestServer;
using testsupport::TestAuthority;
using testsupport::writeFile;
using Names = std::vector<std::string>;

namespace {

// Every byte value and more than one buffer's worth.
std::string feedBytes(std::size_t size = 200000) {
    // The string(ptr, 4) constructor keeps the NUL that a plain literal append would stop at. With
    // the fixed seed 11, equal sizes give equal strings, and the default is 200000 bytes.
    std::string bytes = "<?xml version=\"1.0\"?>\r\n<rss>\n\r";
    bytes += std::string("\0\xFF\x80\x1A", 4);
    std::mt19937 random(11);
    while (bytes.size() < size)
        bytes += static_cast<char>(random() & 0xFF);
    return bytes;
}

// What a location that is no publishing address is refused with.
std::string unknownAddress(const std::string& location) {
    // The full refusal text, with the forms the user is told to write, is compared in the SFTP and
    // scheme tests.
    return "Unknown publishing address " + location +
           ": write it as server/directory, ftps://server/directory or sftp://server/directory";
}

// The error_code overload does not throw, so a missing directory yields an empty list. Sorting
// removes any dependence on directory order.
Names namesIn(const fs::path& dir) {
    Names out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// ---- SFTP

class SecureStoreSftpTest : public ::testing::Test {
protected:
    SshTestServer server;
    fs::path ssh;   // the SSH directory of the user publishing
    fs::path local; // the feed file
    std::vector<THostKeyQuestion> asked;

    // The test is skipped where no sshd can run, with the reason given. SSH_AUTH_SOCK is cleared
    // so an agent from the environment cannot log in on the test's behalf.
    void SetUp() override {
        if (std::string why = SshTestServer::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        ::unsetenv("SSH_AUTH_SOCK");
        ASSERT_TRUE(server.start()) << "sshd did not start:\n" << server.log();
        // The publishing user's SSH directory lives under the server's scratch root, so
        // known_hosts and key files never touch the real home.
        ssh = server.root() / "home/.ssh";
        fs::create_directories(ssh);
        local = server.root() / "feed.xml";
        writeFile(local, feedBytes());
    }

    // A known_hosts line holds the name the server is known by, then its public key line, ending
    // in a newline.
    std::string knownHostsLine() const {
        return server.knownHostsName() + " " + server.hostKey().publicLine + "\n";
    }
    void knowTheHost() { writeFile(ssh / "known_hosts", knownHostsLine()); }
    // The client key is copied into the publisher's SSH directory and left readable and writable
    // by the owner only.
    void giveTheClientKey() {
        fs::copy_file(server.clientSshDirectory() / "id_ed25519", ssh / "id_ed25519",
                      fs::copy_options::overwrite_existing);
        fs::permissions(ssh / "id_ed25519", fs::perms::owner_read | fs::perms::owner_write);
    }

    // Without an answer there is no callback, so the store runs unattended. With one, each
    // question is recorded in asked and answered the same way.
    TStoreOptions options(std::optional<bool> answer = std::nullopt) {
        TStoreOptions o;
        o.sshDirectory = ssh.string();
        if (answer)
            o.trustUnknownHostKey = [this, answer](const THostKeyQuestion& q) {
                asked.push_back({q.server, q.keyType, q.fingerprint});
                return *answer;
            };
        return o;
    }

    TStoreResult store(const std::string& path, const std::string& password,
                       const TStoreOptions& o) {
        return storeFile("sftp://" + server.host() + path, server.user, password, local.string(),
                         o);
    }
    // The short form uses the real password and unattended options, so the host must already be
    // known.
    TStoreResult store(const std::string& path) { return store(path, server.password, options()); }
};

TEST_F(SecureStoreSftpTest, PublishesTheFeedWhereTheLocationSays) {
    knowTheHost();
    const fs::path login = server.loginDirectory();
    const struct {
        std::string path;
        fs::path stored;
    } cases[] = {
        {"/feeds/news.xml", login / "feeds/news.xml"},
        {"/news.xml", login / "news.xml"},
        {"/feeds/daily/news.xml", login / "feeds/daily/news.xml"},
        {"/upload directory/news \"1\".xml", login / "upload directory/news \"1\".xml"},
        {"/" + (server.root() / "elsewhere").string() + "/news.xml",
         server.root() / "elsewhere/news.xml"},
    };
    for (const auto& c : cases) {
        for (const char* dir : {"feeds/daily", "upload directory"})
            fs::create_directories(login / dir);
        fs::create_directories(server.root() / "elsewhere");
        // Once onto a new name, once over the file the first time stored.
        for (const std::string& bytes : {feedBytes(1000), feedBytes()}) {
            writeFile(local, bytes);
            TStoreResult r = store(c.path);
            EXPECT_TRUE(r.stored) << c.path << ": " << r.detail;
            EXPECT_EQ(r.detail, "");
            // Compared with == so a failure does not print 200000 bytes.
            EXPECT_TRUE(readFile(c.stored) == bytes) << c.path;
            for (const auto& name : namesIn(c.stored.parent_path()))
                EXPECT_EQ(name.find(".upload-"), std::string::npos)
                    << c.path << ": a temporary file was left behind";
        }
    }
}

// Four logins with an empty password: no key and no agent; a key file; a dead agent socket with
// the key file; a live agent with no key file.
TEST_F(SecureStoreSftpTest, AnEmptyPasswordLogsInWithTheKeyOrTheAgent) {
    knowTheHost();
    fs::create_directories(server.loginDirectory() / "feeds");
    const fs::path stored = server.loginDirectory() / "feeds/news.xml";

    // With no key and no agent, the empty password is refused as a Login failure.
    TStoreResult none = store("/feeds/news.xml", "", options());
    EXPECT_FALSE(none.stored);
    EXPECT_EQ(none.failure, TStoreFailure::Login);
    EXPECT_EQ(none.detail, "Login to " + server.host() + " refused");

    giveTheClientKey();
    TStoreResult keyFile = store("/feeds/news.xml", "", options());
    EXPECT_TRUE(keyFile.stored) << keyFile.detail;
    EXPECT_TRUE(readFile(stored) == readFile(local));

    // An agent that is not there is passed over for the key file.
    fs::remove(stored);
    ::setenv("SSH_AUTH_SOCK", (server.root() / "no-agent.sock").c_str(), 1);
    TStoreResult noAgent = store("/feeds/news.xml", "", options());
    ::unsetenv("SSH_AUTH_SOCK");
    EXPECT_TRUE(noAgent.stored) << noAgent.detail;
    EXPECT_TRUE(readFile(stored) == readFile(local));

    // The agent alone, with no key file in the SSH directory.
    fs::remove(stored);
    fs::remove(ssh / "id_ed25519");
    const std::string socket = (server.root() / "agent.sock").string();
    // The child runs ssh-agent in the foreground, bound to the socket, with its stdout sent to
    // /dev/null. _exit(127) ends the child if the exec fails, so it never runs the test's code.
    pid_t agent = ::fork();
    ASSERT_GE(agent, 0);
    if (agent == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execlp("ssh-agent", "ssh-agent", "-D", "-a", socket.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Waits up to 100 × 50 ms, five seconds, for the agent to create its socket.
    for (int i = 0; i < 100 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::setenv("SSH_AUTH_SOCK", socket.c_str(), 1);
    // ssh-add loads the client key into the agent, which is the only source of a key now that the
    // file is removed.
    EXPECT_EQ(testsupport::run({"ssh-add", (server.clientSshDirectory() / "id_ed25519").string()}),
              0);
    TStoreResult byAgent = store("/feeds/news.xml", "", options());
    ::unsetenv("SSH_AUTH_SOCK");
    ::kill(agent, SIGTERM);
    ::waitpid(agent, nullptr, 0);
    EXPECT_TRUE(byAgent.stored) << byAgent.detail;
    EXPECT_TRUE(readFile(stored) == readFile(local));
}

TEST_F(SecureStoreSftpTest, AnUnknownHostKeyIsTrustedOnlyWhenTheAnswerIsYes) {
    fs::create_directories(server.loginDirectory() / "feeds");
    const fs::path stored = server.loginDirectory() / "feeds/news.xml";
    const std::string unknown =
        "Host key of " + server.knownHostsName() + " is not known: " + server.hostKey().fingerprint;
    const std::string notTrusted =
        "Host key of " + server.knownHostsName() + " not trusted: " + server.hostKey().fingerprint;

    // Unattended: nobody to ask.
    TStoreResult unattended = store("/feeds/news.xml", server.password, options());
    EXPECT_FALSE(unattended.stored);
    EXPECT_EQ(unattended.failure, TStoreFailure::HostKeyUnknown);
    EXPECT_EQ(unattended.detail, unknown);
    EXPECT_EQ(unattended.fingerprint, server.hostKey().fingerprint);

    TStoreResult no = store("/feeds/news.xml", server.password, options(false));
    EXPECT_FALSE(no.stored);
    EXPECT_EQ(no.failure, TStoreFailure::HostKeyUnknown);
    EXPECT_EQ(no.detail, notTrusted);
    // Answering no asks exactly once, with the known-hosts name, key type and fingerprint. Nothing
    // is stored, and no known_hosts file is written.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].server, server.knownHostsName());
    EXPECT_EQ(asked[0].keyType, "ssh-ed25519");
    EXPECT_EQ(asked[0].fingerprint, server.hostKey().fingerprint);
    EXPECT_FALSE(fs::exists(stored));
    EXPECT_EQ(namesIn(server.loginDirectory() / "feeds"), Names{});
    EXPECT_FALSE(fs::exists(ssh / "known_hosts"));

    // Yes makes a missing SSH directory, private, for known_hosts.
    fs::remove_all(ssh);
    TStoreResult first = store("/feeds/news.xml", server.password, options(true));
    EXPECT_TRUE(first.stored) << first.detail;
    EXPECT_EQ(readFile(ssh / "known_hosts"), knownHostsLine());
    EXPECT_EQ(fs::status(ssh).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove(stored);

    // Yes adds the key after the lines already there and publishes.
    const std::string before = "# my hosts\nexample.org ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI"
                               "Lr4yxJNkdM3rxPSJySe/JBY3w+BWmNG5jKpdMNwEpuA";
    writeFile(ssh / "known_hosts", before);
    TStoreResult yes = store("/feeds/news.xml", server.password, options(true));
    EXPECT_TRUE(yes.stored) << yes.detail;
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_TRUE(readFile(stored) == readFile(local));
    EXPECT_EQ(readFile(ssh / "known_hosts"), before + "\n" + knownHostsLine());

    // Known now: nothing is asked.
    TStoreResult again = store("/feeds/news.xml", server.password, options(true));
    EXPECT_TRUE(again.stored) << again.detail;
    EXPECT_EQ(asked.size(), 3u);
    // And OpenSSH's own client takes the line Quillo wrote.
    EXPECT_EQ(testsupport::run({"ssh-keygen", "-F", server.knownHostsName(), "-f",
                               (ssh / "known_hosts").string()}),
              0);

    // Known under a hashed name, as Debian's ssh writes them: nothing is asked.
    ASSERT_EQ(testsupport::run({"ssh-keygen", "-H", "-f", (ssh / "known_hosts").string()}), 0);
    ASSERT_EQ(readFile(ssh / "known_hosts").find(server.knownHostsName()), std::string::npos);
    TStoreResult hashed = store("/feeds/news.xml", server.password, options(true));
    EXPECT_TRUE(hashed.stored) << hashed.detail;
    EXPECT_EQ(asked.size(), 3u);
}

TEST_F(SecureStoreSftpTest, AChangedHostKeyIsRefusedAndKnownHostsIsKept) {
    const testsupport::SshKey other = testsupport::makeSshKey(server.root() / "other_ed25519");
    // The server's name carries another key, while the real key sits under example.org. The store
    // must refuse without asking and leave the file byte for byte.
    const std::string known = "# before\n" + server.knownHostsName() + " " + other.publicLine +
                              "\nexample.org " + server.hostKey().publicLine + "\n";
    writeFile(ssh / "known_hosts", known);
    fs::create_directories(server.loginDirectory() / "feeds");
    TStoreResult r = store("/feeds/news.xml", server.password, options(true));
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(r.failure, TStoreFailure::HostKeyChanged);
    EXPECT_EQ(r.detail, "Host key of " + server.knownHostsName() +
                            " refused: " + server.hostKey().fingerprint +
                            " differs from the key known for it in " +
                            (ssh / "known_hosts").string());
    EXPECT_EQ(r.fingerprint, server.hostKey().fingerprint);
    EXPECT_TRUE(asked.empty()) << "a changed key is never offered for trust";
    EXPECT_EQ(readFile(ssh / "known_hosts"), known);
    EXPECT_EQ(namesIn(server.loginDirectory() / "feeds"), Names{});
}

TEST_F(SecureStoreSftpTest, ARevokedHostKeyIsRefusedThoughKnownToo) {
    // Lines of OpenSSH's that the store does not use are no reason to refuse.
    const std::string known =
        "@cert-authority *.example.org " + server.hostKey().publicLine + "\n" +
        "example.org sk-ssh-ed25519@openssh.com AAAAGnNrLXNzaC1lZDI1NTE5QG9wZW5zc2guY29tAAAAIE"
        "X/dQ0v4127bEo8eeG1EV0ApO2lWbSnN6RWusn/NjqIAAAABHNzaDo=\n" +
        knownHostsLine();
    writeFile(ssh / "known_hosts", known);
    fs::create_directories(server.loginDirectory() / "feeds");
    TStoreResult known1 = store("/feeds/news.xml", server.password, options(true));
    EXPECT_TRUE(known1.stored) << known1.detail;

    // An "@revoked *" line for the same key is put in front. It wins over the plain line that
    // still matches, and nothing is asked.
    const std::string revoked = "@revoked * " + server.hostKey().publicLine + "\n" + known;
    writeFile(ssh / "known_hosts", revoked);
    fs::remove(server.loginDirectory() / "feeds/news.xml");
    TStoreResult r = store("/feeds/news.xml", server.password, options(true));
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(r.failure, TStoreFailure::HostKeyRevoked);
    EXPECT_EQ(r.detail, "Host key of " + server.knownHostsName() +
                            " refused: " + server.hostKey().fingerprint + " is marked revoked in " +
                            (ssh / "known_hosts").string());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(readFile(ssh / "known_hosts"), revoked);
    EXPECT_EQ(namesIn(server.loginDirectory() / "feeds"), Names{});
}

TEST_F(SecureStoreSftpTest, ReportsWhatKeptTheFeedFromTheServer) {
    knowTheHost();
    fs::create_directories(server.loginDirectory() / "feeds");
    const std::string at = server.host();
    const struct {
        std::string location;
        std::string password;
        TStoreFailure failure;
        std::string detail;
    } cases[] = {
        {"sftp://" + at + "/feeds/news.xml", "wrong", TStoreFailure::Login,
         "Login to " + at + " refused"},
        {"sftp://" + at + "/nosuch/news.xml", server.password, TStoreFailure::Directory,
         "Directory nosuch not found on " + at},
        {"sftp://" + at + "/feeds/nosuch/news.xml", server.password, TStoreFailure::Directory,
         "Directory feeds/nosuch not found on " + at},
        {"sftp://127.0.0.1:" + std::to_string(testsupport::freePort()) + "/feeds/news.xml",
         server.password, TStoreFailure::Connection, ""},
        {"sftp://127.0.0.1:99999/feeds/news.xml", server.password, TStoreFailure::Location,
         unknownAddress("sftp://127.0.0.1:99999/feeds/news.xml")},
        {"sftp://" + at + "/feeds/", server.password, TStoreFailure::Location,
         unknownAddress("sftp://" + at + "/feeds/")},
        {"sftp://" + at + "/feeds/news\nrm x.xml", server.password, TStoreFailure::Location,
         unknownAddress("sftp://" + at + "/feeds/news\nrm x.xml")},
    };
    for (const auto& c : cases) {
        TStoreResult r = storeFile(c.location, server.user, c.password, local.string(), options());
        EXPECT_FALSE(r.stored) << c.location;
        EXPECT_EQ(r.failure, c.failure) << c.location << ": " << r.detail;
        // The connection-refused detail is only checked by prefix, so its wording after the host
        // and port is left free.
        if (!c.detail.empty())
            EXPECT_EQ(r.detail, c.detail) << c.location;
        else
            EXPECT_EQ(r.detail.rfind("Could not connect to 127.0.0.1:", 0), 0u) << r.detail;
        // After every case the login directory holds only feeds, and feeds stays empty.
        EXPECT_EQ(namesIn(server.loginDirectory()), Names{"feeds"}) << c.location;
        EXPECT_EQ(namesIn(server.loginDirectory() / "feeds"), Names{}) << c.location;
    }
}

// ---- FTPS

const TestAuthority& authority() {
    // A function-local static makes the test certificates once, on first use, for both suite setup
    // and every test.
    static const TestAuthority made;
    return made;
}

class SecureStoreFtpsTest : public ::testing::Test {
protected:
    FtpTestServer server;
    fs::path local;

    // Pointing SSL_CERT_FILE at the test authority is what makes its certificates trusted;
    // unsetting it makes the same server certificate fail.
    static void SetUpTestSuite() {
        if (authority().ok())
            ::setenv("SSL_CERT_FILE", authority().authorityFile().c_str(), 1);
    }
    static void TearDownTestSuite() { ::unsetenv("SSL_CERT_FILE"); }

    void SetUp() override {
        ASSERT_TRUE(authority().ok()) << "openssl could not make the test certificates";
        // The local feed is the root's path plus ".feed.xml", a sibling outside the served tree.
        local = server.root().string() + ".feed.xml";
        writeFile(local, feedBytes());
    }
    void TearDown() override { fs::remove(local); }

    // certificate names which server certificate file the server loads. more appends further
    // server arguments, such as "--implicit".
    void startServer(const std::string& certificate = "server", const std::string& mode = "normal",
                     std::vector<std::string> more = {}) {
        server.extraArgs = {"--certfile", authority().serverFile(certificate)};
        server.extraArgs.insert(server.extraArgs.end(), more.begin(), more.end());
        ASSERT_TRUE(server.start(mode)) << "the FTPS server did not start";
    }

    TStoreResult store(const std::string& path, const std::string& password = "",
                       long limit = FtpNoProgressLimitSeconds) {
        TStoreOptions o;
        o.noProgressLimitSeconds = limit;
        return storeFile("ftps://" + server.host() + path, server.user,
                         password.empty() ? server.password : password, local.string(), o);
    }
};

TEST_F(SecureStoreFtpsTest, PublishesOverExplicitTlsAndReplacesTheOldFeed) {
    // Each mode starts from an emptied root. The server is stopped at the end of each pass so the
    // next mode gets a fresh start.
    for (const char* mode : {"normal", "noreplace"}) {
        for (const auto& e : fs::directory_iterator(server.root()))
            fs::remove_all(e.path());
        startServer("server", mode);
        const struct {
            const char* path;
            const char* stored;
        } cases[] = {
            {"/feeds/news.xml", "feeds/news.xml"},
            {"/news.xml", "news.xml"},
            {"/upload directory/news.xml", "upload directory/news.xml"},
        };
        for (const auto& c : cases) {
            for (const char* dir : {"feeds", "upload directory"})
                fs::create_directories(server.root() / dir);
            for (const std::string& bytes : {feedBytes(1000), feedBytes()}) {
                writeFile(local, bytes);
                TStoreResult r = store(c.path);
                EXPECT_TRUE(r.stored) << mode << " " << c.path << ": " << r.detail;
                // The test server finishes its side of a TLS upload on its own
                // schedule; give it a moment on a loaded machine.
                std::string held = server.read(c.stored);
                // Waits up to 40 × 50 ms, two seconds, for the server to hold the full feed before
                // the check.
                for (int wait = 0; held != bytes && wait < 40; ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    held = server.read(c.stored);
                }
                EXPECT_TRUE(held == bytes) << mode << " " << c.path << ": the server holds "
                                           << held.size() << " bytes, the feed has "
                                           << bytes.size();
                for (const auto& name : server.names(fs::path(c.stored).parent_path().string()))
                    EXPECT_EQ(name.find(".upload-"), std::string::npos)
                        << c.path << ": a temporary file was left behind";
            }
        }
        server.stop();
    }
}

TEST_F(SecureStoreFtpsTest, Port990MeansImplicitTls) {
    // Binding below port 1024 needs root, so the test is skipped for other users.
    if (::geteuid() != 0)
        GTEST_SKIP() << "port 990 needs root";
    {
        // A probe bind on loopback port 990, closed at once, tells whether the port is free before
        // the server is asked to use it.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(990);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (!free)
            GTEST_SKIP() << "port 990 of 127.0.0.1 is in use";
    }
    server.usePort(990);
    startServer("server", "normal", {"--implicit"});
    fs::create_directories(server.root() / "feeds");
    // The location carries port 990 and the plain ftps scheme, so choosing implicit TLS must come
    // from the port alone.
    TStoreResult r = store("/feeds/news.xml");
    EXPECT_TRUE(r.stored) << r.detail;
    EXPECT_TRUE(server.read("feeds/news.xml") == readFile(local));
}

TEST_F(SecureStoreFtpsTest, ACertificateNotTrustedIsRefused) {
    startServer("rogue");
    fs::create_directories(server.root() / "feeds");
    TStoreResult rogue = store("/feeds/news.xml");
    EXPECT_FALSE(rogue.stored);
    EXPECT_EQ(rogue.failure, TStoreFailure::Certificate);
    EXPECT_EQ(rogue.detail, "Certificate of " + server.host() + " could not be verified");
    server.stop();

    // The test authority's certificate, but the authority is not trusted.
    ::unsetenv("SSL_CERT_FILE");
    // The authority stays untrusted only for this store; the variable is set again right after, so
    // later tests in the suite keep it.
    startServer("server");
    TStoreResult untrusted = store("/feeds/news.xml");
    ::setenv("SSL_CERT_FILE", authority().authorityFile().c_str(), 1);
    EXPECT_FALSE(untrusted.stored);
    EXPECT_EQ(untrusted.failure, TStoreFailure::Certificate);
    EXPECT_EQ(server.names("feeds"), Names{});
}

TEST_F(SecureStoreFtpsTest, AServerWithoutTlsIsNotSentTheLogin) {
    // Started without a certificate argument, the server offers no TLS. The store must stop before
    // sending the login, and nothing may be stored.
    ASSERT_TRUE(server.start()) << "the FTP server did not start";
    TStoreResult r = store("/news.xml");
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(r.failure, TStoreFailure::Certificate);
    EXPECT_EQ(r.detail, server.host() + " does not offer TLS");
    EXPECT_EQ(server.names(), Names{});
}

TEST_F(SecureStoreFtpsTest, ReportsWhatKeptTheFeedFromTheServer) {
    startServer();
    fs::create_directories(server.root() / "feeds");
    const std::string at = server.host();
    const struct {
        const char* path;
        const char* password;
        TStoreFailure failure;
        std::string detail;
    } cases[] = {
        {"/feeds/news.xml", "wrong", TStoreFailure::Login, "Login to " + at + " refused"},
        {"/nosuch/news.xml", "", TStoreFailure::Directory, "Directory nosuch not found on " + at},
        {"/feeds/nosuch/news.xml", "", TStoreFailure::Directory,
         "Directory feeds/nosuch not found on " + at},
    };
    for (const auto& c : cases) {
        TStoreResult r = store(c.path, c.password);
        EXPECT_FALSE(r.stored) << c.path;
        EXPECT_EQ(r.failure, c.failure) << c.path << ": " << r.detail;
        EXPECT_EQ(r.detail, c.detail) << c.path;
        EXPECT_EQ(server.names(), Names{"feeds"}) << c.path;
        EXPECT_EQ(server.names("feeds"), Names{}) << c.path;
    }
}

TEST_F(SecureStoreFtpsTest, AServerThatStopsAnsweringEndsTheStore) {
    startServer("server", "stallstor");
    // The third argument sets a one-second limit, which the detail repeats.
    TStoreResult r = store("/news.xml", "", 1);
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(r.failure, TStoreFailure::Upload);
    EXPECT_EQ(r.detail, "Upload to " + server.host() + " stopped: no progress for 1 seconds");
}

TEST(SecureStoreStallTest, AServerThatNeverAnswersEndsTheStore) {
    int port = 0;
    const int silent = testsupport::listenOnLoopback(port);
    ASSERT_GE(silent, 0);
    const testsupport::ScratchFolder dir("quillo-stall");
    // The SSH directory is a scratch folder, so the SFTP attempt reads no real known_hosts or
    // keys.
    writeFile(dir / "feed.xml", "<rss/>");
    TStoreOptions o;
    o.noProgressLimitSeconds = 1;
    o.sshDirectory = dir.path().string();
    const std::string at = "127.0.0.1:" + std::to_string(port);
    for (const char* scheme : {"sftp://", "ftps://"}) {
        TStoreResult r =
            storeFile(scheme + at + "/news.xml", "u", "p", (dir / "feed.xml").string(), o);
        EXPECT_FALSE(r.stored) << scheme;
        // The listener never greets, so both schemes end as a Connection failure after the
        // one-second limit, not as an Upload failure.
        EXPECT_EQ(r.failure, TStoreFailure::Connection) << scheme << r.detail;
        EXPECT_EQ(r.detail, "No answer from " + at + " for 1 seconds") << scheme;
    }
    ::close(silent);
}

// ---- The scheme decides

TEST(SecureStoreSchemeTest, ComesFromTheLocationsPrefix) {
    const struct {
        const char* location;
        TStoreScheme scheme;
    } cases[] = {
        {"sftp://example.org/feeds", TStoreScheme::Sftp},
        {"SFTP://example.org/feeds", TStoreScheme::Sftp},
        {"ftps://example.org/feeds", TStoreScheme::Ftps},
        {"FtpS://example.org:990/feeds", TStoreScheme::Ftps},
        {"ftp://example.org/feeds", TStoreScheme::Ftp},
        {"example.org/feeds", TStoreScheme::Ftp},
        {"sftp.example.org/feeds", TStoreScheme::Ftp},
        {"", TStoreScheme::Ftp},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storeSchemeOf(c.location), c.scheme) << c.location;
}

TEST(SecureStoreSchemeTest, PlainFtpIsStoredAsBeforeWithOrWithoutItsScheme) {
    FtpTestServer server;
    ASSERT_TRUE(server.start());
    const fs::path local = server.root().string() + ".feed.xml";
    writeFile(local, feedBytes());
    fs::create_directories(server.root() / "feeds");
    // The target is removed each time, so each of the three prefixes must create the file itself.
    for (const std::string prefix : {"", "ftp://", "FTP://"}) {
        fs::remove(server.root() / "feeds/news.xml");
        TStoreResult r = storeFile(prefix + server.host() + "/feeds/news.xml", server.user,
                                   server.password, local.string());
        EXPECT_TRUE(r.stored) << prefix;
        EXPECT_EQ(r.detail, "");
        EXPECT_TRUE(server.read("feeds/news.xml") == readFile(local)) << prefix;
    }
    // A plain FTP failure says what failed in the secure stores' words.
    TStoreResult wrong =
        storeFile(server.host() + "/feeds/news.xml", server.user, "wrong", local.string());
    EXPECT_FALSE(wrong.stored);
    EXPECT_EQ(wrong.failure, TStoreFailure::Login);
    EXPECT_EQ(wrong.detail, "Login to " + server.host() + " refused");
    fs::remove(local);
}

// A scheme typed wrong would send the login in clear text to a server named
// after the scheme: such a location is refused before any connection.
TEST(SecureStoreSchemeTest, AMistypedSchemeOrHostIsRefusedBeforeAnyConnection) {
    int port = 0;
    const int listener = testsupport::listenOnLoopback(port);
    ASSERT_GE(listener, 0);
    ::fcntl(listener, F_SETFL, O_NONBLOCK);
    const testsupport::ScratchFolder dir("quillo-scheme");
    writeFile(dir / "feed.xml", feedBytes(100));
    const std::string at = "127.0.0.1:" + std::to_string(port);
    // Each entry is one slip: an unknown or half-written scheme, no host, a user in the host, a
    // space, an empty label, port 0, a doubled port, an unclosed bracket, or no path at all.
    const std::string locations[] = {
        "ftpes://" + at + "/feeds/news.xml",
        "sftp:/" + at + "/feeds/news.xml",
        "sftp//" + at + "/feeds/news.xml",
        "SFTP//" + at + "/feeds/news.xml",
        "ftp:" + at + "/feeds/news.xml",
        "http://" + at + "/feeds/news.xml",
        "ftp:///feeds/news.xml",
        "ftp://user@" + at + "/feeds/news.xml",
        "127.0.0.1 /feeds/news.xml",
        "127..0.0.1:" + std::to_string(port) + "/feeds/news.xml",
        "127.0.0.1:0/feeds/news.xml",
        at + ":21/feeds/news.xml",
        "[::1/feeds/news.xml",
        at,
    };
    TStoreOptions options;
    options.noProgressLimitSeconds = 1;
    for (const std::string& location : locations) {
        TStoreResult r = storeFile(location, "u", "p", (dir / "feed.xml").string(), options);
        EXPECT_FALSE(r.stored) << location;
        EXPECT_EQ(r.failure, TStoreFailure::Location) << location;
        EXPECT_EQ(r.detail, unknownAddress(location)) << location;
        // A pending connection after a refusal would mean the location reached the listener before
        // being refused.
        const int reached = ::accept(listener, nullptr, nullptr);
        EXPECT_LT(reached, 0) << location << " reached the server";
        if (reached >= 0)
            ::close(reached);
    }
    ::close(listener);
}

TEST(SecureStoreSchemeTest, PlausibleHostsAreNamesAndAddressesWithAnOptionalPort) {
    for (const char* host : {"example.org", "ftp.example.org:21", "my_host-1.local", "sftp",
                             "127.0.0.1", "[::1]", "[::1]:2121", "[::ffff:127.0.0.1]:65535"})
        EXPECT_TRUE(remote::plausibleHost(host)) << host;
    for (const char* host :
         {"", "ftpes:", "sftp:", "host:", "host:0", "host:65536", "host:21:21", "a..b", ".a", "a.",
          "user@host", "exa mple", "[::1", "[::1]x", "[host]", "h:2x"})
        EXPECT_FALSE(remote::plausibleHost(host)) << host;
    // A label of 64 characters is one over the DNS limit of 63, so the host is refused.
    EXPECT_FALSE(remote::plausibleHost(std::string(64, 'a') + ".org"));
}

} // namespace
