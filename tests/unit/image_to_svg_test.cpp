/*
 * Checks the size at which pictures are traced and how closely the resulting SVG matches its
 * source. The size rule is tested alone first, including a picture that becomes too large to
 * trace. For the comparison, draw() paints pictures from functions, image_to_svg traces them, and
 * render_svg turns the text back into pixels so that an error over white can be measured. The last
 * test follows a wide picture through scaling into the SVG's own size attributes.
 */
#include "thelib/trace/image_to_svg.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "trace_render_support.hpp"

namespace {

using thelib::image::DecodedImage;
using thelib::image::PixelLayout;
using thelib::trace::image_to_svg;
using thelib::trace::PictureSize;
using thelib::trace::tracing_size;

TEST(TracingSize, FitsLargePicturesToAbout1024PixelsWide) {
    struct Case {
        PictureSize in, want;
    };
    // The height is truncated first and can then reduce the width: 3000x2000 gives 1024 x 682.67,
    // cut to 682, and 682/2000 = 0.341 makes the width 1023. If the height truncates to 0, as for
    // 5000x4, the result is 1x1. A narrow picture with a tall side is enlarged: 800x1200 grows by
    // 1.28 to 1024x1536.
    const Case cases[] = {
        {{3000, 2000}, {1023, 682}},  {{1920, 1080}, {1024, 576}}, {{800, 1200}, {1024, 1536}},
        {{1024, 1025}, {1024, 1025}}, {{5000, 4}, {1, 1}},         {{1024, 1024}, {1024, 1024}},
        {{300, 20}, {300, 20}},       {{1025, 1}, {1, 1}},         {{2, 3000}, {1024, 1536000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tracing_size(c.in.width, c.in.height), c.want) << c.in.width << "x" << c.in.height;
}

TEST(ImageToSvg, NarrowTallPictureFailsBeforeScaling) {
    DecodedImage narrow{2, 3000, PixelLayout::grey8, std::vector<uint8_t>(6000, 0)};
    // Enlarging by 512 would need 1,572,864,000 pixels, so the size has to be refused before a
    // buffer for it is made.
    auto traced = image_to_svg(narrow, true);
    ASSERT_FALSE(traced);
    EXPECT_EQ(traced.error().message,
              "a picture of 2x3000 pixels would be traced at 1024x1536000 pixels, more than the 8388608 pixels the "
              "tracer takes");
}

// A picture drawn by a function of the pixel centre, 4x4 samples a pixel so
// that edges are anti-aliased as in real pictures.
using Paint = std::function<std::array<double, 4>(double x, double y)>;

DecodedImage draw(uint32_t width, uint32_t height, const Paint& paint) {
    DecodedImage picture{width, height, PixelLayout::rgba8, {}};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            std::array<double, 4> sum{};
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples lie at 0.125, 0.375, 0.625 and 0.875 within the pixel on each axis.
                    // Paint returns colours from 0 to 255 but alpha from 0 to 1.
                    auto c = paint(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                    // Colours are weighted by alpha and later divided by its sum, so transparent
                    // samples do not darken an edge.
                    for (int k = 0; k < 3; ++k) sum[k] += c[k] * c[3];
                    sum[3] += c[3];
                }
            for (int k = 0; k < 3; ++k)
                picture.samples.push_back(sum[3] > 0 ? static_cast<uint8_t>(std::lround(sum[k] / sum[3])) : 0);
            // Sixteen opaque samples give 255; eight give 127.5, which rounds to 128.
            picture.samples.push_back(static_cast<uint8_t>(std::lround(sum[3] / 16 * 255)));
        }
    return picture;
}

uint32_t noise(uint32_t x, uint32_t y) {
    // Unsigned arithmetic wraps by definition, so the same coordinates give the same value on
    // every run and the error limits stay comparable.
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

TEST(ImageToSvg, TracedPicturesRenderBackCloseToTheInput) {
    struct Case {
        const char* name;
        DecodedImage picture;
        double max_rmse;  // of red, green and blue over white, 0 ... 255
    };
    const Case cases[] = {
        {"flat shapes",
         draw(96, 72,
              [](double x, double y) -> std::array<double, 4> {
                  if (std::hypot(x - 60, y - 40) < 18) return {30, 80, 200, 1};
                  if (x > 10 && x < 40 && y > 8 && y < 30) return {210, 40, 40, 1};
                  // A triangle with its tip at (25, 48) that widens by one pixel to each side per
                  // row. The first matching shape wins, so the order of these tests decides
                  // overlaps.
                  if (y > 48 && y < 66 && std::abs(x - 25) < (y - 48)) return {40, 160, 60, 1};
                  return {250, 250, 245, 1};
              }),
         12},
        {"gradient",
         draw(
             96, 64,
             [](double x, double y) -> std::array<double, 4> { return {255 * x / 96, 60 + y, 255 - 255 * x / 96, 1}; }),
         8},
        {"photo-like noise",
         draw(96, 72,
              [](double x, double y) -> std::array<double, 4> {
                  // Ranges from -20 to 20. The coordinates are cut to whole pixels, so all 16
                  // samples of a pixel share one value and averaging does not smooth the noise
                  // away. The colours below stay within 0 to 255 even with it added.
                  double n = double(noise(uint32_t(x), uint32_t(y)) % 41) - 20;
                  double blob = std::max(0.0, 1 - std::hypot(x - 50, y - 30) / 30);
                  return {120 + 80 * std::sin(x / 15) + n, 100 + 100 * blob + n, 140 + 60 * std::cos(y / 12) + n, 1};
              }),
         16},
        {"transparency",
         draw(64, 64,
              [](double x, double y) -> std::array<double, 4> {
                  double r = std::hypot(x - 32, y - 32);
                  // The hole and the surroundings are both transparent, leaving a ring between
                  // radius 12 and 26 with edges inside and out.
                  if (r < 12) return {0, 0, 0, 0};
                  if (r < 26) return {240, 140, 20, 1};
                  return {0, 0, 0, 0};
              }),
         7},
    };
    for (const auto& c : cases) {
        auto traced = image_to_svg(c.picture, true);
        ASSERT_TRUE(traced) << c.name << ": " << traced.error().message;
        // No side exceeds 1024, so the picture is traced unscaled and can be compared pixel by
        // pixel.
        EXPECT_EQ(traced->width, c.picture.width);
        EXPECT_EQ(traced->height, c.picture.height);
        auto back = bwtest::render_svg(traced->text, c.picture.width, c.picture.height);
        ASSERT_TRUE(back) << c.name << ": " << back.error().message;
        thelib::image::Rgba8Image input{c.picture.width, c.picture.height, c.picture.samples};
        double rmse = bwtest::rmse_over_white(input, *back);
        EXPECT_LE(rmse, c.max_rmse) << c.name;
        // Keeps the measured error in the test report even when the check passes.
        RecordProperty(c.name, std::to_string(rmse));
    }
}

TEST(ImageToSvg, LargePictureIsScaledBeforeTracing) {
    DecodedImage wide = draw(1500, 300, [](double x, double) -> std::array<double, 4> {
        return x < 750 ? std::array<double, 4>{0, 0, 0, 1} : std::array<double, 4>{255, 255, 255, 1};
    });
    auto traced = image_to_svg(wide, false);
    ASSERT_TRUE(traced) << traced.error().message;
    // The box is 1024 x trunc(204.8); the height limits the scale to 0.68.
    EXPECT_EQ(traced->width, 1020u);
    EXPECT_EQ(traced->height, 204u);
    // The SVG text must state the scaled size, not the original 1500x300.
    EXPECT_NE(traced->text.find("width=\"1020\" height=\"204\""), std::string::npos);
}

}  // namespace
