// The colour tracer over small pictures of any content: the outline walks,
// the merging of regions and the curve fitting must end and stay in bounds.
// Input: width (1 byte), height (1 byte), settings (1 byte), then the pixels'
// RGBA bytes, repeated to fill the picture.
#include <cstddef>
#include <cstdint>

#include "thelib/trace/trace.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    thelib::image::Rgba8Image picture;
    picture.width = data[0] % 96 + 1;
    picture.height = data[1] % 96 + 1;
    uint8_t settings = data[2];
    const uint8_t* bytes = data + 3;
    size_t count = size - 3;
    picture.pixels.resize(size_t(picture.width) * picture.height * 4);
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = bytes[i % count];

    thelib::trace::VectorizerConfig config;
    config.color_mode = settings & 1 ? thelib::trace::ColorMode::binary : thelib::trace::ColorMode::color;
    config.path_mode = static_cast<thelib::trace::PathMode>((settings >> 1) % 3);
    config.filter_speckle = (settings >> 3) & 7;
    config.color_precision = 1 + ((settings >> 6) & 3) * 2;
    auto traced = thelib::trace::trace_to_svg(picture, config);
    if (!traced || traced->text.rfind("<?xml", 0) != 0) __builtin_trap();
    return 0;
}
