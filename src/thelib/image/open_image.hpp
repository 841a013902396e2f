#pragma once
// Opening a raster picture file: the checks of the path, the choice of the
// decoder by the file name's extension, and the decoding.
#include <array>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "thelib/image/image.hpp"
#include "thelib/image/limits.hpp"

namespace thelib::image {

// The extensions open_image accepts, lower case and without the dot, in the
// order it tests them. "jpg" and "tif" are the JPEG and TIFF they name, and
// "farbfeld" selects the farbfeld decoder.
inline constexpr std::array<std::string_view, 16> SUPPORTED_IMAGE_EXTENSIONS = {
    "bmp", "dds", "gif",  "hdr", "ico",  "exr", "png",  "pnm",
    "qoi", "tga", "jpeg", "jpg", "tiff", "tif", "webp", "farbfeld",
};

// Files larger than this are not read.
inline constexpr uintmax_t kMaxImageFileBytes = uintmax_t{1} << 30;

// Checks and decodes one picture file:
// "File does not exist: {path}" (missing, dangling link, no access),
// "Path is not a file: {path}", "Unsupported image format: {extension as
// written}", then the decoder's own text. The decoder follows the extension
// (letters in either case), never the content.
Result<DecodedImage> open_image(const std::string& path);

// A picture opened for an image call, with the memory the call reserved.
struct OpenedImage {
    DecodedImage image;
    MemoryReservation memory;
};

// open_image for a call that needs plan(picture) bytes at most, plus the
// file's: the call's memory is reserved from the image budget as soon as the
// decoder knows the picture's size, before it allocates (waiting while other
// calls hold the room), and is held as long as the answer's `memory`.
Result<OpenedImage> open_image(const std::string& path, MemoryPlan plan);

}  // namespace thelib::image
