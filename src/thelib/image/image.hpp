#pragma once
// Pictures in memory: what the decoders produce and what the image commands
// (background removal, tracing, SVG rendering, PNG optimisation) work on.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace thelib::image {

// The sample layouts a decoder can answer. Samples are stored row by row,
// tightly packed, in the machine's byte order (16-bit and float samples too).
enum class PixelLayout : uint8_t {
    grey8,
    grey_alpha8,
    rgb8,
    rgba8,
    grey16,
    grey_alpha16,
    rgb16,
    rgba16,
    rgb_f32,
    rgba_f32,
};

constexpr size_t channel_count(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::grey8:
        case PixelLayout::grey16: return 1;
        case PixelLayout::grey_alpha8:
        case PixelLayout::grey_alpha16: return 2;
        case PixelLayout::rgb8:
        case PixelLayout::rgb16:
        case PixelLayout::rgb_f32: return 3;
        case PixelLayout::rgba8:
        case PixelLayout::rgba16:
        case PixelLayout::rgba_f32: return 4;
    }
    return 0;
}

constexpr size_t bytes_per_sample(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::grey8:
        case PixelLayout::grey_alpha8:
        case PixelLayout::rgb8:
        case PixelLayout::rgba8: return 1;
        case PixelLayout::grey16:
        case PixelLayout::grey_alpha16:
        case PixelLayout::rgb16:
        case PixelLayout::rgba16: return 2;
        case PixelLayout::rgb_f32:
        case PixelLayout::rgba_f32: return 4;
    }
    return 0;
}

// A decoded picture, as `open_image` answers it.
struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelLayout layout = PixelLayout::rgba8;
    std::vector<uint8_t> samples;  // width * height * channels * bytes per sample
};

// 8-bit RGBA with straight (not premultiplied) alpha, 4 bytes a pixel, rows
// tightly packed: the form every image command converts to before its work.
struct Rgba8Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4
};

}  // namespace thelib::image
