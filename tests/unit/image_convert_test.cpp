/*
 * Checks the conversion of decoded pictures to 8-bit RGBA and the PNG writer. The conversion is
 * tested on one-row pictures built from literal values, one for each sample layout listed. The
 * writer is tested by reading its file back with open_image and comparing pixels, then on pictures
 * and paths it has to refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "test_support.hpp"
#include "thelib/image/convert.hpp"
#include "thelib/image/open_image.hpp"
#include "thelib/image/png_encode.hpp"

namespace {

using thelib::image::DecodedImage;
using thelib::image::PixelLayout;
using thelib::image::Rgba8Image;

// Builds a one-row picture: {0, 77} as grey8 is 2 pixels wide, {1, 2, 3} as rgb8 is 1. The values
// are copied in host byte order, so T must be the sample type of the layout and the count a
// multiple of its channels.
template <class T>
DecodedImage image_of(PixelLayout layout, std::initializer_list<T> values) {
    DecodedImage image;
    image.layout = layout;
    image.width = static_cast<uint32_t>(values.size() / thelib::image::channel_count(layout));
    image.height = 1;
    image.samples.resize(values.size() * sizeof(T));
    std::memcpy(image.samples.data(), std::data(values), image.samples.size());
    return image;
}

// The expected 16-bit results are the samples divided by 257 and rounded: 128 gives 0, 129 gives 1
// and 385 still gives 1. Floats are clamped to 0..1, scaled by 255 and rounded, so 0.5 gives 128
// and 7.0 gives 255; NaN becomes 0. Layouts without alpha come out opaque.
TEST(ToRgba8, EveryLayoutScaledToEightBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        DecodedImage image;
        std::vector<uint8_t> want;
    } cases[] = {
        {"grey8", image_of<uint8_t>(PixelLayout::grey8, {0, 77}), {0, 0, 0, 255, 77, 77, 77, 255}},
        {"grey_alpha8", image_of<uint8_t>(PixelLayout::grey_alpha8, {5, 6}), {5, 5, 5, 6}},
        {"rgb8", image_of<uint8_t>(PixelLayout::rgb8, {1, 2, 3}), {1, 2, 3, 255}},
        {"rgba8", image_of<uint8_t>(PixelLayout::rgba8, {1, 2, 3, 4}), {1, 2, 3, 4}},
        {"grey16", image_of<uint16_t>(PixelLayout::grey16, {65535, 128}), {255, 255, 255, 255, 0, 0, 0, 255}},
        {"grey_alpha16", image_of<uint16_t>(PixelLayout::grey_alpha16, {129, 385}), {1, 1, 1, 1}},
        {"rgb16", image_of<uint16_t>(PixelLayout::rgb16, {0x1234, 0xFFFF, 0}), {0x12, 255, 0, 255}},
        {"rgba16", image_of<uint16_t>(PixelLayout::rgba16, {257, 514, 771, 32896}), {1, 2, 3, 128}},
        {"rgb_f32", image_of<float>(PixelLayout::rgb_f32, {0.5f, -1.0f, 7.0f}), {128, 0, 255, 255}},
        {"rgba_f32", image_of<float>(PixelLayout::rgba_f32, {nan, 1.0f, 0.2f, 0.0f}), {0, 255, 51, 0}},
    };
    for (const Case& c : cases) {
        Rgba8Image out = thelib::image::to_rgba8(c.image);
        EXPECT_EQ(out.width, c.image.width) << c.name;
        EXPECT_EQ(out.height, 1u) << c.name;
        EXPECT_EQ(out.pixels, c.want) << c.name;
    }
}

Rgba8Image pattern(uint32_t width, uint32_t height) {
    Rgba8Image image{width, height, {}};
    // Values wrap at 256, so the largest picture also has transparent pixels with colour: at x
    // 200, y 56 alpha is 0 and red is 8. The writer must keep that colour.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.pixels.insert(image.pixels.end(), {static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 5),
                                                     static_cast<uint8_t>((x ^ y) * 3), static_cast<uint8_t>(x + y)});
    return image;
}

TEST(EncodePng, DecodesBackToTheSamePixels) {
    bwtest::TempDir dir;
    for (auto [width, height] : {std::pair{1u, 1u}, {37u, 5u}, {300u, 200u}}) {
        Rgba8Image image = pattern(width, height);
        ASSERT_TRUE(thelib::image::write_png_file(dir / "out.png", image));
        auto decoded = thelib::image::open_image(dir.at("out.png"));
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(decoded->layout, PixelLayout::rgba8);
        EXPECT_EQ(decoded->width, width);
        EXPECT_EQ(decoded->height, height);
        EXPECT_EQ(decoded->samples, image.pixels);
        std::string bytes = bwtest::read_file(dir / "out.png");
        // IHDR data starts at byte 16, after the signature, length and type; width and height take
        // 8 bytes, which puts the bit depth at 24.
        EXPECT_EQ(bytes[24], 8) << "bit depth";
        EXPECT_EQ(bytes[25], 6) << "colour type";
        EXPECT_EQ(bytes[28], 0) << "interlace";
    }
}

TEST(EncodePng, RefusesImpossiblePicturesAndLeavesTheOldFile) {
    bwtest::TempDir dir;
    std::string old = dir.write("keep.png", "old bytes");
    EXPECT_FALSE(thelib::image::encode_png(Rgba8Image{0, 5, {}}));
    // 2 x 2 pixels need 16 bytes; this buffer is one short.
    EXPECT_FALSE(thelib::image::encode_png(Rgba8Image{2, 2, std::vector<uint8_t>(15)}));
    EXPECT_FALSE(thelib::image::write_png_file(old, Rgba8Image{2, 2, std::vector<uint8_t>(3)}));
    EXPECT_EQ(bwtest::read_file(old), "old bytes");
    auto missing_folder = thelib::image::write_png_file(dir / "no" / "such.png", pattern(2, 2));
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error().message, "No such file or directory");
    // Counting one entry shows that only keep.png is left after the refused writes.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left behind";
}

}  // namespace
