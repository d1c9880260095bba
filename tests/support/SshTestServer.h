#pragma once
// OpenSSH's sshd from Debian on a free port of 127.0.0.1, for the SFTP tests:
// a host key made for the test, an authorized client key in a client SSH
// directory of its own, and a password login. sshd runs in a mount namespace
// of its own (unshare) in which a copy of /etc/shadow that gives root the
// test password and an empty /run stand in for the system's: nothing of the
// system changes. The login directory is in a scratch folder. Needs root.

#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// A key pair made by ssh-keygen: the private key file, and the "type base64"
// part of its public key line.
struct SshKey {
    std::filesystem::path file;
    std::string publicLine;
    std::string fingerprint; // as ssh-keygen -l prints it
};

inline SshKey makeSshKey(const std::filesystem::path& file, const std::string& type = "ed25519") {
    SshKey key;
    key.file = file;
    if (run({"ssh-keygen", "-q", "-t", type, "-N", "", "-C", "", "-f", file.string()}) != 0)
        return key;
    std::string line = readFile(file.string() + ".pub");
    std::size_t second = line.find(' ', line.find(' ') + 1);
    key.publicLine = line.substr(0, second == std::string::npos ? line.find('\n') : second);
    std::string listed;
    run({"ssh-keygen", "-l", "-E", "sha256", "-f", file.string() + ".pub"}, &listed);
    std::size_t start = listed.find("SHA256:");
    if (start != std::string::npos)
        key.fingerprint = listed.substr(start, listed.find(' ', start) - start);
    return key;
}

class SshTestServer {
public:
    std::string user = "root";
    std::string password = "sftp-secret";

    SshTestServer() {
        std::filesystem::create_directories(dir_ / "login");
        std::filesystem::create_directories(dir_ / "client");
        std::filesystem::create_directories(dir_ / "run/sshd");
        hostKey_ = makeSshKey(dir_ / "host_ed25519");
        clientKey_ = makeSshKey(dir_ / "client/id_ed25519");
        writeFile(dir_ / "authorized_keys", clientKey_.publicLine + "\n");
    }
    ~SshTestServer() { stop(); }
    SshTestServer(const SshTestServer&) = delete;
    SshTestServer& operator=(const SshTestServer&) = delete;

    // Why the server cannot be run here, or empty.
    static std::string unavailable() {
        if (::geteuid() != 0)
            return "sshd logs users in only when it runs as root";
        static const bool ownMounts =
            run({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/true"}) == 0;
        if (!ownMounts)
            return "no mount namespace of its own can be made here for sshd";
        return {};
    }

    // False when sshd did not come up; log() then says why.
    bool start() {
        if (hostKey_.publicLine.empty() || clientKey_.publicLine.empty())
            return false;
        std::string hash;
        if (run({"openssl", "passwd", "-6", password}, &hash) != 0)
            return false;
        hash = hash.substr(0, hash.find('\n'));
        std::ifstream shadowIn("/etc/shadow");
        std::string shadow, line;
        while (std::getline(shadowIn, line)) {
            if (line.rfind(user + ":", 0) == 0) {
                std::size_t end = line.find(':', user.size() + 1);
                line = user + ":" + hash + line.substr(end);
            }
            shadow += line + "\n";
        }
        writeFile(dir_ / "shadow", shadow);
        std::filesystem::permissions(dir_ / "shadow", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write);
        // A free port taken by another test's server in the meantime makes
        // sshd fail to listen: then it tries another port.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = freePort();
            const std::string d = dir_.path().string();
            writeFile(dir_ / "sshd_config",
                      "Port " + std::to_string(port_) +
                          "\nListenAddress 127.0.0.1\n"
                          "HostKey " +
                          d +
                          "/host_ed25519\n"
                          "PidFile " +
                          d +
                          "/sshd.pid\n"
                          "AuthorizedKeysFile " +
                          d +
                          "/authorized_keys\n"
                          "StrictModes no\nUsePAM no\nPermitRootLogin yes\n"
                          "PasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                          "AllowUsers " +
                          user +
                          "\nLoginGraceTime 30\n"
                          "ForceCommand internal-sftp -d " +
                          d +
                          "/login\n"
                          "Subsystem sftp internal-sftp\n");
            const std::string script = "mount --bind " + d + "/run /run && mount --bind " + d +
                                       "/shadow /etc/shadow && exec /usr/sbin/sshd -D -e -f " + d +
                                       "/sshd_config";
            pid_ = ::fork();
            if (pid_ < 0)
                return false;
            if (pid_ == 0) {
                std::freopen("/dev/null", "r", stdin);
                std::freopen((d + "/sshd.log").c_str(), "w", stdout);
                ::dup2(1, 2);
                ::execl("/usr/bin/unshare", "unshare", "--mount", "--propagation", "private",
                        "/bin/sh", "-c", script.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (waitUntilListening(pid_, port_))
                return true;
        }
        return false;
    }

    void stop() { stopChild(pid_); }

    // "127.0.0.1:<port>", the host part of a location.
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // How known_hosts names the server.
    std::string knownHostsName() const { return "[127.0.0.1]:" + std::to_string(port_); }
    const SshKey& hostKey() const { return hostKey_; }
    // An SSH directory holding id_ed25519, whose key the server takes.
    std::filesystem::path clientSshDirectory() const { return dir_ / "client"; }
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path loginDirectory() const { return dir_ / "login"; }
    std::string log() const { return readFile(dir_ / "sshd.log"); }

private:
    ScratchFolder dir_{"quillo-sshd"};
    SshKey hostKey_;
    SshKey clientKey_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testsupport
