#pragma once
// SVG to PNG: the pre-parse of svg_prepare.hpp, librsvg drawing onto a
// transparent canvas, and the PNG encoder.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace thelib::image {

struct SvgRenderOutput {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string png;  // a complete PNG file
};

// Canvases above this many bytes (width * height * 4) are refused.
inline constexpr uint64_t kMaxSvgCanvasBytes = uint64_t{1} << 30;

// Renders `svg` (UTF-8) onto a width x height canvas; a requested side of 0
// takes the document's own size on that axis, truncated. The own size is the
// root's width and height (absolute units at 96 dpi, percentages of the view
// box, or of 100 without one); the document is laid out at its own size and
// stretched to the canvas axis by axis. Text is not drawn. Fails with the
// pre-parse's texts, "SVG has an invalid size", "Failed to create PixmapMut"
// (a side of 0, or 2^32 bytes or more), a message for a canvas above the
// limit, or "Failed to encode png data".
Result<SvgRenderOutput> svg_to_png(std::string_view svg, uint32_t width, uint32_t height);

}  // namespace thelib::image
