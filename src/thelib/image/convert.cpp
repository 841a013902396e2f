#include "thelib/image/convert.hpp"

#include <cmath>
#include <cstring>

namespace thelib::image {
namespace {

uint8_t from16(const uint8_t* sample) {
    uint16_t value;
    std::memcpy(&value, sample, 2);
    return static_cast<uint8_t>((value + 128u) / 257u);
}

uint8_t from_float(const uint8_t* sample) {
    float value;
    std::memcpy(&value, sample, 4);
    if (!(value > 0.0f)) return 0;  // also catches not-a-number
    if (value >= 1.0f) return 255;
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

uint8_t sample8(PixelLayout layout, const uint8_t* sample) {
    switch (bytes_per_sample(layout)) {
        case 1: return *sample;
        case 2: return from16(sample);
        default: return from_float(sample);
    }
}

}  // namespace

Rgba8Image to_rgba8(const DecodedImage& image) {
    Rgba8Image out;
    out.width = image.width;
    out.height = image.height;
    const size_t pixels = size_t{image.width} * image.height;
    out.pixels.resize(pixels * 4);
    const size_t channels = channel_count(image.layout);
    const size_t step = bytes_per_sample(image.layout);
    if (image.samples.size() < pixels * channels * step) return out;
    if (image.layout == PixelLayout::rgba8) {
        std::memcpy(out.pixels.data(), image.samples.data(), pixels * 4);
        return out;
    }
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* in = image.samples.data() + i * channels * step;
        uint8_t* px = out.pixels.data() + i * 4;
        uint8_t first = sample8(image.layout, in);
        if (channels <= 2) {
            px[0] = px[1] = px[2] = first;
            px[3] = channels == 2 ? sample8(image.layout, in + step) : 255;
            continue;
        }
        px[0] = first;
        px[1] = sample8(image.layout, in + step);
        px[2] = sample8(image.layout, in + 2 * step);
        px[3] = channels == 4 ? sample8(image.layout, in + 3 * step) : 255;
    }
    return out;
}

}  // namespace thelib::image
