#pragma once
// The rule every TLS peer of the program is verified by, over libcurl here
// and over Qt's sockets in net/: the system's store of trusted authorities
// and, when SSL_CERT_FILE names a file, the certificates of that file too (a
// private authority a user trusts). Standard library only, so that both can
// use it.

#include <string>

struct TCertificateTrust {
    // Where Debian keeps the system's trusted certificates, one file per
    // authority.
    std::string systemDirectory;
    // The file SSL_CERT_FILE names, read at each call so that trusting a
    // private authority needs no restart; empty when it names none.
    std::string extraFile;
};

TCertificateTrust certificateTrust();
