#pragma once
// Certificates made for the tests by the openssl command, in a scratch folder:
//   "ca"         an authority, trusted through SSL_CERT_FILE (TrustTestAuthority);
//   "localhost"  signed by it for the name localhost;
//   "other"      signed by it for another name, other.example;
//   "server"     signed by it for the address 127.0.0.1;
//   "rogue"      self-signed, for localhost and 127.0.0.1.
// Every certificate has an EC key of its own.

#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

class TestAuthority {
public:
    TestAuthority() {
        ok_ = authority() && signedFor("localhost", "localhost", "DNS:localhost") &&
              signedFor("other", "other.example", "DNS:other.example") &&
              signedFor("server", "127.0.0.1", "IP:127.0.0.1") &&
              selfSigned("rogue", "localhost", "DNS:localhost,IP:127.0.0.1");
    }
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    bool ok() const { return ok_; }
    // Why the certificates could not be made.
    const std::string& error() const { return error_; }
    // The authority's certificate, for SSL_CERT_FILE.
    std::string authorityFile() const { return path("ca.pem"); }
    std::string certificateFile(const std::string& name) const { return path(name + ".pem"); }
    std::string keyFile(const std::string& name) const { return path(name + ".key"); }
    // Certificate and key in one file, as ftp_server.py --certfile takes it.
    std::string serverFile(const std::string& name) const { return path(name + ".both.pem"); }

private:
    using Args = std::vector<std::string>;

    static Args joined(Args a, const Args& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    bool openssl(const Args& args) {
        const Args command = joined({"openssl"}, args);
        const int status = run(command);
        if (status == 0)
            return true;
        for (const std::string& a : command)
            error_ += a + " ";
        error_ += "ended with status " + std::to_string(status);
        return false;
    }
    Args newKey(const std::string& name) const {
        return {"-newkey", "ec",      "-pkeyopt",   "ec_paramgen_curve:prime256v1",
                "-nodes",  "-keyout", keyFile(name)};
    }
    bool combine(const std::string& name) {
        writeFile(serverFile(name), readFile(certificateFile(name)) + readFile(keyFile(name)));
        return true;
    }
    bool authority() {
        return openssl(
            joined(joined({"req", "-x509"}, newKey("ca")),
                   {"-out", authorityFile(), "-days", "3650", "-subj", "/CN=Quillo Test Authority",
                    "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"}));
    }
    bool signedFor(const std::string& name, const std::string& commonName,
                   const std::string& altNames) {
        writeFile(path(name + ".ext"), "subjectAltName=" + altNames + "\n");
        return openssl(joined(joined({"req"}, newKey(name)),
                              {"-out", path(name + ".csr"), "-subj", "/CN=" + commonName})) &&
               openssl({"x509", "-req", "-in", path(name + ".csr"), "-CA", authorityFile(),
                        "-CAkey", keyFile("ca"), "-CAcreateserial", "-days", "3650", "-extfile",
                        path(name + ".ext"), "-out", certificateFile(name)}) &&
               combine(name);
    }
    bool selfSigned(const std::string& name, const std::string& commonName,
                    const std::string& altNames) {
        return openssl(joined(joined({"req", "-x509"}, newKey(name)),
                              {"-out", certificateFile(name), "-days", "3650", "-subj",
                               "/CN=" + commonName, "-addext", "subjectAltName=" + altNames})) &&
               combine(name);
    }

    ScratchFolder dir_{"quillo-ca"};
    bool ok_ = false;
    std::string error_;
};

// The test certificates, made once per test program.
inline const TestAuthority& testAuthority() {
    static const TestAuthority made;
    return made;
}

// Trusts the test authority for the lifetime of the value (SSL_CERT_FILE).
class TrustTestAuthority {
public:
    TrustTestAuthority() {
        if (testAuthority().ok())
            ::setenv("SSL_CERT_FILE", testAuthority().authorityFile().c_str(), 1);
    }
    ~TrustTestAuthority() { ::unsetenv("SSL_CERT_FILE"); }
    TrustTestAuthority(const TrustTestAuthority&) = delete;
    TrustTestAuthority& operator=(const TrustTestAuthority&) = delete;
};

} // namespace testsupport
