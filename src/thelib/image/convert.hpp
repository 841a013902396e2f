#pragma once
// Conversion of any decoded layout to the 8-bit RGBA the image commands work on.
#include "thelib/image/image.hpp"

namespace thelib::image {

// Grey becomes equal red, green and blue; a missing alpha is 255. 16-bit
// samples are scaled to 8 bits with rounding (v / 257); floating-point samples
// are clamped to 0 ... 1 and scaled by 255 with rounding (not a number gives 0).
Rgba8Image to_rgba8(const DecodedImage& image);

}  // namespace thelib::image
