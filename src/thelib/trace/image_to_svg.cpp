/*
 * Picks the size a picture is traced at, refuses it if that size has too many pixels, and
 * otherwise hands the tracer an 8-bit RGBA form of it. The memory estimate goes through the same
 * size choice and the same limit test as the tracing call, so the two must change together.
 */
#include "thelib/trace/image_to_svg.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "thelib/image/convert.hpp"
#include "thelib/image/limits.hpp"
#include "thelib/image/resize.hpp"

namespace thelib::trace {
namespace {

constexpr uint32_t kTracingWidth = 1024;

// The negated test also sends NaN to 1, and the upper test keeps the cast inside the range of
// uint32_t, outside which it would be undefined.
uint32_t at_least_one(double value) {
    double rounded = std::round(value);  // half away from zero
    if (!(rounded >= 1)) return 1;
    if (rounded >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(rounded);
}

}  // namespace

PictureSize tracing_size(uint32_t width, uint32_t height) {
    if (width <= kTracingWidth && height <= kTracingWidth) return {width, height};
    float aspect = float(width) / float(height);
    // For 5000x4 the aspect is 1250 and 1024 / 1250 truncates to 0, so the ratio below is 0 and
    // at_least_one lifts both sides to 1.
    float box = std::trunc(float(kTracingWidth) / aspect);
    uint32_t box_height = box <= 0               ? 0
                          : box >= 4294967295.0f ? std::numeric_limits<uint32_t>::max()
                                                 : static_cast<uint32_t>(box);
    if (kTracingWidth == width && box_height == height) return {width, height};
    double ratio = std::min(double(kTracingWidth) / width, double(box_height) / height);
    return {at_least_one(width * ratio), at_least_one(height * ratio)};
}

uint64_t image_to_svg_memory(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
    constexpr uint64_t kBands = uint64_t{48} << 20;
    if (width > UINT32_MAX || height > UINT32_MAX) return UINT64_MAX;
    const uint64_t decoded = width * height * bytes_per_pixel;
    const PictureSize size = tracing_size(uint32_t(width), uint32_t(height));
    const uint64_t traced = uint64_t(size.width) * size.height;
    // Refused before anything past the decoding is made.
    if (traced > kMaxTracePixels) return image::decoding_memory(width, height, bytes_per_pixel);
    // For 3000x2000 traced at 1023x682 this is 16368000 + 50331648 + 2790744 = 69490392 bytes,
    // more than the 58605624 of 84 * traced.
    const uint64_t resizing = 8 * std::max(height * size.width, width * size.height) + kBands + 4 * traced;
    // The decoded bytes are held through every stage, so they are taken out of the decoding's
    // figure and added once to the largest stage.
    return decoded +
           std::max({image::decoding_memory(width, height, bytes_per_pixel) - decoded, resizing, 84 * traced});
}

VectorizerConfig image_to_svg_config(bool colorful) {
    VectorizerConfig config;
    config.color_mode = colorful ? ColorMode::color : ColorMode::binary;
    return config;
}

Result<TracedSvg> image_to_svg(const image::DecodedImage& picture, bool colorful) {
    PictureSize size = tracing_size(picture.width, picture.height);
    // The traced size is tested, not the source's, because fitting can enlarge: 16x4096 gets a box
    // 262144 high and grows 64 times, to 1024x262144.
    if (uint64_t(size.width) * size.height > kMaxTracePixels)
        return fail(
            fmt::format("a picture of {}x{} pixels would be traced at {}x{} pixels, more than the {} pixels "
                        "the tracer takes",
                        picture.width, picture.height, size.width, size.height, kMaxTracePixels));
    // A large picture is converted a band at a time on its way down to the
    // tracing size, never whole.
    image::Rgba8Image rgba =
        size == PictureSize{picture.width, picture.height}
            ? image::to_rgba8(picture)
            : image::resize_decoded(picture, size.width, size.height, image::ResizeFilter::lanczos3);
    return trace_to_svg(rgba, image_to_svg_config(colorful));
}

}  // namespace thelib::trace
