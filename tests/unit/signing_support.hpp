#pragma once
// A minisign key made at test time, to sign fixtures the way a release is signed.
#include <array>
#include <cstdint>
#include <string>

namespace testing_support {

struct TestSigningKey {
    std::array<uint8_t, 32> pk;
    std::array<uint8_t, 64> sk;
    std::array<uint8_t, 8> key_id;

    static TestSigningKey make();
    // Base64 of the public key file text (the configuration's form).
    std::string pubkey_base64() const;
    // The .minisig text; "ED" signs the BLAKE2b-512 digest, "Ed" the data.
    std::string minisig_text(const std::string& data, bool prehash = true,
                             const std::string& trusted_comment = "timestamp:0\tfile:update.tar.gz") const;
};

std::string base64(const std::string& bytes);

}  // namespace testing_support
