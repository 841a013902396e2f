// The lossless PNG optimiser on arbitrary bytes: refused with a message or
// optimised; an optimised file must read back as a PNG of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "thelib/image/png_optimize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto optimized = thelib::image::optimize_png(input);
    if (optimized && !thelib::image::optimize_png(*optimized)) std::abort();
    return 0;
}
