#pragma once
// The one size rule every decoder applies before it allocates: a picture is
// held whole in memory, so a header claiming more than the limit is refused
// with a message instead of ending the process.
#include <cstdint>

#include "base/error.hpp"
#include "thelib/image/image.hpp"

namespace thelib::image {

// Bytes of decoded samples (and of any decoder's working buffer) a picture may take.
inline constexpr uint64_t kMaxDecodedBytes = uint64_t{1} << 30;

// "The image has no pixels" for a side of 0; "The image is too large to
// decode: {w} x {h} pixels" when width * height * bytes_per_pixel exceeds the limit.
Status check_image_size(uint64_t width, uint64_t height, uint64_t bytes_per_pixel);

// check_image_size for the layout, then the zeroed samples; an allocation
// the system refuses fails with a message as well.
Result<DecodedImage> allocate_image(uint64_t width, uint64_t height, PixelLayout layout);

}  // namespace thelib::image
