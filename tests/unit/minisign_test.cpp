/*
 * Checks minisign verification of in-memory data and of files against a parsed public key. Apart
 * from the built-in key, the tests generate a signing key, parse its public half and sign the data
 * on the spot, so no stored signatures are needed. Refusals are compared by message, because each
 * cause has its own text.
 */
#include "thelib/minisign.hpp"
#include "thelib/release.hpp"

#include <gtest/gtest.h>

#include "shell/app_context.hpp"
#include "signing_support.hpp"
#include "test_support.hpp"

namespace {

using testing_support::base64;
using testing_support::TestSigningKey;

TEST(Minisign, BuiltInKeyIsAValidPublicKey) {
    EXPECT_EQ(std::string(thelib::release::kPublicKey).size(), 152u);
    EXPECT_TRUE(thelib::parse_minisign_key(thelib::release::kPublicKey));
}

TEST(Minisign, AcceptsBothAlgorithmsAndBothSignatureForms) {
    const auto key = TestSigningKey::make();
    const auto pub = thelib::parse_minisign_key(key.pubkey_base64());
    ASSERT_TRUE(pub);
    const std::string data = "package bytes\n";
    // In the prehashed form the signature covers a BLAKE2b-512 digest of the data, in the legacy
    // form the data itself.
    for (bool prehash : {true, false}) {
        const std::string sig = key.minisig_text(data, prehash);
        EXPECT_TRUE(thelib::verify_minisign(data, sig, *pub)) << prehash;
        // The second form is the whole multi-line signature text wrapped in base64 once more.
        EXPECT_TRUE(thelib::verify_minisign(data, base64(sig), *pub)) << prehash;
    }
}

TEST(Minisign, VerifiesFilesReadInPieces) {
    const auto key = TestSigningKey::make();
    const auto pub = *thelib::parse_minisign_key(key.pubkey_base64());
    bwtest::TempDir dir;
    std::string data;
    // As 7 is odd, the low byte runs through all 256 values, so the file includes zero bytes and
    // line breaks.
    for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7);
    const std::string file = dir.write("pack.zip", data);
    for (bool prehash : {true, false}) {
        EXPECT_TRUE(thelib::verify_minisign_file(file, key.minisig_text(data, prehash), pub)) << prehash;
        auto changed = thelib::verify_minisign_file(file, key.minisig_text(data + "x", prehash), pub);
        ASSERT_FALSE(changed) << prehash;
        EXPECT_EQ(changed.error().message, "Signature verification failed");
    }
    EXPECT_FALSE(thelib::verify_minisign_file(dir.at("missing.zip"), key.minisig_text(data), pub));
}

TEST(Minisign, RefusesWhatDoesNotVerify) {
    const auto key = TestSigningKey::make();
    const auto other = TestSigningKey::make();
    const auto pub = *thelib::parse_minisign_key(key.pubkey_base64());
    const std::string data = "package bytes\n";
    const std::string good = key.minisig_text(data);

    std::string forged_comment = good;
    // The replacement has the same 11 characters' length, so only the trusted comment's content
    // changes. The data signature still matches, and it is the second signature, covering the
    // comment, that fails. If the text were not found, replace would throw.
    forged_comment.replace(forged_comment.find("timestamp:0"), 11, "timestamp:9");

    struct Case {
        const char* what;
        std::string data;
        std::string sig;
        const char* error;
    };
    // A signature carries the id of its key, which is why a foreign key gets a message of its own.
    // The last case keeps only the lines before the trusted comment.
    const Case cases[] = {
        {"tampered data", data + "x", good, "Signature verification failed"},
        {"other key", data, other.minisig_text(data), "Signature was made with another key"},
        {"trusted comment changed", data, forged_comment, "Signature verification failed: trusted comment"},
        {"not a signature", data, "hello", "Invalid signature: not a minisign signature"},
        {"cut short", data, good.substr(0, good.find("\ntrusted comment")), "Invalid signature: incomplete minisign signature"},
    };
    for (const auto& c : cases) {
        auto r = thelib::verify_minisign(c.data, c.sig, pub);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().message, c.error) << c.what;
    }
}

TEST(Minisign, RefusesMalformedKeys) {
    EXPECT_FALSE(thelib::parse_minisign_key(""));
    EXPECT_FALSE(thelib::parse_minisign_key("not base64 at all!"));
    // The wrapping and comment line are well formed, but "AAAA" decodes to 3 bytes where a
    // minisign key has 42.
    EXPECT_FALSE(thelib::parse_minisign_key(base64("untrusted comment: x\nAAAA\n")));
}

}  // namespace
