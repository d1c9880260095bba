// quillo-xml, run as a program.

#include "feed/FeedTemplate.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"
#include "xml/XmlDom.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Tests the quillo-xml program by running it through the shell with std::system, with stdin,
// stdout and stderr sent to files in a scratch folder, then comparing the captured text and exit
// status. Each call to tool() overwrites the out and err members, so a test checks them after a
// call and before the next one. The tests cover check, format, check-feed, the --fetch-dtd option
// and bad command lines. Across these tests, exit status 0 means success, 1 means errors in a
// document and 2 means a bad command line or, for check-feed, a file that cannot be read or
// parsed. One test starts Python's http.server on a free port to serve a DTD.
class QuilloXmlToolTest : public ::testing::Test {
protected:
    testsupport::ScratchFolder scratch{"quillo-tool"};
    // Members are initialised in declaration order, so scratch has already made its folder when
    // dir copies its path.
    const fs::path dir = scratch.path();
    std::string out, err;

    // Writes straight into dir without making folders, so name must be a plain file name. Returns
    // the full path so tests can pass it as an argument.
    std::string file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    // A file that cannot be opened reads as an empty string, so a missing out or err simply
    // compares as empty.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the tool with args (already quoted), stdin from a file when given.
    int tool(const std::string& args, const std::string& stdinFile = "/dev/null") {
        // args goes into the command line as given, so callers wrap each path in single quotes
        // themselves, as every test here does.
        std::string cmd = std::string("'") + QUILLO_XML_TOOL + "' " + args + " <'" + stdinFile +
                          "' >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
        int st = std::system(cmd.c_str());
        out = read(dir / "out");
        err = read(dir / "err");
        // A run ended by a signal gives -1, which never equals an expected status of 0, 1 or 2.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
};

TEST_F(QuilloXmlToolTest, CheckReportsEachFile) {
    std::string good = file("good.xml", "<rss><channel/></rss>");
    std::string bad = file("bad.xml", "<rss><channel></rss>");
    std::string missing = (dir / "missing.xml").string();
    EXPECT_EQ(tool("check '" + good + "'"), 0);
    EXPECT_EQ(out, good + ": ok\n");

    // One bad file is enough for exit 1. Lines follow the argument order, and a missing file gets
    // its own message rather than stopping the run.
    EXPECT_EQ(tool("check '" + good + "' '" + bad + "' '" + missing + "'"), 1);
    std::istringstream lines(out);
    std::string l1, l2, l3;
    std::getline(lines, l1);
    std::getline(lines, l2);
    std::getline(lines, l3);
    EXPECT_EQ(l1, good + ": ok");
    // rfind at position 0 is a prefix test: the line must start with the file name and "File: ".
    EXPECT_EQ(l2.rfind(bad + ": File: ", 0), 0u) << l2;
    EXPECT_NE(l2.find("Mismatched end tag: Start tag = \"channel\" End tag = \"rss\""),
              std::string::npos)
        << l2;
    EXPECT_EQ(l3, missing + ": File " + missing + " could not be found");
}

TEST_F(QuilloXmlToolTest, FormatWritesWhatSaveToSourceWrites) {
    // The feed is iso-8859-1 with non-ASCII bytes in both text and CDATA, so the comparison also
    // covers re-encoding.
    std::string feed = file("feed.xml", "<?xml version='1.0' encoding='iso-8859-1'?>\n"
                                        "<rss version='2.0'><channel><title>Caf\xE9</title>"
                                        "<item><title><![CDATA[D\xE9j\xE0]]></title></item>"
                                        "</channel></rss>\n");
    ASSERT_EQ(tool("format '" + feed + "'"), 0) << err;
    TXmlObjModel model;
    ASSERT_TRUE(model.loadFromSource(feed));
    model.saveToSource((dir / "saved.xml").string());
    EXPECT_EQ(out, read(dir / "saved.xml"));
    EXPECT_TRUE(err.empty());

    // Formatting its own output changes nothing.
    std::string once = file("once.xml", out);
    ASSERT_EQ(tool("format '" + once + "'"), 0);
    EXPECT_EQ(out, read(once));
}

TEST_F(QuilloXmlToolTest, FormatReadsStandardInputAsMemory) {
    std::string tmpl = file("template.xml", std::string(NewFeedTemplate));
    ASSERT_EQ(tool("format -", tmpl), 0) << err;
    // Pins the exact length of the formatted template, so any change to the template or to the
    // formatter shows up here.
    EXPECT_EQ(out.size(), 329u);
    std::string utf8 = file("utf8.xml", "<a><![CDATA[caf\xC3\xA9]]></a>");
    ASSERT_EQ(tool("format -", utf8), 0) << err;
    // UTF-8 inside CDATA passes through byte for byte; only a final newline is added.
    EXPECT_EQ(out, "<a><![CDATA[caf\xC3\xA9]]></a>\n");
    std::string again = file("again.xml", out);
    ASSERT_EQ(tool("format -", again), 0) << err;
    EXPECT_EQ(out, read(again));
}

TEST_F(QuilloXmlToolTest, FormatWritesWhatWasBuiltAndFailsOnErrors) {
    std::string broken = file("broken.xml", "<rss><channel><title>t</title>");
    EXPECT_EQ(tool("format '" + broken + "'"), 1);
    // Even on failure, format writes the tree it built, with the open elements closed, and still
    // exits 1.
    EXPECT_EQ(out, "<rss><channel><title>t</title></channel>\n</rss>\n");
    EXPECT_NE(err.find("Unexpected end of file"), std::string::npos) << err;
    EXPECT_EQ(tool("format '" + (dir / "none.xml").string() + "'"), 1);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("could not be found"), std::string::npos);
}

// The exit status is the worst over all files: warnings alone give 0, an error finding gives 1,
// and an unreadable or unparsable file gives 2. All findings go to stdout and stderr stays empty.
TEST_F(QuilloXmlToolTest, CheckFeedPrintsEveryFindingAndExitsByTheWorstFile) {
    const std::string head = "<rss version='2.0'><channel><title>t</title>"
                             "<link>http://example.com/</link><description>d</description>";
    // The DTD is named but not fetched: a check reaches no network.
    std::string good =
        file("good.xml", "<!DOCTYPE rss SYSTEM 'http://127.0.0.1:9/rss.dtd'>" + head +
                             "<item><title>A &eacute;</title><guid>http://example.com/a</guid>"
                             "</item></channel></rss>");
    std::string warned = file("warned.xml", head + "<item><title>A</title></item></channel></rss>");
    std::string bad = file("bad.xml", head + "<ttl>soon</ttl></channel></rss>");
    std::string broken = file("broken.xml", "<rss><channel></rss>");
    std::string missing = (dir / "missing.xml").string();
    const std::string noGuid =
        ": warning: item 1 \"A\": the item has no guid: add one, so that readers can tell it "
        "from the others\n";
    const std::string badTtl =
        ": error: channel ttl: ttl \"soon\" is not a whole number of minutes: write it like "
        "\"60\"\n";

    std::string tmpl = file("template.xml", std::string(NewFeedTemplate));
    const std::string tmplOut =
        tmpl +
        ": warning: channel link: link \"http://\" names no site: write the full "
        "address, like \"http://example.com/\"\n" +
        tmpl + ": warning: item 1: the item is empty: fill it in or remove it\n";

    struct Run {
        std::vector<std::string> files;
        int status;
        std::string out;
    };
    // Each row gives the files in order, the expected status and the exact stdout. The findings of
    // the files appear in the order the files are named.
    const Run runs[] = {
        {{good}, 0, ""},
        {{good, warned}, 0, warned + noGuid},
        {{tmpl}, 0, tmplOut},
        {{bad, warned}, 1, bad + badTtl + warned + noGuid},
        {{bad, broken, good},
         2,
         bad + badTtl + broken + ": error: document: File: " + broken +
             ". Line: 1 Col: 20 Error: Mismatched end tag: Start tag = \"channel\" End tag = "
             "\"rss\"\n"},
        {{missing, warned},
         2,
         missing + ": error: document: File " + missing + " could not be found\n" + warned +
             noGuid},
    };
    for (const Run& run : runs) {
        std::string args = "check-feed";
        for (const std::string& f : run.files)
            args += " '" + f + "'";
        EXPECT_EQ(tool(args), run.status) << args;
        EXPECT_EQ(out, run.out) << args;
        EXPECT_EQ(err, "") << args;
    }
}

// The DTD a feed names is on a server on 127.0.0.1 (with a large attribute
// default): format reads none of it unless asked, and asked, writes none of
// it back and counts its defaults against the expansion limit.
TEST_F(QuilloXmlToolTest, FormatFetchesADtdOnlyWhenAskedAndWritesNoneOfIt) {
    const fs::path served = dir / "served";
    fs::create_directories(served);
    std::ofstream(served / "rss.dtd", std::ios::binary)
        << "<!ENTITY who 'world'>\n<!ATTLIST item pad CDATA '" + std::string(100000, 'x') + "'>\n";
    pid_t server = -1;
    int port = 0;
    for (int attempt = 0; attempt < 5 && server <= 0; ++attempt) {
        port = testsupport::freePort();
        server = testsupport::spawnQuietly(
            {"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port)},
            served.string());
        // A server that did not start listening sets server to -1, so the loop tries a fresh port,
        // at most five times.
        if (server > 0 && !testsupport::waitUntilListening(server, port))
            server = -1;
    }
    ASSERT_GT(server, 0);
    auto feed = [&](const std::string& name, int items) {
        std::string s = "<!DOCTYPE rss SYSTEM 'http://127.0.0.1:" + std::to_string(port) +
                        "/rss.dtd'><rss><channel>";
        for (int i = 0; i < items; ++i)
            s += "<item>hello &who;</item>";
        return file(name, s + "</channel></rss>");
    };
    const std::string few = feed("few.xml", 3), many = feed("many.xml", 300);

    // Without --fetch-dtd, &who; expands to nothing and no pad attribute appears, so no run of x
    // characters can show up.
    EXPECT_EQ(tool("format '" + many + "'"), 0) << err;
    EXPECT_NE(out.find("<item>hello </item>"), std::string::npos) << out;
    EXPECT_EQ(out.find("xxx"), std::string::npos);

    EXPECT_EQ(tool("--fetch-dtd format '" + few + "'"), 0) << err;
    EXPECT_NE(out.find("<item>hello world</item>"), std::string::npos) << out;
    EXPECT_EQ(out.find("xxx"), std::string::npos);
    EXPECT_EQ(tool("--fetch-dtd check '" + few + "'"), 0) << err;

    // Traced: 3 items bring in 300000 characters of defaults and pass, while 300 items bring in
    // 30000000 and hit the limit. That run fails with exit 1 and writes little output.
    EXPECT_EQ(tool("--fetch-dtd format '" + many + "'"), 1);
    EXPECT_NE(err.find("Entity expansion limit exceeded"), std::string::npos) << err;
    EXPECT_LT(out.size(), 10000u);

    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    // Once the server is stopped, an unreachable DTD is not an error: check with --fetch-dtd still
    // reports ok.
    EXPECT_EQ(tool("--fetch-dtd check '" + few + "'"), 0) << out;
    EXPECT_EQ(out, few + ": ok\n");
}

TEST_F(QuilloXmlToolTest, UsageErrors) {
    for (const char* args : {"", "check", "format", "format a b", "lint x", "check-feed",
                             "--fetch-dtd", "--fetch-dtd check-feed x"}) {
        // Every bad command line exits 2, prints the usage text to stderr and writes nothing to
        // stdout.
        EXPECT_EQ(tool(args), 2) << args;
        EXPECT_NE(err.find("usage: quillo-xml"), std::string::npos) << args;
        EXPECT_TRUE(out.empty());
    }
}

} // namespace
