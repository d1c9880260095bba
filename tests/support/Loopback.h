#pragma once
// Ports of 127.0.0.1 for the servers the tests start, and whether a given
// process is the one listening on a port.

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>

namespace testsupport {

// A socket listening on a free port of 127.0.0.1 (and the port), or -1.
inline int listenOnLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 8) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

inline int freePort() {
    int port = 0;
    int fd = listenOnLoopback(port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// The inode of the socket listening on 127.0.0.1:port (or on every address),
// or 0 when none does.
inline unsigned long listeningSocket(int port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line); // the column names
    char loopback[32], any[32];
    std::snprintf(loopback, sizeof loopback, "0100007F:%04X", static_cast<unsigned>(port));
    std::snprintf(any, sizeof any, "00000000:%04X", static_cast<unsigned>(port));
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode &&
            state == "0A" && (local == loopback || local == any))
            return inode;
    }
    return 0;
}

// True when the process pid holds the socket listening on the port. A port
// found free a moment before may since have been taken by a server of a test
// running beside this one: connecting to it proves nothing.
inline bool listensOn(pid_t pid, int port) {
    const unsigned long inode = listeningSocket(port);
    if (inode == 0)
        return false;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(e.path(), unreadable).string() == wanted)
            return true;
    }
    return false;
}

} // namespace testsupport
