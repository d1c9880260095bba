// Internet sources against real servers on 127.0.0.1: Python's http.server,
// pyftpdlib, and a listener that never answers.

#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"
#include "xml/XmlDom.h"
#include "xml/XmlParserTestSupport.h"
#include "xml/XmlWriter.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::freePort;
using testsupport::listenOnLoopback;

// A Debian server program on 127.0.0.1 serving a temporary directory.
class ServedDirectory : public testing::Test {
protected:
    // Declared before dir so that it is built first: members are initialised in declaration order,
    // and dir reads scratch's path. The trailing "/" lets tests join names straight onto dir.
    testsupport::ScratchFolder scratch{"quillo-served"};
    std::string dir = scratch.path().string() + "/";
    // Stays 0 until start picks a port; the derived fixtures build their base URL from it only
    // after start returns.
    int port = 0;
    // -1 means no child is running. TearDown hands this pid to stopChild, and the DTD test sets it
    // back to -1 once it has killed and reaped the server itself, so TearDown is not given a pid
    // already waited for.
    pid_t server = -1;

    // Makes up to five tries, each with a new port, and returns on the first try whose child both
    // spawns and is seen listening. After five failures FAIL records a fatal failure. When that
    // happens inside SetUp, gtest skips the test body.
    void start(const std::vector<std::string>& args) {
        // A free port taken by another test's server in the meantime makes
        // this one fail to listen: then it tries another port.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = freePort();
            // An ASSERT in this helper returns only from start; the failure is still recorded
            // against the test.
            ASSERT_NE(port, 0);
            if (spawn(args) && testsupport::waitUntilListening(server, port))
                return;
        }
        FAIL() << "server did not start";
    }

    bool spawn(std::vector<std::string> args) {
        for (auto& a : args)
            if (std::size_t at = a.find("PORT"); at != std::string::npos)
                a.replace(at, 4, std::to_string(port));
        server = testsupport::spawnQuietly(std::move(args), dir);
        // Only a positive pid counts as a started child.
        return server > 0;
    }

    void TearDown() override { testsupport::stopChild(server); }

    void write(const std::string& name, const std::string& bytes) { scratch.write(name, bytes); }

    // Deletes the temporary copies a parse of an Internet source leaves behind. They still exist
    // after the parse returns, as the first HTTP test checks, so each test that fetches removes
    // them itself.
    static void removeTemps(const ParseResult& r) {
        for (const auto& t : r.tempFiles)
            std::filesystem::remove(t);
    }
};

class XmlParserNetHttpSourcesTest : public ServedDirectory {
protected:
    std::string base;
    void SetUp() override {
        // The base SetUp runs first, then the server starts. base can only be built after start,
        // because the port is not known until then.
        ServedDirectory::SetUp();
        start({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "PORT"});
        base = "http://127.0.0.1:" + std::to_string(port) + "/";
    }
};

// The first parse does not fetch the DTD. The feed is still downloaded to one temporary file, the
// undeclared &who; gives no text (hence the two spaces), and the Latin-1 byte E9 appears in events
// as UTF-8 C3 A9. With fetching on, the relative "rss.dtd" is found beside the feed under feeds/,
// which makes two temporary files.
TEST_F(XmlParserNetHttpSourcesTest, FetchesIntoATemporaryFileAndReadsTheDtdFromTheSamePlace) {
    write("feeds/rss.dtd", "<!ENTITY who \"world\">");
    write("feeds/feed.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                            "<!DOCTYPE rss SYSTEM \"rss.dtd\"><rss>hello &who; \xE9</rss>");
    ParseResult unfetched = parseFile(base + "feeds/feed.xml");
    EXPECT_TRUE(unfetched.ok) << errorOf(unfetched);
    EXPECT_TRUE(unfetched.events.ends_with("<rss>T[hello  \xC3\xA9]</>")) << unfetched.events;
    EXPECT_EQ(unfetched.tempFiles.size(), 1u);
    removeTemps(unfetched);

    TXmlReaderSettings fetching;
    fetching.fetchExternalDtd = true;
    ParseResult r = parseFile(base + "feeds/feed.xml", fetching);
    EXPECT_EQ(errorOf(r), "");
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.encoding, ceISO88591);
    EXPECT_EQ(r.events, "?xml[version=\"1.0\" encoding=\"ISO-8859-1\"]DOCTYPE rss '' 'rss.dtd'{}"
                        "<rss>T[hello world \xC3\xA9]</>");
    ASSERT_EQ(r.tempFiles.size(), 2u);
    for (const auto& t : r.tempFiles) {
        // rfind with position 0 only matches at the start, so this checks that the file name
        // begins with the prefix.
        EXPECT_EQ(std::filesystem::path(t).filename().string().rfind("QuilloXML", 0), 0u) << t;
        EXPECT_EQ(std::filesystem::path(t).parent_path(), std::filesystem::temp_directory_path());
        EXPECT_TRUE(std::filesystem::exists(t));
    }
    removeTemps(r);
}

TEST_F(XmlParserNetHttpSourcesTest, NamesTheUrlInAnErrorLine) {
    write("bad.xml", "<rss>");
    ParseResult r = parseFile(base + "bad.xml");
    // The URL stands where a file name would. Col 6 is one past the five characters of "<rss>".
    EXPECT_EQ(errorOf(r),
              "File: " + base + "bad.xml. Line: 1 Col: 6 Error: Unexpected end of file ");
    removeTemps(r);
}

// A missing page gives two lines, the transport message and then the not-found line, and no
// temporary file is made.
TEST_F(XmlParserNetHttpSourcesTest, ReportsAMissingPage) {
    ParseResult r = parseFile(base + "nosuch.xml");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.errors,
              (std::vector<std::string>{"Http data not available",
                                        "File " + base + "nosuch.xml could not be found"}));
    EXPECT_TRUE(r.tempFiles.empty());
}

// The server answers this page normally, yet a body that reads as a 404 page is reported the same
// way as a missing page.
TEST_F(XmlParserNetHttpSourcesTest, TreatsAPageSaying404AsNotAvailable) {
    write("gone.xml", "<html><title>404 Not Found</title></html>");
    ParseResult r = parseFile(base + "gone.xml");
    EXPECT_EQ(r.errors, (std::vector<std::string>{"Http data not available",
                                                  "File " + base + "gone.xml could not be found"}));
}

// Even with fetching on, an absolute local path named by an Internet document is not read. Parsing
// succeeds with no message, and the DOCTYPE shows an empty subset.
TEST_F(XmlParserNetHttpSourcesTest, RefusesAnAbsoluteLocalDtdInAnInternetDocument) {
    write("feed.xml", "<!DOCTYPE rss SYSTEM \"/etc/rss.dtd\"><rss><item/></rss>");
    TXmlReaderSettings fetching;
    fetching.fetchExternalDtd = true;
    ParseResult r = parseFile(base + "feed.xml", fetching);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.errors, std::vector<std::string>());
    EXPECT_EQ(r.events, "DOCTYPE rss '' '/etc/rss.dtd'{}<rss><item/></>");
    removeTemps(r);
}

// A DTD absent from the server costs nothing: no error line, and the document is still reported in
// full.
TEST_F(XmlParserNetHttpSourcesTest, BuildsTheDocumentWhenItsDtdIsNotOnTheServer) {
    write("feed.xml", "<!DOCTYPE rss SYSTEM \"gone.dtd\"><rss><item/></rss>");
    TXmlReaderSettings fetching;
    fetching.fetchExternalDtd = true;
    ParseResult r = parseFile(base + "feed.xml", fetching);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.errors, std::vector<std::string>());
    EXPECT_EQ(r.events, "DOCTYPE rss '' 'gone.dtd'{}<rss><item/></>");
    removeTemps(r);
}

// A feed on disk names a DTD on another host. The program's loads do not ask
// that host and do not need it; fetched when asked, nothing of the DTD is
// written back, and the host gone later is no error either.
TEST_F(XmlParserNetHttpSourcesTest, ADtdOnAnotherHostIsNeitherFetchedNorNeeded) {
    write("rss.dtd", "<!ENTITY who \"world\">\n<!ATTLIST item kind CDATA \"from-dtd\">\n");
    // The feed lives under dir but is loaded by its local path, so only the DTD reference points
    // at the server.
    std::string local = (std::filesystem::path(dir) / "local").string();
    std::filesystem::create_directories(local);
    const std::string feed = local + "/feed.xml";
    std::ofstream(feed, std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE rss SYSTEM \"" + base +
               "rss.dtd\">\n<rss><channel><item>hello &who;</item><item kind=\"own\"/>"
               "</channel></rss>\n";
    // Returns the i-th item element of a model's document, found by tag name.
    auto item = [](const TXmlObjModel& m, long i) {
        return m.document()->getElementsByTagName(u"item").item(i);
    };

    // Default settings do not fetch, so &who; expands to nothing and item 0 gets no defaulted kind
    // attribute.
    TXmlObjModel program;
    ASSERT_TRUE(program.loadFromSource(feed));
    EXPECT_TRUE(program.errorList().empty());
    EXPECT_EQ(textOf(item(program, 0)), u"hello ");
    EXPECT_EQ(attributeOf(item(program, 0), u"kind"), u"");

    TXmlObjModel fetching;
    fetching.setFetchExternalDtd(true);
    ASSERT_TRUE(fetching.loadFromSource(feed));
    EXPECT_EQ(textOf(item(fetching, 0)), u"hello world");
    EXPECT_EQ(attributeOf(item(fetching, 0), u"kind"), u"from-dtd");
    // Serialises the fetched model. The DOCTYPE keeps its SYSTEM URL, while the fetched
    // declarations and the value they defaulted onto item 0 are not written out; item 1's own
    // attribute survives.
    const std::string written = xmlBytes(*fetching.document());
    EXPECT_NE(written.find("<!DOCTYPE rss SYSTEM \"" + base + "rss.dtd\">"), std::string::npos)
        << written;
    for (const char* dtdText : {"ENTITY", "ATTLIST", "from-dtd"})
        EXPECT_EQ(written.find(dtdText), std::string::npos) << dtdText << "\n" << written;
    EXPECT_NE(written.find("<item kind=\"own\"/>"), std::string::npos) << written;

    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    server = -1;
    TXmlObjModel later;
    later.setFetchExternalDtd(true);
    // With fetching still on, the load succeeds with an empty error list. The entity is simply
    // empty and the attribute item 1 gave itself is intact.
    EXPECT_TRUE(later.loadFromSource(feed));
    EXPECT_TRUE(later.errorList().empty());
    EXPECT_EQ(textOf(item(later, 0)), u"hello ");
    EXPECT_EQ(attributeOf(item(later, 1), u"kind"), u"own");
}

TEST(XmlParserNetHttpSourceFailuresTest, ReportsARefusedConnection) {
    // Nothing listens on a fresh free port, so the connection is refused. That gives the
    // connection message followed by the not-found line.
    std::string url = "http://127.0.0.1:" + std::to_string(freePort()) + "/feed.xml";
    ParseResult r = parseFile(url);
    EXPECT_EQ(r.errors, (std::vector<std::string>{"Unable to make Internet connection",
                                                  "File " + url + " could not be found"}));
    EXPECT_FALSE(r.opened);
}

TEST(XmlParserNetStalledSourcesTest, GiveUpAfterTheStallTimeout) {
    int port = 0;
    // The listener accepts connections but never sends a byte, so both HTTP and FTP clients stall
    // rather than fail.
    int listener = listenOnLoopback(port); // accepts connections, never answers
    ASSERT_GE(listener, 0);
    TXmlReaderSettings s;
    // With a one-second stall limit, the ten-second bound below leaves room for connecting and for
    // scheduling delay on a loaded machine.
    s.stallTimeoutSeconds = 1;
    std::string host = "127.0.0.1:" + std::to_string(port);
    for (const std::string& url : {"http://" + host + "/feed.xml", "ftp://" + host + "/feed.xml"}) {
        auto started = std::chrono::steady_clock::now();
        ParseResult r = parseFile(url, s);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << url;
        EXPECT_FALSE(r.opened) << url;
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors.back(), "File " + url + " could not be found");
    }

    // A DTD on the stalled host is given up on as well: with fetching on, the document still
    // parses without error and the DOCTYPE shows an empty subset.
    std::string dtd = "http://" + host + "/rss.dtd";
    std::string doc = "<!DOCTYPE rss SYSTEM \"" + dtd + "\"><rss><item/></rss>";
    s.fetchExternalDtd = true;
    ParseResult r = parseText(doc, s);
    EXPECT_TRUE(r.ok) << errorOf(r);
    EXPECT_EQ(r.events, "DOCTYPE rss '' '" + dtd + "'{}<rss><item/></>");
    ::close(listener);
}

class XmlParserNetFtpSourcesTest : public ServedDirectory {
protected:
    std::string base;
    // The server starts in the test body, not in SetUp, so a test can write its files first and
    // can append options such as login credentials. Options in extra go after the base arguments,
    // and "-d dir" makes the scratch folder the served root.
    void startFtp(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {
            "/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "PORT", "-d", dir};
        args.insert(args.end(), extra.begin(), extra.end());
        start(args);
        base = "ftp://127.0.0.1:" + std::to_string(port) + "/";
    }
};

TEST_F(XmlParserNetFtpSourcesTest, FetchesAFileFromADirectory) {
    write("pub/feeds/feed.xml", "<rss><channel/></rss>");
    startFtp();
    ParseResult r = parseFile(base + "pub/feeds/feed.xml");
    EXPECT_EQ(errorOf(r), "");
    EXPECT_EQ(r.events, "<rss><channel/></>");
    EXPECT_EQ(r.tempFiles.size(), 1u);
    removeTemps(r);
}

// An unknown directory yields "Invalid ftp directory", yet the file of the same name in the login
// directory is read. It is the only error line: there is no not-found line.
TEST_F(XmlParserNetFtpSourcesTest, LooksInTheLoginDirectoryWhenTheDirectoryIsRefused) {
    write("feed.xml", "<rss/>");
    startFtp();
    ParseResult r = parseFile(base + "nosuchdir/feed.xml");
    EXPECT_EQ(r.errors, (std::vector<std::string>{"Invalid ftp directory"}));
    EXPECT_EQ(r.events, "<rss/>");
    removeTemps(r);
}

TEST_F(XmlParserNetFtpSourcesTest, ReportsWhatCouldNotBeHad) {
    startFtp();
    std::string host = base.substr(0, base.size() - 1);
    // Three cases: a missing file, a bare host, and a path ending in "/" that names a directory.
    // Each message is followed by the usual not-found line.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {base + "nosuch.xml", {"Unable to open ftp file"}},
        {host, {"Invalid ftp location"}},
        {base + "pub/", {"Unable to open ftp file"}},
    };
    for (const auto& [url, messages] : cases) {
        ParseResult r = parseFile(url);
        std::vector<std::string> expected = messages;
        expected.push_back("File " + url + " could not be found");
        EXPECT_EQ(r.errors, expected) << url;
        EXPECT_FALSE(r.opened);
    }
}

// The server accepts only the given login. The right credentials read the file; a wrong password
// fails as a connection error, not as a missing file.
TEST_F(XmlParserNetFtpSourcesTest, LogsInWithTheUserNameAndPassword) {
    write("feed.xml", "<rss/>");
    startFtp({"-u", "quillo", "-P", "secret"});
    TXmlReaderSettings s;
    s.userName = "quillo";
    s.password = "secret";
    ParseResult r = parseFile(base + "feed.xml", s);
    EXPECT_EQ(errorOf(r), "");
    EXPECT_EQ(r.events, "<rss/>");
    removeTemps(r);

    s.password = "wrong";
    r = parseFile(base + "feed.xml", s);
    EXPECT_EQ(r.errors, (std::vector<std::string>{"Unable to make Internet connection",
                                                  "File " + base + "feed.xml could not be found"}));
}

} // namespace

namespace {

// OpenSSL's own test server on 127.0.0.1 serving the directory over https,
// with a certificate made for 127.0.0.1 by the test.
class XmlParserNetHttpsSourcesTest : public ServedDirectory {
protected:
    std::string base;
    std::string certificate;
    // SSL_CERT_FILE is process-wide and the tests change it, so its earlier value, or its absence,
    // is saved here and put back in TearDown. Otherwise it would leak into later tests.
    std::string previousCertFile;
    bool hadCertFile = false;

    void SetUp() override {
        ServedDirectory::SetUp();
        if (const char* v = std::getenv("SSL_CERT_FILE")) {
            hadCertFile = true;
            previousCertFile = v;
        }
        std::string keys = dir + "tls";
        certificate = keys + "-cert.pem";
        std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
            " -addext subjectAltName=IP:127.0.0.1 -keyout " +
            keys + "-key.pem -out " + certificate + " >/dev/null 2>&1";
        // std::system returns 0 only when the command succeeds; anything else stops SetUp before a
        // server is started.
        ASSERT_EQ(std::system(command.c_str()), 0);
        start({"/usr/bin/openssl", "s_server", "-quiet", "-WWW", "-accept", "127.0.0.1:PORT",
               "-cert", certificate, "-key", keys + "-key.pem"});
        base = "https://127.0.0.1:" + std::to_string(port) + "/";
    }

    // The environment is restored before the server is stopped.
    void TearDown() override {
        if (hadCertFile)
            ::setenv("SSL_CERT_FILE", previousCertFile.c_str(), 1);
        else
            ::unsetenv("SSL_CERT_FILE");
        ServedDirectory::TearDown();
    }
};

// The generated certificate is named as the trusted certificate file, so the connection is
// verified. The DTD is then fetched over the same HTTPS origin.
TEST_F(XmlParserNetHttpsSourcesTest, ReadsAFeedAndItsDtdOverVerifiedTls) {
    ::setenv("SSL_CERT_FILE", certificate.c_str(), 1);
    write("rss.dtd", "<!ENTITY who \"world\">");
    write("feed.xml",
          "<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"rss.dtd\"><rss>hello &who;</rss>");
    TXmlReaderSettings fetching;
    fetching.fetchExternalDtd = true;
    ParseResult r = parseFile(base + "feed.xml", fetching);
    EXPECT_EQ(errorOf(r), "");
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.events, "?xml[version=\"1.0\"]DOCTYPE rss '' 'rss.dtd'{}<rss>T[hello world]</>");
    removeTemps(r);
}

// With no trust file set, the self-signed certificate is not trusted. The connection fails before
// any of the page is read, which gives the connection message and the not-found line.
TEST_F(XmlParserNetHttpsSourcesTest, RefusesACertificateNobodyTrusts) {
    ::unsetenv("SSL_CERT_FILE");
    write("feed.xml", "<rss>secret</rss>");
    ParseResult r = parseFile(base + "feed.xml");
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(errorOf(r),
              "Unable to make Internet connection\nFile " + base + "feed.xml could not be found");
    removeTemps(r);
}

} // namespace
