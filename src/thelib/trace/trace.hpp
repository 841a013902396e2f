#pragma once
// Our colour tracer: an 8-bit RGBA picture in, an SVG document out.
#include <cstdint>
#include <string>

#include "base/error.hpp"
#include "thelib/image/image.hpp"
#include "thelib/trace/vectorizer_config.hpp"

namespace thelib::trace {

// The most pixels one picture may have: tracing needs up to about 60 bytes a
// pixel (for noise; far less for drawings and photographs).
constexpr uint64_t kMaxTracePixels = 1024ull * 8192;

struct TracedSvg {
    std::string text;  // the SVG 1.1 document, UTF-8
    uint32_t width = 0;
    uint32_t height = 0;
};

// Traces the picture into an SVG document of its size: one "path" element per
// shape with its outline ("d"), colour ("fill") and offset ("transform"),
// painted in order, larger shapes first. Fails for an empty picture, one over
// kMaxTracePixels, or settings the tracer does not support.
Result<TracedSvg> trace_to_svg(const image::Rgba8Image& picture, const VectorizerConfig& config);

}  // namespace thelib::trace
