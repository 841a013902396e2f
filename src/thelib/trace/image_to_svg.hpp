#pragma once
// Tracing a decoded picture the way "file.image_to_svg" does: brought to the
// tracing size, converted to 8-bit RGBA, traced with the fixed settings.
#include <cstdint>

#include "base/error.hpp"
#include "thelib/image/image.hpp"
#include "thelib/trace/trace.hpp"

namespace thelib::trace {

struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The size a picture is traced at. A picture of at most 1024 pixels on both
// sides keeps its size; a larger one is fitted, keeping its aspect ratio, to a
// box 1024 wide and trunc(1024 / (width / height)) high (computed in single
// precision), so it comes out about 1024 pixels wide whichever side was too
// large: 3000x2000 -> 1023x682, 800x1200 -> 1024x1536, 5000x4 -> 1x1.
PictureSize tracing_size(uint32_t width, uint32_t height);

// The settings "file.image_to_svg" traces with: colour or black and white.
VectorizerConfig image_to_svg_config(bool colorful);

// Converts the picture to 8-bit RGBA, scales it to tracing_size with the
// Lanczos3 filter and traces it. Fails (with the tracer's text) for a
// picture whose tracing size has more than kMaxTracePixels pixels, before
// anything that large is made.
Result<TracedSvg> image_to_svg(const image::DecodedImage& picture, bool colorful);

// The most a tracing call holds for a picture of width x height pixels of
// bytes_per_pixel decoded bytes (D bytes in all), T pixels at the tracing
// size: the decoding's, or D with the resizer's intermediate rows (8 bytes
// for each pixel of the taller of the two one-axis-resized forms), its bands
// of source rows and the traced picture, or D with 84 bytes for each traced
// pixel (the picture, the tracer and the document).
uint64_t image_to_svg_memory(uint64_t width, uint64_t height, uint64_t bytes_per_pixel);

}  // namespace thelib::trace
