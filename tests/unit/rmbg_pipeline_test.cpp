/*
 * Checks the picture steps around the background-removal model without loading a model. The
 * buffers fit one another: resize_rgba8 gives the four bytes per pixel that model_input splits
 * into float planes, and mask_bytes gives the byte plane that stretch_mask scales and
 * compose_alpha takes as alpha. Most expectations are small enough to work out by hand; seeded
 * random data serves where two routes must give equal bytes. The tests share no state.
 */
#include "rmbg/pipeline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "thelib/image/convert.hpp"

namespace {

using thelib::image::DecodedImage;
using thelib::image::PixelLayout;

DecodedImage rgba8(uint32_t width, uint32_t height, std::vector<uint8_t> samples) {
    return DecodedImage{width, height, PixelLayout::rgba8, std::move(samples)};
}

// Copies the values unconverted, in the machine's own byte order, so two uint16_t samples fill
// four bytes. T has to match the sample type of the layout.
template <class T>
DecodedImage typed(uint32_t width, uint32_t height, PixelLayout layout, const std::vector<T>& values) {
    DecodedImage image{width, height, layout, std::vector<uint8_t>(values.size() * sizeof(T))};
    std::memcpy(image.samples.data(), values.data(), image.samples.size());
    return image;
}

// In the last row 2 x 2 RGBA pixels need 16 bytes and 3 are given, while all sizes are valid, so
// the buffer check is the one that fails.
TEST(RmbgResize, SizeFailuresInTheirOrder) {
    const DecodedImage one = rgba8(1, 1, {1, 2, 3, 255});
    struct Case {
        DecodedImage source;
        uint32_t width, height;
        const char* message;
    } cases[] = {
        {rgba8(0, 5, {}), 0, 0, "Incorrect image width"},  // the source is checked first
        {rgba8(5, 0, {}), 4, 4, "Incorrect image height"},
        {one, 0, 4, "Incorrect target image width"},
        {one, 4, 0, "Incorrect target image height"},
        {rgba8(2, 2, {1, 2, 3}), 4, 4, "Size of the image buffer does not match the image size"},
    };
    for (const auto& c : cases) {
        auto result = rmbg::resize_rgba8(c.source, c.width, c.height);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error().message, c.message);
    }
}

TEST(RmbgResize, AlphaIsPremultipliedTwiceAndDividedTwice) {
    // Colour 255 at alpha 64 beside black at alpha 255, shrunk to one pixel:
    // premultiplied once it would blend to 51; premultiplied twice (the
    // function's own step and the resizer's) it gives 21.
    auto result = rmbg::resize_rgba8(rgba8(2, 1, {255, 255, 255, 64, 0, 0, 0, 255}), 1, 1);
    // In round numbers, 255 at alpha 64 becomes 64, then 16. Averaged with black that is 8, and
    // the alphas average to 160. Dividing back gives 8 * 255 / 160, about 13, then 13 * 255 / 160,
    // about 21.
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (std::vector<uint8_t>{21, 21, 21, 160}));
}

TEST(RmbgResize, SameSizeKeepsOpaqueColoursAndClearsTransparentOnes) {
    // Without a size change only the function's own steps apply: alpha 0
    // loses its colour, alpha 255 keeps it exactly.
    auto result = rmbg::resize_rgba8(rgba8(2, 1, {200, 100, 50, 0, 7, 8, 9, 255}), 2, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (std::vector<uint8_t>{0, 0, 0, 0, 7, 8, 9, 255}));
}

// A byte v becomes v / 255 - 0.5. All reds come first, then all greens, then all blues; the 9 in
// the alpha position has no place in the three planes.
TEST(RmbgModelInput, PlanesOfNormalisedValues) {
    std::vector<uint8_t> stretched(rmbg::kPlaneValues * 4, 0);
    const uint8_t first[4] = {0, 51, 255, 9};
    std::memcpy(stretched.data(), first, 4);
    stretched[4 * 5 + 1] = 128;  // pixel 5, green
    std::vector<float> input = rmbg::model_input(stretched);
    ASSERT_EQ(input.size(), 3 * rmbg::kPlaneValues);
    EXPECT_EQ(input[0], -0.5f);
    EXPECT_EQ(input[rmbg::kPlaneValues], 51.0f / 255.0f - 0.5f);
    EXPECT_EQ(input[2 * rmbg::kPlaneValues], 0.5f);
    EXPECT_EQ(input[rmbg::kPlaneValues + 5], 128.0f / 255.0f - 0.5f);
    EXPECT_EQ(input[5], -0.5f);
}

TEST(RmbgMask, MinimumAndMaximumBecomeZeroAndFullAndTheRestIsTruncated) {
    // The range is 8 - (-2) = 10, so 3 gives 5 / 10 * 255 = 127.5, cut to 127, and -1.99 gives
    // 0.255, cut to 0.
    auto mask = rmbg::mask_bytes(std::vector<float>{-2.0f, 8.0f, 3.0f, 7.99f, -1.99f});
    ASSERT_TRUE(mask);
    // 7.99 is 99.9 % of the range: 254.745 truncates to 254.
    EXPECT_EQ(*mask, (std::vector<uint8_t>{0, 255, 127, 254, 0}));
}

TEST(RmbgMask, AnAllEqualPlaneGivesZerosAndInfinitiesAreOrdered) {
    EXPECT_EQ(*rmbg::mask_bytes(std::vector<float>(4, 0.25f)), std::vector<uint8_t>(4, 0));
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity divided by infinity is not a number, and converting that to a byte is undefined in
    // C++, so it needs a rule of its own.
    auto mask = rmbg::mask_bytes(std::vector<float>{-inf, 1.0f, inf});
    ASSERT_TRUE(mask);  // a range without a finite width gives no number: 0
    EXPECT_EQ(*mask, (std::vector<uint8_t>{0, 0, 0}));
}

TEST(RmbgMask, EmptyOrNotANumberFails) {
    auto empty = rmbg::mask_bytes({});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "Should be OK");
    // Comparisons with NaN are false, so a search for minimum and maximum could pass over one that
    // sits between ordinary numbers.
    auto nan = rmbg::mask_bytes(std::vector<float>{1.0f, std::nanf(""), 2.0f});
    ASSERT_FALSE(nan);
    EXPECT_EQ(nan.error().message, "The model's output \"output\" holds values that are not numbers");
}

TEST(RmbgMask, StretchedBackAsOneChannelItIsWhatTheRgbaPathGives) {
    // The mask as an RGB picture through resize_rgba8 (conversion, alpha steps
    // and all) and the one-channel stretch must agree byte for byte.
    std::mt19937 rng(13);
    std::vector<uint8_t> mask(rmbg::kPlaneValues);
    // About one value in seven is forced to 255, the rest are the low byte of a fresh draw. The
    // fixed seed keeps a failure repeatable.
    for (auto& v : mask) v = uint8_t(rng() % 7 == 0 ? 255 : rng());
    DecodedImage as_rgb{1024, 1024, PixelLayout::rgb8, {}};
    for (uint8_t v : mask) as_rgb.samples.insert(as_rgb.samples.end(), {v, v, v});
    for (auto [width, height] : {std::pair{3000u, 1000u}, std::pair{1u, 1u}, std::pair{700u, 2100u}}) {
        auto fast = rmbg::stretch_mask(mask, width, height);
        auto full = rmbg::resize_rgba8(as_rgb, width, height);
        ASSERT_TRUE(fast);
        ASSERT_TRUE(full);
        ASSERT_EQ(fast->size() * 4, full->size());
        for (size_t i = 0; i < fast->size(); ++i) {
            ASSERT_EQ((*fast)[i], (*full)[i * 4]) << width << "x" << height << " at " << i;
            ASSERT_EQ((*full)[i * 4 + 3], 255);
        }
    }
    EXPECT_EQ(rmbg::stretch_mask(std::vector<uint8_t>(10), 4, 4).error().message,
              "Somehow image was resized to incorrect size");
}

TEST(RmbgCompose, ColoursFromTheSourceAlphaFromTheMask) {
    const std::vector<uint8_t> alpha = {40, 200};
    struct Case {
        DecodedImage source;
        std::vector<uint8_t> want;
    } cases[] = {
        {rgba8(2, 1, {1, 2, 3, 0, 4, 5, 6, 99}), {1, 2, 3, 40, 4, 5, 6, 200}},  // own alpha dropped
        {typed<uint8_t>(2, 1, PixelLayout::grey8, {10, 250}), {10, 10, 10, 40, 250, 250, 250, 200}},
        {typed<uint16_t>(2, 1, PixelLayout::grey_alpha16, {65535, 0, 514, 7}), {255, 255, 255, 40, 2, 2, 2, 200}},
    };
    // In the 16-bit case 514 becomes (514 + 128) / 257 = 2, and the source's own alpha samples 0
    // and 7 give way to 40 and 200.
    for (const auto& c : cases) EXPECT_EQ(rmbg::compose_alpha(c.source, alpha).pixels, c.want);
}

TEST(RmbgConvert, RowsMatchTheImageModuleConversionForEveryLayout) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255);
    const float specials[] = {-1.0f, 0.0f, 0.5f, 0.999f, 1.0f, 7.0f, std::nanf(""), 0.00196f};
    for (auto layout : {PixelLayout::grey8, PixelLayout::grey_alpha8, PixelLayout::rgb8, PixelLayout::rgba8,
                        PixelLayout::grey16, PixelLayout::grey_alpha16, PixelLayout::rgb16, PixelLayout::rgba16,
                        PixelLayout::rgb_f32, PixelLayout::rgba_f32}) {
        DecodedImage image{7, 5, layout, {}};
        const size_t values = 7 * 5 * thelib::image::channel_count(layout);
        image.samples.resize(values * thelib::image::bytes_per_sample(layout));
        for (auto& b : image.samples) b = uint8_t(byte(rng));
        // Random bits would make arbitrary floats, so float layouts are overwritten with values
        // below 0, inside the range, above 1 and NaN in turn.
        if (thelib::image::bytes_per_sample(layout) == 4)
            for (size_t i = 0; i < values; ++i)
                std::memcpy(&image.samples[i * 4], &specials[i % std::size(specials)], 4);
        std::vector<uint8_t> rows(7 * 5 * 4);
        // The end row is exclusive: the first call writes rows 0 and 1, and the second starts 7 *
        // 2 * 4 = 56 bytes in. Together they must fill the same 140 bytes as one whole conversion.
        thelib::image::convert_rows(image, 0, 2, rows.data());
        thelib::image::convert_rows(image, 2, 5, rows.data() + 7 * 2 * 4);
        EXPECT_EQ(rows, thelib::image::to_rgba8(image).pixels) << int(layout);
    }
}

}  // namespace
