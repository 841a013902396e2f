#pragma once
// An inflater for Deflate64 ("enhanced Deflate", zip method 9): Deflate with a
// 64 KiB window, distance codes 30 and 31, and length code 285 carrying 16
// extra bits. Input is pulled chunk by chunk and output pushed in pieces of at
// most 64 KiB, so no stream is held whole.
#include <cstdint>
#include <functional>
#include <span>

#include "base/error.hpp"

namespace thelib::zip {

// The next chunk of compressed bytes; an empty chunk marks the end of input.
using PullBytes = std::function<Result<std::span<const uint8_t>>()>;
using PushBytes = std::function<Status(const uint8_t*, size_t)>;

// Inflates one stream up to its final block. Fails on damaged data, on input
// that ends early, and with the output callback's own error.
Status inflate64(const PullBytes& pull, const PushBytes& push);

}  // namespace thelib::zip
