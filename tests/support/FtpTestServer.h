#pragma once
// The Debian FTP server (pyftpdlib, tests/data/ftp/ftp_server.py) on a free
// port of 127.0.0.1, serving a scratch folder as the login directory of one
// user. Started by start(), stopped and removed by the destructor.

#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifndef QUILLO_TEST_DATA
#error "QUILLO_TEST_DATA names the test data directory"
#endif

namespace testsupport {

class FtpTestServer {
public:
    std::string user = "quillo";
    std::string password = "secret";
    // More arguments for ftp_server.py, e.g. {"--certfile", pem} for FTPS.
    std::vector<std::string> extraArgs;

    FtpTestServer() = default;
    ~FtpTestServer() { stop(); }
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // mode: normal, norename, cut, stallstor, stalldata (see ftp_server.py);
    // after: the byte count at which cut and stalldata misbehave. False when
    // the server did not come up.
    bool start(const std::string& mode = "normal", long after = 65536) {
        // A free port taken by another test's server in the meantime makes
        // this one fail to listen: then it tries another port.
        for (int attempt = 0; attempt < (fixedPort_ ? 1 : 5); ++attempt) {
            port_ = fixedPort_ ? fixedPort_ : freePort();
            if (port_ == 0)
                return false;
            if (spawn(mode, after) && waitUntilListening(pid_, port_))
                return true;
        }
        return false;
    }

    void stop() { stopChild(pid_); }

    // Listen on this port rather than on a free one (before start()).
    void usePort(int port) { fixedPort_ = port; }

    // "127.0.0.1:<port>", the host part of a location.
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& root() const { return root_.path(); }
    std::string read(const std::string& name) const { return root_.read(name); }
    void write(const std::string& name, const std::string& bytes) const {
        root_.write(name, bytes);
    }
    // The names in a directory of the server, sorted, hidden ones included.
    std::vector<std::string> names(const std::string& dir = "") const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(root_ / dir, ec))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    bool spawn(const std::string& mode, long after) {
        std::vector<std::string> args = {"/usr/bin/python3", QUILLO_TEST_DATA "/ftp/ftp_server.py",
                                         "--port",           std::to_string(port_),
                                         "--root",           root_.path().string(),
                                         "--user",           user,
                                         "--password",       password,
                                         "--mode",           mode,
                                         "--after",          std::to_string(after)};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        pid_ = spawnQuietly(std::move(args));
        return pid_ > 0;
    }

    ScratchFolder root_{"quillo-ftproot"};
    int port_ = 0;
    int fixedPort_ = 0;
    pid_t pid_ = -1;
};

} // namespace testsupport
