/*
 * Turns decoded pixels of the listed layouts into 8-bit RGBA, four bytes a pixel with no row
 * padding. convert_rows splits a row range over parallel_for, and convert_serial picks the
 * conversion for the layout of its piece. to_rgba8 runs this over the whole picture, while
 * is_opaque runs it band by band and tests the converted alpha, so both share the same rounding.
 */
#include "thelib/image/convert.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "thelib/image/pixel_buffer.hpp"
#include "thelib/parallel.hpp"

namespace thelib::image {
namespace {

uint8_t to8(uint8_t v) { return v; }
// 65535 / 255 is 257, so this rounds to the nearest step: 128 gives 0, 129 gives 1, 65535 gives
// 255.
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
        // Copied out because the byte buffer need not be aligned for Sample.
        std::memcpy(s, in, sizeof s);
        if constexpr (Channels <= 2) {
            out[0] = out[1] = out[2] = to8(s[0]);
            // Channels - 1 keeps the index valid in the one-channel instance too, where this
            // branch is still compiled.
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
    const size_t per_pixel = channel_count(image.layout) * bytes_per_sample(image.layout);
    if (__builtin_mul_overflow(size_t(image.width), size_t(image.height), &pixels) ||
        __builtin_mul_overflow(pixels, per_pixel, &bytes))
        return 0;
    return bytes;
}

void convert_serial(const DecodedImage& image, size_t first_row, size_t end_row, uint8_t* out) {
    const size_t pixels = (end_row - first_row) * image.width;
    const size_t bytes = sample_bytes(image);
    // Missing samples give transparent black rather than a read past the buffer. A zero byte count
    // also stops here, so the division by height below never sees zero.
    if (bytes == 0 || image.samples.size() < bytes) {
        std::memset(out, 0, pixels * 4);
        return;
    }
    const size_t row_bytes = bytes / image.height;
    const uint8_t* in = image.samples.data() + first_row * row_bytes;
    switch (image.layout) {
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

}  // namespace

void convert_rows(const DecodedImage& image, size_t first_row, size_t end_row, uint8_t* out) {
    // About 65536 pixels a piece: 65 rows at width 1000, and at least one row for wider pictures.
    const size_t grain = std::max<size_t>(1, (size_t(1) << 16) / std::max<size_t>(image.width, 1));
    parallel_for(end_row - first_row, grain, [&](size_t begin, size_t end) {
        convert_serial(image, first_row + begin, first_row + end, out + begin * size_t(image.width) * 4);
    });
}

bool is_opaque(const DecodedImage& image) {
    // An odd channel count (grey, RGB) means no alpha, so no pixel needs a look.
    if (channel_count(image.layout) % 2 != 0) return true;
    const size_t rows = std::max<size_t>(1, (size_t(1) << 20) / std::max<size_t>(image.width, 1));
    // Bands of about a million pixels bound the memory and let the first one that is not opaque
    // end the search. A 16-bit alpha of 65407 already rounds to 255 and counts as opaque.
    std::vector<uint8_t> band(rows * image.width * 4);
    for (size_t row = 0; row < image.height; row += rows) {
        const size_t end = std::min<size_t>(image.height, row + rows);
        convert_rows(image, row, end, band.data());
        if (!all_opaque(band.data(), (end - row) * image.width)) return false;
    }
    return true;
}

Rgba8Image to_rgba8(const DecodedImage& image) {
    Rgba8Image out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(size_t{image.width} * image.height * 4);
    if (image.height > 0) convert_rows(image, 0, image.height, out.pixels.data());
    return out;
}

}  // namespace thelib::image
