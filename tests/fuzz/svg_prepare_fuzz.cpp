// The XML pre-parse in front of the SVG renderer on arbitrary text: refused
// with a message or cleaned; a cleaned document must pass the pre-parse again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "thelib/image/svg_prepare.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view svg(reinterpret_cast<const char*>(data), size);
    auto cleaned = thelib::image::prepare_svg(svg);
    if (cleaned && !thelib::image::prepare_svg(*cleaned)) std::abort();
    return 0;
}
