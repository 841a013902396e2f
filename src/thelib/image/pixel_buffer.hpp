#pragma once
// Large pixel buffers. A picture of tens of megapixels is hundreds of
// megabytes; touched page by page, the first write into a fresh buffer costs
// more than the filter that fills it. These helpers ask the kernel for huge
// pages where it offers them on request, and spread copies over threads.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace thelib::image {

// Makes `buffer` hold `size` zero bytes, backed by huge pages where possible,
// with room for at least `capacity` bytes (a picture that will be encoded in
// place asks for one more byte a row).
void size_pixel_buffer(std::vector<uint8_t>& buffer, size_t size, size_t capacity = 0);

// A copy of `size` bytes from `source` into a fresh buffer, made on several threads.
std::vector<uint8_t> copy_pixel_buffer(const uint8_t* source, size_t size);

// True when every 4th byte (the alpha of RGBA pixels) is 255.
bool all_opaque(const uint8_t* rgba, size_t pixel_count);

}  // namespace thelib::image
