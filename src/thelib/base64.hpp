#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks). Decoding is
// strict: canonical padding only, no other characters, no stray trailing bits.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace thelib {

std::string base64_encode(std::string_view bytes);

// Appends the encoding to `out` (callers that build a larger text).
void base64_encode_append(std::string_view bytes, std::string& out);

// Fails "Invalid symbol {byte}, offset {index}.", "Invalid last symbol {byte},
// offset {index}.", "Invalid input length: {n}" or "Invalid padding".
Result<std::string> base64_decode(std::string_view text);

}  // namespace thelib
