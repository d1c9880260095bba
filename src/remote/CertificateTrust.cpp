/*
 * Builds the trust rule afresh on each call: the fixed system certificate directory, plus
 * SSL_CERT_FILE when it is set and not empty.
 */
#include "remote/CertificateTrust.h"

#include <cstdlib>

namespace {

constexpr const char* kSystemCertificateDir = "/etc/ssl/certs";

} // namespace

TCertificateTrust certificateTrust() {
    TCertificateTrust trust;
    trust.systemDirectory = kSystemCertificateDir;
    if (const char* extra = std::getenv("SSL_CERT_FILE"); extra && *extra)
        trust.extraFile = extra;
    return trust;
}
