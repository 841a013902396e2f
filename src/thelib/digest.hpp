#pragma once
// Message digests through OpenSSL, answered as lower-case hexadecimal text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace thelib {

enum class DigestKind { md5, sha1, sha256, sha512 };

// "md5", "sha1", "sha256" or "sha512", compared exactly.
std::optional<DigestKind> digest_kind_from_name(std::string_view name);

std::string digest_hex(DigestKind kind, std::string_view bytes);
std::string md5_hex(std::string_view bytes);
std::string sha1_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
std::string sha512_hex(std::string_view bytes);

// Streams the file through the digest in large blocks; a missing file, a
// folder or a read error fails with the system's text.
Result<std::string> digest_file_hex(const std::filesystem::path& path, DigestKind kind);

}  // namespace thelib
