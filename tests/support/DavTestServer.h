#pragma once
// Apache's httpd from Debian with mod_dav on a free port of 127.0.0.1: one
// WebDAV folder behind a Basic login, in a scratch folder, with its
// own configuration and an access log of the requests ("METHOD /path status").
// Started by start() in the foreground (-X), stopped and removed by the
// destructor.

#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <string>

namespace testsupport {

class DavTestServer {
public:
    std::string user = "quillo";
    std::string password = "secret";

    DavTestServer() = default;
    ~DavTestServer() { stop(); }
    DavTestServer(const DavTestServer&) = delete;
    DavTestServer& operator=(const DavTestServer&) = delete;

    bool start() {
        namespace fs = std::filesystem;
        fs::create_directories(root() / "feeds");
        fs::create_directories(dir_ / "lock");
        // Started as root, httpd serves as "nobody": the folders are everyone's.
        for (const fs::path& p : {dir_.path(), root(), root() / "feeds", dir_ / "lock"})
            fs::permissions(p, fs::perms::all);
        if (run({"/usr/bin/htpasswd", "-bc", (dir_ / "htpasswd").string(), user, password}) != 0)
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = freePort();
            if (port_ == 0)
                return false;
            writeFile(dir_ / "httpd.conf", config());
            pid_ = spawnQuietly({"/usr/sbin/apache2", "-X", "-f", (dir_ / "httpd.conf").string()});
            if (pid_ > 0 && waitUntilListening(pid_, port_))
                return true;
        }
        return false;
    }
    void stop() { stopChild(pid_); }

    // "127.0.0.1:<port>", the server part of a location.
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::filesystem::path root() const { return dir_ / "root"; }
    std::string read(const std::string& name) const { return readFile(root() / name); }
    void write(const std::string& name, const std::string& bytes) const {
        writeFile(root() / name, bytes);
        std::filesystem::permissions(root() / name, std::filesystem::perms::all);
    }
    // The requests so far, "METHOD /path status" a line each.
    std::string requests() const { return readFile(dir_ / "access.log"); }

private:
    std::string config() const {
        const std::string d = dir_.path().string();
        return "ServerRoot /usr/lib/apache2\n"
               "PidFile " +
               d +
               "/httpd.pid\n"
               "Listen 127.0.0.1:" +
               std::to_string(port_) +
               "\n"
               "ServerName 127.0.0.1\n"
               "User nobody\nGroup nogroup\n"
               "LoadModule mpm_prefork_module modules/mod_mpm_prefork.so\n"
               "LoadModule authz_core_module modules/mod_authz_core.so\n"
               "LoadModule authn_core_module modules/mod_authn_core.so\n"
               "LoadModule authn_file_module modules/mod_authn_file.so\n"
               "LoadModule authz_user_module modules/mod_authz_user.so\n"
               "LoadModule auth_basic_module modules/mod_auth_basic.so\n"
               "LoadModule dav_module modules/mod_dav.so\n"
               "LoadModule dav_fs_module modules/mod_dav_fs.so\n"
               "DavLockDB " +
               d +
               "/lock/DavLock\n"
               "DocumentRoot " +
               d +
               "/root\n"
               "ErrorLog " +
               d +
               "/error.log\n"
               "LogFormat \"%m %U %>s\" plain\n"
               "CustomLog " +
               d +
               "/access.log plain\n"
               "<Directory " +
               d +
               "/root>\n"
               "  Dav On\n  AuthType Basic\n  AuthName \"Quillo test\"\n"
               "  AuthUserFile " +
               d +
               "/htpasswd\n  Require valid-user\n"
               "</Directory>\n";
    }

    ScratchFolder dir_{"quillo-dav"};
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testsupport
