/*
 * Reads and writes OpenSSH known_hosts files. It works out the name a server is listed under,
 * decodes the keys on revoked lines, and appends a trusted key by rewriting the whole file through
 * replaceFileWhole.
 */
#include "remote/KnownHosts.h"

#include "remote/Fingerprint.h"
#include "remote/Remote.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// The port a server is reached on when its location names none.
constexpr long kSshPort = 22;

} // namespace

// Port 0 or 22 gives the bare host with brackets removed, so "[::1]" gives "::1". Any other port
// is written after the bracketed host, so "h" with 2222 gives "[h]:2222".
std::string knownHostsName(const std::string& host, long port) {
    if (port == 0 || port == kSshPort)
        return host[0] == '[' ? host.substr(1, host.size() - 2) : host;
    const std::string bracketed = host[0] == '[' ? host : "[" + host + "]";
    return bracketed + ":" + std::to_string(port);
}

std::vector<std::string> revokedKeys(const std::string& file) {
    std::vector<std::string> keys;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string marker, hosts, type, key;
        // A line needs at least four whitespace-separated fields to count. A missing or unreadable
        // file yields no keys.
        if (fields >> marker >> hosts >> type >> key && marker == "@revoked")
            keys.push_back(unbase64(key));
    }
    return keys;
}

void addKnownHost(const std::string& sshDir, const std::string& file, const std::string& server,
                  const std::string& keyType, const std::string& keyBlob) {
    std::error_code ec;
    // The directory is created with mode 0700 only when missing; if creating it fails, the key is
    // not added.
    if (!std::filesystem::exists(sshDir, ec) && ::mkdir(sshDir.c_str(), 0700) != 0)
        return;
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::ostringstream s;
            s << in.rdbuf();
            bytes = s.str();
        }
    }
    // Without this, a last line lacking its newline would run into the new line.
    if (!bytes.empty() && bytes.back() != '\n')
        bytes += '\n';
    bytes += server + " " + keyType + " " + base64(keyBlob, true) + "\n";
    replaceFileWhole(
        file, [&bytes](const TFileWrite& write) { return write(bytes); },
        [&bytes] { return bytes; });
}
