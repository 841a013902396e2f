#pragma once
// One decoder per picture format; open_image picks one by the file's
// extension. Each takes the whole file and checks the picture's size against
// the limit of limits.hpp before it allocates.
#include <cstdint>
#include <span>

#include "base/error.hpp"
#include "thelib/image/image.hpp"

namespace thelib::image {

using Bytes = std::span<const uint8_t>;

Result<DecodedImage> decode_bmp(Bytes file);
Result<DecodedImage> decode_dds(Bytes file);
Result<DecodedImage> decode_exr(Bytes file);
Result<DecodedImage> decode_farbfeld(Bytes file);
Result<DecodedImage> decode_gif(Bytes file);
Result<DecodedImage> decode_hdr(Bytes file);
Result<DecodedImage> decode_ico(Bytes file);
Result<DecodedImage> decode_jpeg(Bytes file);
Result<DecodedImage> decode_png(Bytes file);
Result<DecodedImage> decode_pnm(Bytes file);
Result<DecodedImage> decode_qoi(Bytes file);
Result<DecodedImage> decode_tga(Bytes file);
Result<DecodedImage> decode_tiff(Bytes file);
Result<DecodedImage> decode_webp(Bytes file);

}  // namespace thelib::image
