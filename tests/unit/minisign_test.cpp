#include "shell/minisign.hpp"

#include <gtest/gtest.h>

#include "shell/app_context.hpp"
#include "signing_support.hpp"

namespace {

using testing_support::base64;
using testing_support::TestSigningKey;

TEST(Minisign, BuiltInKeyIsAValidPublicKey) {
    EXPECT_EQ(std::string(shell::kUpdaterPubkey).size(), 152u);
    EXPECT_TRUE(shell::parse_minisign_key(shell::kUpdaterPubkey));
}

TEST(Minisign, AcceptsBothAlgorithmsAndBothSignatureForms) {
    const auto key = TestSigningKey::make();
    const auto pub = shell::parse_minisign_key(key.pubkey_base64());
    ASSERT_TRUE(pub);
    const std::string data = "package bytes\n";
    for (bool prehash : {true, false}) {
        const std::string sig = key.minisig_text(data, prehash);
        EXPECT_TRUE(shell::verify_minisign(data, sig, *pub)) << prehash;
        EXPECT_TRUE(shell::verify_minisign(data, base64(sig), *pub)) << prehash;
    }
}

TEST(Minisign, RefusesWhatDoesNotVerify) {
    const auto key = TestSigningKey::make();
    const auto other = TestSigningKey::make();
    const auto pub = *shell::parse_minisign_key(key.pubkey_base64());
    const std::string data = "package bytes\n";
    const std::string good = key.minisig_text(data);

    std::string forged_comment = good;
    forged_comment.replace(forged_comment.find("timestamp:0"), 11, "timestamp:9");

    struct Case {
        const char* what;
        std::string data;
        std::string sig;
        const char* error;
    };
    const Case cases[] = {
        {"tampered data", data + "x", good, "Signature verification failed"},
        {"other key", data, other.minisig_text(data), "Signature was made with another key"},
        {"trusted comment changed", data, forged_comment, "Signature verification failed: trusted comment"},
        {"not a signature", data, "hello", "Invalid signature: not a minisign signature"},
        {"cut short", data, good.substr(0, good.find("\ntrusted comment")), "Invalid signature: incomplete minisign signature"},
    };
    for (const auto& c : cases) {
        auto r = shell::verify_minisign(c.data, c.sig, pub);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().message, c.error) << c.what;
    }
}

TEST(Minisign, RefusesMalformedKeys) {
    EXPECT_FALSE(shell::parse_minisign_key(""));
    EXPECT_FALSE(shell::parse_minisign_key("not base64 at all!"));
    EXPECT_FALSE(shell::parse_minisign_key(base64("untrusted comment: x\nAAAA\n")));
}

}  // namespace
