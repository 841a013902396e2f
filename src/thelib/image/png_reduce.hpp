#pragma once
// Lossless reductions of a PNG picture: 16 to 8 bits where every sample
// allows it, colour to grey, an alpha channel to a transparent colour key or
// none, a palette for up to 256 colours, and the smallest bit depth for
// grey and palette pictures. Every form holds exactly the input's pixels.
#include <vector>

#include "thelib/image/png_raster.hpp"

namespace thelib::image::png {

// A form of the picture with the ancillary chunks that depend on the pixel
// format (bKGD, sBIT) converted to it.
struct Form {
    Raster raster;
    std::vector<Chunk> before_palette;
    std::vector<Chunk> before_data;
    std::vector<Chunk> after_data;
};

// The input's own form first, then the reduced forms that differ from it.
// A form whose chunks cannot follow it (a background colour missing from a
// palette, a histogram, a colour profile of the other colour family) is left out.
std::vector<Form> lossless_forms(const PngFile& png);

}  // namespace thelib::image::png
