#pragma once
// A web server for the publisher's tests (tests/data/web/web_server.py) on a
// free port of 127.0.0.1: it serves a folder as readers would fetch it and
// records every POST, as a WebSub hub would receive it. Started by start(),
// stopped by the destructor.

#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <string>

namespace testsupport {

class WebTestServer {
public:
    // Serves root; POSTs are answered with postStatus and logged to log.
    WebTestServer(std::filesystem::path root, std::filesystem::path log, int postStatus = 204)
        : root_(std::move(root)), log_(std::move(log)), postStatus_(postStatus) {}
    ~WebTestServer() { stop(); }
    WebTestServer(const WebTestServer&) = delete;
    WebTestServer& operator=(const WebTestServer&) = delete;

    bool start() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = freePort();
            if (port_ == 0)
                return false;
            pid_ = spawnQuietly({"/usr/bin/python3", QUILLO_TEST_DATA "/web/web_server.py",
                                 "--port", std::to_string(port_), "--root", root_.string(), "--log",
                                 log_.string(), "--post-status", std::to_string(postStatus_)});
            if (pid_ > 0 && waitUntilListening(pid_, port_))
                return true;
        }
        return false;
    }
    void stop() { stopChild(pid_); }
    // "http://127.0.0.1:<port>/" and path.
    std::string url(const std::string& path = {}) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }
    // The POSTs received so far, "path body" a line each.
    std::string posts() const {
        const std::string text = readFile(log_);
        return text == "<missing>" ? std::string() : text;
    }

private:
    std::filesystem::path root_;
    std::filesystem::path log_;
    int postStatus_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testsupport
