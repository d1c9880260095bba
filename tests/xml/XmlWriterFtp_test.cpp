// The writer's "ftp://" destination: the document's bytes stored on the
// Debian FTP server on 127.0.0.1 through remote/'s FTP store.

#include "support/FtpTestServer.h"
#include "xml/XmlDom.h"
#include "xml/XmlSource.h"
#include "xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using testsupport::FtpTestServer;
using Lines = std::vector<std::string>;

namespace {

// Turns the model's 16-bit error messages into UTF-8 strings, so gtest can compare them with plain
// literals and print them when a check fails.
Lines asLines(const TXmlErrorList& errors) {
    Lines out;
    for (const auto& e : errors)
        out.push_back(utf16ToUtf8(e));
    return out;
}

class XmlWriterFtpTest : public ::testing::Test {
protected:
    FtpTestServer server;

    void startServer() { ASSERT_TRUE(server.start()) << "the FTP server did not start"; }
};

TEST_F(XmlWriterFtpTest, SavingAnFtpDestinationStoresTheDocumentsBytes) {
    startServer();
    fs::create_directories(server.root() / "feeds");
    TXmlObjModel model;
    const std::string feed = "<rss version=\"2.0\"><channel/></rss>";
    ASSERT_TRUE(model.loadFromMemory(feed.data(), feed.size()));
    model.setUserName(server.user);
    model.setPassword(server.password);

    // The temporary copy of the text goes away afterwards.
    fs::path temp = server.root().parent_path() / (server.root().filename().string() + ".tmp");
    fs::create_directories(temp);
    const char* oldTmp = std::getenv("TMPDIR");
    std::string saved = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    bool ok = model.saveToSource("FTP://" + server.host() + "/feeds/rss.xml");
    if (oldTmp)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_TRUE(ok);
    EXPECT_EQ(asLines(model.errorList()), Lines{});
    // The stored file must equal, byte for byte, what xmlBytes makes locally from the same
    // document.
    EXPECT_EQ(server.read("feeds/rss.xml"), xmlBytes(*model.document()));
    EXPECT_TRUE(fs::is_empty(temp));
    fs::remove_all(temp);

    // With a bad password the save returns false rather than throwing, and the error list holds
    // just the connection message.
    model.setPassword("wrong");
    EXPECT_FALSE(model.saveToSource("ftp://" + server.host() + "/feeds/rss.xml"));
    EXPECT_EQ(asLines(model.errorList()), Lines{"Unable to make Internet connection"});
}

} // namespace
