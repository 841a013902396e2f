// The lossless PNG optimiser on arbitrary bytes: refused with a message or
// optimised; an optimised file must read back as a PNG of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "thelib/image/limits.hpp"
#include "thelib/image/png_optimize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pictures of up to 16 MiB: a claimed size below the program's own limit
    // would otherwise take more memory than a fuzzing run has.
    static const bool limited = (thelib::image::set_max_decoded_bytes(uint64_t{16} << 20), true);
    (void)limited;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto optimized = thelib::image::optimize_png(input);
    if (optimized && !thelib::image::optimize_png(*optimized)) std::abort();
    return 0;
}
