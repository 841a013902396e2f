#pragma once
// The one size rule every decoder applies before it allocates: a picture is
// held whole in memory, so a header claiming more than the limit is refused
// with a message instead of ending the process.
#include <cstdint>

#include "base/error.hpp"
#include "thelib/image/image.hpp"

namespace thelib::image {

// Bytes of decoded samples (and of any decoder's working buffer) a picture
// may take: 1 GiB unless set otherwise (the fuzz targets set less, so that
// a claimed size within the limit still fits their memory budget).
uint64_t max_decoded_bytes();
void set_max_decoded_bytes(uint64_t bytes);

// "The image has no pixels" for a side of 0; "The image is too large to
// decode: {w} x {h} pixels" when width * height * bytes_per_pixel exceeds the limit.
Status check_image_size(uint64_t width, uint64_t height, uint64_t bytes_per_pixel);

// check_image_size for the layout, then the zeroed samples; an allocation
// the system refuses fails with a message as well.
Result<DecodedImage> allocate_image(uint64_t width, uint64_t height, PixelLayout layout);

}  // namespace thelib::image
