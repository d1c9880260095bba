#pragma once
// known_hosts, as OpenSSH's client reads and writes it: the name a server
// goes by there, the keys it marks revoked, and a line added for a key the
// user trusted.

#include <string>
#include <vector>

// How known_hosts names a server: host in lower case (an IPv6 address keeps
// its brackets); port 0 is the SSH port. OpenSSH writes a port other than 22
// beside the bracketed host.
std::string knownHostsName(const std::string& host, long port);

// The keys (the bytes of their base64 text) of the "@revoked" lines of file.
std::vector<std::string> revokedKeys(const std::string& file);

// Adds the line "server keyType base64(keyBlob)" to file, keeping every line
// that is there; sshDir is made (private) when it is missing. A file that
// cannot be written is left as it was: the key stays trusted for this store
// and is asked for again next time.
void addKnownHost(const std::string& sshDir, const std::string& file, const std::string& server,
                  const std::string& keyType, const std::string& keyBlob);
