#pragma once
// The program's image resizer: a separable convolution (one horizontal and one
// vertical pass) over 8-bit RGBA with the triangle (bilinear) or Lanczos3
// kernel. Sample centres lie at half-pixel positions; along an axis that
// shrinks, the kernel is widened by the reduction factor, so every source
// pixel contributes; each destination pixel's weights sum to 1.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "thelib/image/image.hpp"

namespace thelib::image {

enum class ResizeFilter { triangle, lanczos3 };

// The resizer's own alpha steps around the passes.
enum class ResizeAlpha {
    // Colours are multiplied by alpha (in a working copy) before the passes and
    // divided by it after them, so transparent pixels do not bleed their colour.
    premultiply,
    // Every channel is filtered as it is.
    none,
};

// `source` resized to width x height. When the size does not change, the pixels
// are copied, without filter and without alpha steps. A source or a target
// without pixels gives a target-sized picture of zeros.
Rgba8Image resize_rgba8(const Rgba8Image& source, uint32_t width, uint32_t height, ResizeFilter filter,
                        ResizeAlpha alpha = ResizeAlpha::premultiply);

// Fills rows [first, end) of a picture, as 8-bit RGBA, into `band` (rows
// tightly packed).
using RowFill = std::function<void(size_t first, size_t end, uint8_t* band)>;

// The passes of resize_rgba8, without its alpha steps, over a picture whose
// rows `fill` gives: rows are asked for a band of a few megabytes at a time
// (each once, or again where the bands of two passes overlap), so the picture
// is never held whole as RGBA. The same size gives the rows as filled.
Rgba8Image resize_rgba8_rows(const RowFill& fill, uint32_t in_width, uint32_t in_height, uint32_t width,
                             uint32_t height, ResizeFilter filter);

// resize_rgba8(to_rgba8(source), ...): the same pixels, the conversion made a
// band of rows at a time.
Rgba8Image resize_decoded(const DecodedImage& source, uint32_t width, uint32_t height, ResizeFilter filter,
                          ResizeAlpha alpha = ResizeAlpha::premultiply);

// One 8-bit channel (width x height bytes, row-major) resized as resize_rgba8
// resizes each channel of an opaque picture. A plane without pixels gives zeros.
std::vector<uint8_t> resize_plane8(const uint8_t* plane, uint32_t width, uint32_t height, uint32_t new_width,
                                   uint32_t new_height, ResizeFilter filter);

// In place over `pixel_count` RGBA pixels: each colour c becomes c * a / 255,
// rounded to the nearest integer.
void premultiply_alpha(uint8_t* rgba, size_t pixel_count);

// In place over `pixel_count` RGBA pixels: each colour c becomes c * 255 / a,
// rounded and limited to 255; a colour whose alpha is 0 becomes 0.
void divide_alpha(uint8_t* rgba, size_t pixel_count);

}  // namespace thelib::image
