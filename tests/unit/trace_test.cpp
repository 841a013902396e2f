/*
 * Draws small pictures in memory, traces them and compares the SVG text with what is expected,
 * often to the exact path. Most tests go the same way: filled and fill_rect make the pixels,
 * traced runs the tracer, and paths_of splits the document into its path elements. The refusal
 * test calls the tracer directly instead, because it needs the error texts.
 */
#include "thelib/trace/trace.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using thelib::image::Rgba8Image;
using thelib::trace::ColorMode;
using thelib::trace::Layering;
using thelib::trace::trace_to_svg;
using thelib::trace::VectorizerConfig;

struct Rgba {
    uint8_t r, g, b, a;
};

// The product is taken in size_t, so a large width and height do not wrap in 32 bits. Four bytes
// are added per pixel, row by row.
Rgba8Image filled(uint32_t width, uint32_t height, Rgba color) {
    Rgba8Image picture{width, height, {}};
    for (size_t i = 0; i < size_t(width) * height; ++i)
        picture.pixels.insert(picture.pixels.end(), {color.r, color.g, color.b, color.a});
    return picture;
}

// The rectangle must lie inside the picture, since nothing is clipped here. It overwrites all four
// channels, alpha included, so painting with kClear makes a hole.
void fill_rect(Rgba8Image& picture, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, Rgba color) {
    for (uint32_t y = y0; y < y0 + h; ++y)
        for (uint32_t x = x0; x < x0 + w; ++x) {
            // Four bytes a pixel: in a picture 30 wide, pixel (4,4) starts at byte (4 * 30 + 4) *
            // 4 = 496.
            uint8_t* p = &picture.pixels[(size_t(y) * picture.width + x) * 4];
            p[0] = color.r, p[1] = color.g, p[2] = color.b, p[3] = color.a;
        }
}

struct PathElement {
    std::string d, fill, transform;
};

// Paths come back in document order, which is the order of painting. An element with other
// attributes, or with these in another order, is not matched, so the path counts in the tests also
// guard the format.
std::vector<PathElement> paths_of(const std::string& svg) {
    // The pattern itself contains a bracket followed by a quote, which would end a plain raw
    // string; hence the "re" delimiter.
    static const std::regex element(R"re(<path d="([^"]*)" fill="([^"]*)" transform="([^"]*)"/>)re");
    std::vector<PathElement> out;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[1], (*it)[2], (*it)[3]});
    return out;
}

// A failed trace is recorded as a test failure and gives empty text, in which paths_of finds
// nothing. EXPECT is needed here because ASSERT can only be used in functions that return void.
std::string traced(const Rgba8Image& picture, ColorMode mode = ColorMode::color) {
    VectorizerConfig config;
    config.color_mode = mode;
    auto result = trace_to_svg(picture, config);
    EXPECT_TRUE(result) << result.error().message;
    return result ? result->text : "";
}

constexpr Rgba kWhite{255, 255, 255, 255};
// In hex this is c8, 1e, 28, which is why the tests look for the fill "#c81e28".
constexpr Rgba kRed{200, 30, 40, 255};
constexpr Rgba kClear{0, 0, 0, 0};

TEST(TraceToSvg, DocumentHasDeclarationNamespaceSizeAndOnePathPerShape) {
    Rgba8Image picture = filled(20, 12, kWhite);
    fill_rect(picture, 5, 3, 10, 6, kRed);
    std::string svg = traced(picture);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << svg;
    EXPECT_NE(svg.find("<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"12\">"),
              std::string::npos);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    auto paths = paths_of(svg);
    ASSERT_EQ(paths.size(), 2u) << svg;
    // The background comes first and covers the whole picture, hole and all;
    // the square is painted over it, exactly on its pixels.
    EXPECT_EQ(paths[0].fill, "#ffffff");
    // Relative steps: 20 right, 12 down, 20 left, then Z closes the left side.
    EXPECT_EQ(paths[0].d, "M0 0h20v12h-20Z");
    EXPECT_EQ(paths[0].transform, "translate(0,0)");
    EXPECT_EQ(paths[1].fill, "#c81e28");
    EXPECT_EQ(paths[1].d, "M0 0h10v6h-10Z");
    // The path starts at its own 0,0 and the translation carries the square's top left corner,
    // (5,3).
    EXPECT_EQ(paths[1].transform, "translate(5,3)");
}

TEST(TraceToSvg, ThinLinesAndTinyPicturesKeepTheirPixels) {
    // A one-pixel line must stay a rectangle, not become a sliver between
    // the middles of its ends.
    Rgba8Image line = filled(30, 9, kWhite);
    fill_rect(line, 4, 4, 20, 1, kRed);
    auto paths = paths_of(traced(line));
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[1].d, "M0 0h20v1h-20Z");
    EXPECT_EQ(paths[1].transform, "translate(4,4)");

    paths = paths_of(traced(filled(1, 1, kRed)));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].d, "M0 0h1v1h-1Z");
}

TEST(TraceToSvg, NumbersHaveAtMostTwoDecimals) {
    // Noise, a disc and a soft gradient give curves with fractional points.
    Rgba8Image picture = filled(64, 48, kWhite);
    // A fixed seed gives the same noise on every run; the unsigned arithmetic wraps, which is well
    // defined.
    uint32_t seed = 7;
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint8_t* p = &picture.pixels[(size_t(y) * 64 + x) * 4];
            double dx = x - 40.0, dy = y - 24.0;
            // The disc has a radius of about 12.2 around (40,24), so it stays clear of the noise
            // in columns 0 to 19.
            if (dx * dx + dy * dy < 150) p[0] = 20, p[1] = 90, p[2] = 200;
            else if (x < 20) p[0] = p[1] = p[2] = static_cast<uint8_t>((seed >> 16) & 0xFF);
            else p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 5), p[2] = 80;
        }
    for (ColorMode mode : {ColorMode::color, ColorMode::binary}) {
        auto paths = paths_of(traced(picture, mode));
        ASSERT_FALSE(paths.empty());
        // Finds a point followed by three digits: "1.234" is caught, "1.23" is not.
        static const std::regex too_precise(R"(\.\d{3})");
        for (const auto& path : paths) {
            EXPECT_FALSE(std::regex_search(path.d, too_precise)) << path.d;
            // The whole string has to match, so a letter for a command outside this set fails, as
            // does an exponent such as "1e-5".
            EXPECT_TRUE(std::regex_match(path.d, std::regex(R"([MZchvl0-9 .\-]+)"))) << path.d;
            EXPECT_TRUE(std::regex_match(path.transform, std::regex(R"(translate\(\d+,\d+\))"))) << path.transform;
        }
    }
}

TEST(TraceToSvg, SpecklesUnderSixteenPixelsVanish) {
    Rgba8Image picture = filled(40, 20, kWhite);
    fill_rect(picture, 3, 3, 3, 5, kRed);                 // 15 pixels: dropped
    fill_rect(picture, 20, 3, 4, 4, {20, 150, 30, 255});  // 16 pixels: kept
    fill_rect(picture, 30, 10, 2, 2, {10, 10, 10, 255});  // 4 pixels: dropped
    std::set<std::string> fills;
    for (const auto& path : paths_of(traced(picture))) fills.insert(path.fill);
    // The kept square's colour 20, 150, 30 is 14, 96, 1e in hex.
    EXPECT_EQ(fills, (std::set<std::string>{"#ffffff", "#14961e"}));

    // The same holds for holes: a 3x3 gap in a dark square is filled.
    Rgba8Image dark = filled(30, 30, kWhite);
    fill_rect(dark, 5, 5, 20, 20, {0, 0, 0, 255});
    fill_rect(dark, 10, 10, 3, 3, kWhite);
    auto paths = paths_of(traced(dark, ColorMode::binary));
    // The white ground gets no path in this mode, and the gap of 9 pixels leaves no second outline
    // inside the square.
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].d, "M0 0h20v20h-20Z");
}

TEST(TraceToSvg, BlackAndWhiteUsesAtMostTwoFills) {
    Rgba8Image picture = filled(48, 32, kWhite);
    // Stripes 3 wide start at x = 0, 6 ... 42; red rises from 0 to 210 while green falls from 255
    // to 45, so the mode has many colours to reduce.
    for (uint32_t x = 0; x < 48; x += 6)
        fill_rect(picture, x, 0, 3, 32, {uint8_t(x * 5), uint8_t(255 - x * 5), 90, 255});
    fill_rect(picture, 10, 10, 20, 12, {30, 30, 30, 255});
    std::set<std::string> fills;
    for (const auto& path : paths_of(traced(picture, ColorMode::binary))) fills.insert(path.fill);
    // Without this an empty result would pass the two checks that follow.
    EXPECT_FALSE(fills.empty());
    EXPECT_LE(fills.size(), 2u);
    for (const auto& fill : fills) EXPECT_TRUE(fill == "#000000" || fill == "#ffffff") << fill;
}

TEST(TraceToSvg, TransparentPixelsStayUnpainted) {
    // A ring over a transparent background: the ring's hole is cut out, since
    // nothing else would paint it, and the background gets no path.
    Rgba8Image picture = filled(30, 30, kClear);
    fill_rect(picture, 5, 5, 20, 20, kRed);
    fill_rect(picture, 10, 10, 10, 10, kClear);
    auto paths = paths_of(traced(picture));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].fill, "#c81e28");
    // The inner outline runs down first and the outer one right first. Being opposite in
    // direction, they leave a hole under SVG's default nonzero fill rule. M5 5 counts from the
    // translated corner, so the hole starts at (10,10) of the picture.
    EXPECT_EQ(paths[0].d, "M0 0h20v20h-20ZM5 5v10h10v-10Z");
    EXPECT_EQ(paths[0].transform, "translate(5,5)");

    // A wholly transparent picture is no error: the trace succeeds and has no paths.
    EXPECT_TRUE(paths_of(traced(filled(8, 8, kClear))).empty());
}

TEST(TraceToSvg, RefusesWhatItCannotTrace) {
    VectorizerConfig config;
    EXPECT_EQ(trace_to_svg(Rgba8Image{}, config).error().message, "the picture has no pixels");
    // 1025 * 8192 is 8396800, one column above the limit of 1024 * 8192 = 8388608. The pixel list
    // is empty, so this message also shows that the size limit is checked before the length of the
    // data.
    Rgba8Image huge{1025, 8192, {}};
    EXPECT_EQ(trace_to_svg(huge, config).error().message,
              "a picture of 1025x8192 pixels is more than the 8388608 pixels the tracer takes");
    // A 4x4 picture needs 64 bytes of RGBA and gets 10.
    Rgba8Image short_data{4, 4, std::vector<uint8_t>(10)};
    EXPECT_EQ(trace_to_svg(short_data, config).error().message, "the picture's pixel data does not match its size");
    config.layering = Layering::cutout;
    EXPECT_EQ(trace_to_svg(filled(2, 2, kWhite), config).error().message, "only stacked layering is supported");
}

}  // namespace
