#pragma once
// Programs of Debian run by the tests as child processes: servers started in
// the background and stopped by the test, and commands whose output is read.

#include "support/Loopback.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

// Starts args[0] (a full path) with args, its output thrown away, in dir
// when one is given; the child's process id, or -1.
inline pid_t spawnQuietly(std::vector<std::string> args, const std::string& dir = {}) {
    std::fflush(nullptr); // else the child would print what this one has not yet
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (!dir.empty() && ::chdir(dir.c_str()) != 0)
        ::_exit(127);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Stops a child started by the test and reaps it; pid is then -1.
inline void stopChild(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// Waits up to 10 s until the child pid listens on the port. False when it
// did not: the child is then stopped (or has ended) and reaped, and pid is -1.
inline bool waitUntilListening(pid_t& pid, int port) {
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        if (listensOn(pid, port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stopChild(pid);
    return false;
}

// Runs a program found on PATH with its output (stdout) captured; its exit
// status, or -1. The programs used here end by themselves within seconds.
inline int run(const std::vector<std::string>& args, std::string* output = nullptr) {
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output)
        *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ShellRun {
    int status;      // the exit status, or -1
    std::string out; // standard output and error, as they came
};

// Runs a command line through the shell, its output and error output read
// together. The commands used here end by themselves within seconds.
inline ShellRun runShell(const std::string& command) {
    ShellRun r{-1, {}};
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        r.out.append(buffer, n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace testsupport
