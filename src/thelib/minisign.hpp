#pragma once
// Checking minisign signatures (Ed25519; "Ed" signs the data itself, "ED" its
// BLAKE2b-512 digest), as the updater needs before anything is installed.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace thelib {

struct MinisignKey {
    std::array<uint8_t, 8> key_id;
    std::array<uint8_t, 32> public_key;
};

// Accepts the Base64 text of a public key file (the form the configuration
// holds), the key file's text itself, or its bare Base64 key line.
base::Result<MinisignKey> parse_minisign_key(std::string_view text);

// `signature` is the Base64 text of a .minisig file or the file's text. Checks
// the key id, the signature of the data and the signature of the trusted comment.
base::Status verify_minisign(std::string_view data, std::string_view signature, const MinisignKey& key);

// The same for a file's content, read in pieces (a legacy "Ed" signature, which
// signs the data itself, needs the whole file in memory and is refused past 64 MiB).
base::Status verify_minisign_file(const std::filesystem::path& path, std::string_view signature,
                                  const MinisignKey& key);

}  // namespace thelib
