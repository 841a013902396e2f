#pragma once
// Conversion of any decoded layout to the 8-bit RGBA the image commands work on.
#include <cstddef>
#include <cstdint>

#include "thelib/image/image.hpp"

namespace thelib::image {

// Grey becomes equal red, green and blue; a missing alpha is 255. 16-bit
// samples are scaled to 8 bits with rounding (v / 257); floating-point samples
// are clamped to 0 ... 1 and scaled by 255 with rounding (not a number gives 0).
Rgba8Image to_rgba8(const DecodedImage& image);

// The same values for rows [first_row, end_row) only, written to `out` (4
// bytes a pixel, rows tightly packed); zeros when the samples do not match the
// picture's size.
void convert_rows(const DecodedImage& image, size_t first_row, size_t end_row, uint8_t* out);

// True when every pixel's alpha, converted to 8 bits, is 255 (always for a
// layout without alpha). Converts a band of rows at a time.
bool is_opaque(const DecodedImage& image);

}  // namespace thelib::image
