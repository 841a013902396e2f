#pragma once
// The PNG encoder of the image commands: 8-bit RGBA (colour type 6),
// non-interlaced, rows filtered adaptively, Deflate by libdeflate.
#include <filesystem>
#include <string>

#include "base/error.hpp"
#include "thelib/image/image.hpp"

namespace thelib::image {

// The bytes of a complete PNG file. Fails for a picture without pixels, one
// wider or taller than PNG allows, or whose pixel buffer does not match its size.
Result<std::string> encode_png(const Rgba8Image& image);
// The same file from a picture given up to the encoder: when its buffer has
// room for one more byte a row (see size_pixel_buffer), the rows are
// filtered in it instead of in a copy of the picture.
Result<std::string> encode_png(Rgba8Image&& image);

// encode_png, then the file written atomically: a temporary file in the same
// folder, flushed and renamed over the path, so a failure leaves an existing
// file whole. Parent folders are not created. Fails with the system's text.
Status write_png_file(const std::filesystem::path& path, const Rgba8Image& image);
Status write_png_file(const std::filesystem::path& path, Rgba8Image&& image);

}  // namespace thelib::image
