#include "rmbg/pipeline.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "thelib/image/convert.hpp"
#include "thelib/image/pixel_buffer.hpp"
#include "thelib/image/resize.hpp"
#include "thelib/parallel.hpp"

namespace rmbg {
namespace {

using thelib::image::DecodedImage;
using thelib::image::PixelLayout;
using thelib::image::Rgba8Image;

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

    // Colours are premultiplied here and, when some pixel is not opaque and
    // the size changes, once more by the resizer's own step; each has its
    // division after. Rows are converted a band at a time.
    const bool has_alpha = thelib::image::channel_count(source.layout) % 2 == 0;
    const bool same = width == source.width && height == source.height;
    const bool resizer_steps = has_alpha && !same && !thelib::image::is_opaque(source);
    const thelib::image::RowFill fill = [&](size_t first, size_t end, uint8_t* band) {
        thelib::image::convert_rows(source, first, end, band);
        const size_t pixels = (end - first) * source.width;
        if (has_alpha) thelib::image::premultiply_alpha(band, pixels);
        if (resizer_steps) thelib::image::premultiply_alpha(band, pixels);
    };
    Rgba8Image resized = thelib::image::resize_rgba8_rows(fill, source.width, source.height, width, height,
                                                          thelib::image::ResizeFilter::triangle);
    if (resizer_steps) thelib::image::divide_alpha(resized.pixels.data(), size_t(width) * height);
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
    // Room for the PNG encoder's filter bytes, one a row.
    thelib::image::size_pixel_buffer(out.pixels, pixels * 4, pixels * 4 + source.height);
    if (alpha.size() < pixels) return out;
    thelib::parallel_for(source.height, rows_per_chunk(source.width), [&](size_t begin, size_t end) {
        uint8_t* rows = out.pixels.data() + begin * source.width * 4;
        thelib::image::convert_rows(source, begin, end, rows);
        const uint8_t* a = alpha.data() + begin * source.width;
        for (size_t i = 0; i < (end - begin) * source.width; ++i) rows[i * 4 + 3] = a[i];
    });
    return out;
}

}  // namespace rmbg
