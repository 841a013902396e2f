#pragma once
// The lossless PNG optimiser: the input's pixels, in the smallest encoding
// found among the lossless forms of png_reduce.hpp and the row-filter
// strategies none, sub, entropy and bigrams, compressed by libdeflate.
// Every ancillary chunk stays; the output is never interlaced.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace thelib::image {

// The settings the optimiser runs with; all fixed.
struct PngOptimizeOptions {
    static constexpr bool fix_errors = true;  // wrong chunk checksums are accepted
    static constexpr bool force = true;       // written even when not smaller
    static constexpr int final_level = 11;    // libdeflate level of the written data
    static constexpr int trial_level = 4;     // fast evaluation of the candidates
    // The best candidate of the trials alone is compressed at the final
    // level, which costs about as much as all the trials together.
};

// The optimised file's bytes; the reader's failure texts (png_raster.hpp).
Result<std::string> optimize_png(std::string_view png);

// Reads `input`, optimises it and writes `output` (which may be the same
// path) through a temporary file renamed into place; then copies the input's
// permissions and its access and modification times. Parent folders are not
// created. Failures name the path and the system's reason.
Status optimize_png_file(const std::string& input, const std::string& output);

}  // namespace thelib::image
