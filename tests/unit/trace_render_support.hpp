#pragma once
// Renders traced SVG text back to pixels, so tests can compare it with the
// picture that was traced.
#include <cmath>
#include <cstdint>
#include <string>

#include "base/error.hpp"
#include "thelib/image/image.hpp"

namespace bwtest {

// The SVG drawn at width x height with "image.svg_to_png", as 8-bit RGBA.
Result<thelib::image::Rgba8Image> render_svg(const std::string& svg, uint32_t width, uint32_t height);

// Root mean square difference of the red, green and blue channels (0 ... 255)
// of two pictures of one size, each first put over white.
inline double rmse_over_white(const thelib::image::Rgba8Image& a, const thelib::image::Rgba8Image& b) {
    double sum = 0;
    size_t n = size_t(a.width) * a.height;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            auto over_white = [&](const thelib::image::Rgba8Image& p) {
                double alpha = p.pixels[i * 4 + 3] / 255.0;
                return p.pixels[i * 4 + c] * alpha + 255 * (1 - alpha);
            };
            double d = over_white(a) - over_white(b);
            sum += d * d;
        }
    return std::sqrt(sum / double(n * 3));
}

}  // namespace bwtest
