// Host key fingerprints against the ones OpenSSH's ssh-keygen prints for
// keys made for the test.

#include "remote/Fingerprint.h"
#include "xml/SecureTestServers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(FingerprintTest, IsTheOneSshKeygenShows) {
    const fs::path dir = securetest::newTemporaryDirectory("quillo-keys");
    ASSERT_FALSE(dir.empty());
    for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
        const securetest::SshKey key = securetest::makeSshKey(dir / type, type);
        ASSERT_FALSE(key.publicLine.empty()) << type;
        const std::string encoded = key.publicLine.substr(key.publicLine.find(' ') + 1);
        std::string blob;
        ASSERT_EQ(securetest::run({"sh", "-c", "printf %s '" + encoded + "' | base64 -d"}, &blob),
                  0);
        EXPECT_EQ(hostKeyFingerprint(blob), key.fingerprint) << type;
    }
    fs::remove_all(dir);
}

} // namespace
