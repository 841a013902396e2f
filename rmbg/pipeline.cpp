#include "rmbg/pipeline.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "thelib/image/pixel_buffer.hpp"
#include "thelib/image/resize.hpp"
#include "thelib/parallel.hpp"

namespace rmbg {
namespace {

using thelib::image::DecodedImage;
using thelib::image::PixelLayout;
using thelib::image::Rgba8Image;

uint8_t to8(uint8_t v) { return v; }
uint8_t to8(uint16_t v) { return uint8_t((v + 128u) / 257u); }
uint8_t to8(float v) {
    if (!(v > 0.0f)) return 0;  // also not a number
    if (v >= 1.0f) return 255;
    return uint8_t(std::lround(v * 255.0f));
}

template <class Sample, int Channels>
void convert_pixels(const uint8_t* in, uint8_t* out, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, in += sizeof(Sample) * Channels, out += 4) {
        Sample s[Channels];
        std::memcpy(s, in, sizeof s);
        if constexpr (Channels <= 2) {
            out[0] = out[1] = out[2] = to8(s[0]);
            out[3] = Channels == 2 ? to8(s[Channels - 1]) : 255;
        } else {
            out[0] = to8(s[0]);
            out[1] = to8(s[1]);
            out[2] = to8(s[2]);
            out[3] = Channels == 4 ? to8(s[Channels - 1]) : 255;
        }
    }
}

// width x height x channels x sample bytes, or 0 when that does not fit a size_t.
size_t sample_bytes(const DecodedImage& image) {
    size_t pixels = 0, bytes = 0;
    const size_t per_pixel = thelib::image::channel_count(image.layout) * thelib::image::bytes_per_sample(image.layout);
    if (__builtin_mul_overflow(size_t(image.width), size_t(image.height), &pixels) ||
        __builtin_mul_overflow(pixels, per_pixel, &bytes))
        return 0;
    return bytes;
}

// Row chunks big enough to be worth a thread.
size_t rows_per_chunk(uint32_t width) { return std::max<size_t>(1, (size_t(1) << 16) / std::max<uint32_t>(width, 1)); }

}  // namespace

void convert_rows(const DecodedImage& source, size_t first_row, size_t end_row, uint8_t* out) {
    const size_t pixels = (end_row - first_row) * source.width;
    const size_t bytes = sample_bytes(source);
    if (bytes == 0 || source.samples.size() < bytes) {
        std::memset(out, 0, pixels * 4);
        return;
    }
    const size_t row_bytes = bytes / source.height;
    const uint8_t* in = source.samples.data() + first_row * row_bytes;
    switch (source.layout) {
        case PixelLayout::grey8: return convert_pixels<uint8_t, 1>(in, out, pixels);
        case PixelLayout::grey_alpha8: return convert_pixels<uint8_t, 2>(in, out, pixels);
        case PixelLayout::rgb8: return convert_pixels<uint8_t, 3>(in, out, pixels);
        case PixelLayout::rgba8: std::memcpy(out, in, pixels * 4); return;
        case PixelLayout::grey16: return convert_pixels<uint16_t, 1>(in, out, pixels);
        case PixelLayout::grey_alpha16: return convert_pixels<uint16_t, 2>(in, out, pixels);
        case PixelLayout::rgb16: return convert_pixels<uint16_t, 3>(in, out, pixels);
        case PixelLayout::rgba16: return convert_pixels<uint16_t, 4>(in, out, pixels);
        case PixelLayout::rgb_f32: return convert_pixels<float, 3>(in, out, pixels);
        case PixelLayout::rgba_f32: return convert_pixels<float, 4>(in, out, pixels);
    }
}

Result<std::vector<uint8_t>> resize_rgba8(const DecodedImage& source, uint32_t width, uint32_t height) {
    if (source.width == 0) return fail("Incorrect image width");
    if (source.height == 0) return fail("Incorrect image height");
    const size_t bytes = sample_bytes(source);
    size_t rgba_bytes = 0;
    if (bytes == 0 || source.samples.size() < bytes ||
        __builtin_mul_overflow(size_t(source.width) * source.height, size_t(4), &rgba_bytes))
        return fail("Size of the image buffer does not match the image size");
    if (width == 0) return fail("Incorrect target image width");
    if (height == 0) return fail("Incorrect target image height");

    // Without an alpha channel every pixel is opaque and premultiplying keeps it.
    const bool has_alpha = thelib::image::channel_count(source.layout) % 2 == 0;
    Rgba8Image rgba{source.width, source.height, {}};
    thelib::image::size_pixel_buffer(rgba.pixels, size_t(source.width) * source.height * 4);
    thelib::parallel_for(source.height, rows_per_chunk(source.width), [&](size_t begin, size_t end) {
        uint8_t* out = rgba.pixels.data() + begin * source.width * 4;
        convert_rows(source, begin, end, out);
        if (has_alpha) thelib::image::premultiply_alpha(out, (end - begin) * source.width);
    });
    Rgba8Image resized = thelib::image::resize_rgba8(rgba, width, height, thelib::image::ResizeFilter::triangle);
    thelib::image::divide_alpha(resized.pixels.data(), size_t(width) * height);
    return std::move(resized.pixels);
}

std::vector<float> model_input(std::span<const uint8_t> stretched) {
    std::vector<float> input(3 * kPlaneValues);
    const size_t pixels = std::min(kPlaneValues, stretched.size() / 4);
    thelib::parallel_for(pixels, size_t(1) << 16, [&](size_t begin, size_t end) {
        for (size_t c = 0; c < 3; ++c) {
            float* plane = input.data() + c * kPlaneValues;
            for (size_t i = begin; i < end; ++i) {
                // Single precision throughout, a true division by 255.
                float v = float(stretched[i * 4 + c]) / 255.0f;
                plane[i] = (v - 0.5f) / 1.0f;
            }
        }
    });
    return input;
}

Result<std::vector<uint8_t>> mask_bytes(std::span<const float> plane) {
    if (plane.empty()) return fail("Should be OK");
    // The running maximum moves on to a value equal to it, the minimum only to a
    // smaller one. Ranges are scanned apart and joined: which of two equal
    // values is kept cannot change a byte.
    float max = plane[0], min = plane[0];
    bool not_a_number = false;
    std::mutex join;
    thelib::parallel_for(plane.size(), size_t(1) << 16, [&](size_t begin, size_t end) {
        float high = plane[begin], low = plane[begin];
        bool nan = false;
        for (size_t i = begin; i < end; ++i) {
            const float x = plane[i];
            if (high <= x) high = x;
            if (x < low) low = x;
            nan |= x != x;
        }
        std::lock_guard lock(join);
        if (max <= high) max = high;
        if (low < min) min = low;
        not_a_number |= nan;
    });
    if (not_a_number) return fail("The model's output \"output\" holds values that are not numbers");
    const float range = max - min;
    std::vector<uint8_t> mask(plane.size());
    thelib::parallel_for(plane.size(), size_t(1) << 16, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            float scaled = plane[i] - min;
            scaled = scaled / range;
            scaled = scaled * 255.0f;
            mask[i] = scaled != scaled ? 0 : uint8_t(std::clamp(std::trunc(scaled), 0.0f, 255.0f));
        }
    });
    return mask;
}

Result<std::vector<uint8_t>> stretch_mask(std::span<const uint8_t> mask, uint32_t width, uint32_t height) {
    if (mask.size() != kPlaneValues || width == 0 || height == 0)
        return fail("Somehow image was resized to incorrect size");
    std::vector<uint8_t> stretched = thelib::image::resize_plane8(mask.data(), kModelSize, kModelSize, width, height,
                                                                  thelib::image::ResizeFilter::triangle);
    if (stretched.size() != size_t(width) * height) return fail("Somehow image was resized to incorrect size");
    return stretched;
}

Rgba8Image compose_alpha(const DecodedImage& source, std::span<const uint8_t> alpha) {
    Rgba8Image out{source.width, source.height, {}};
    const size_t pixels = size_t(source.width) * source.height;
    thelib::image::size_pixel_buffer(out.pixels, pixels * 4);
    if (alpha.size() < pixels) return out;
    thelib::parallel_for(source.height, rows_per_chunk(source.width), [&](size_t begin, size_t end) {
        uint8_t* rows = out.pixels.data() + begin * source.width * 4;
        convert_rows(source, begin, end, rows);
        const uint8_t* a = alpha.data() + begin * source.width;
        for (size_t i = 0; i < (end - begin) * source.width; ++i) rows[i * 4 + 3] = a[i];
    });
    return out;
}

}  // namespace rmbg
