// Host key fingerprints against the ones OpenSSH's ssh-keygen prints for
// keys made for the test.

#include "remote/Fingerprint.h"
#include "support/ScratchFolder.h"
#include "support/SshTestServer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(FingerprintTest, IsTheOneSshKeygenShows) {
    const testsupport::ScratchFolder dir("quillo-keys");
    // For each key type a fresh key is made and decoded to its raw blob. hostKeyFingerprint of
    // that blob must equal the fingerprint ssh-keygen reported for the same key.
    for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
        const testsupport::SshKey key = testsupport::makeSshKey(dir / type, type);
        ASSERT_FALSE(key.publicLine.empty()) << type;
        // Everything after the first space of the public line goes to base64 -d, so the blob
        // passed on is the key without its leading type name.
        const std::string encoded = key.publicLine.substr(key.publicLine.find(' ') + 1);
        std::string blob;
        ASSERT_EQ(testsupport::run({"sh", "-c", "printf %s '" + encoded + "' | base64 -d"}, &blob),
                  0);
        EXPECT_EQ(hostKeyFingerprint(blob), key.fingerprint) << type;
    }
}

} // namespace
