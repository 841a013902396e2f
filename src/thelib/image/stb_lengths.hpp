#pragma once
// stb_image reads zeros past the end of its input, so a file cut short would
// decode into a picture with a blank end. These checks walk the pixel data of
// the formats it reads, as it will, without decoding, and refuse a file that
// ends before its last pixel: "Missing data in the file; the file is
// truncated". A file they cannot follow is passed on for stb_image to refuse.
#include <cstdint>
#include <span>

#include "base/error.hpp"

namespace thelib::image {

Status check_bmp_length(std::span<const uint8_t> data);
Status check_tga_length(std::span<const uint8_t> data);
// `width` and `height` as the header gives them.
Status check_hdr_length(std::span<const uint8_t> data, uint64_t width, uint64_t height);

}  // namespace thelib::image
