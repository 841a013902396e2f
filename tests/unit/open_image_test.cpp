/*
 * Checks that an image file on disk is either decoded into width, height, layout and samples or
 * refused with a message. Small PNG and JPEG files are built in memory, written to a temporary
 * folder and opened by path, so path checks, the choice of decoder by extension and the decoding
 * are exercised together. Damaged files are made by patching bytes of good ones at offsets fixed
 * by the formats.
 */
#include "thelib/image/open_image.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "image_fixture.hpp"
#include "image_samples.hpp"
#include "test_support.hpp"

namespace {

using thelib::image::DecodedImage;
using thelib::image::open_image;
using thelib::image::PixelLayout;

// A success becomes the text "(decoded)", so an unexpected one shows up as a plain mismatch and
// error() is not asked of a result that has none.
std::string message_of(const Result<DecodedImage>& result) { return result ? "(decoded)" : result.error().message; }

std::string rgb_png(uint32_t width, uint32_t height) {
    bwtest::PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.color_type = PNG_COLOR_TYPE_RGB;
    // Three bytes a pixel, row after row without padding. Widening the width first keeps the
    // product out of 32-bit arithmetic.
    spec.rows = bwtest::counting_bytes(size_t{width} * height * 3);
    return bwtest::make_png(spec);
}

TEST(OpenImage, PathChecksComeBeforeDecoding) {
    bwtest::TempDir dir;
    std::string folder = dir.at("pictures.png");
    // The folder's name ends in .png, so its extension cannot be the reason for the refusal.
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(dir.at("gone.png"), dir.at("dangling.png"));
    std::string junk = "not a picture";
    // The messages name the extension as it was written, "Bmpx" with its capital. A file called
    // just ".png" counts as having no extension, by the std::filesystem rule for leading dots, and
    // so gets the same message as "photo".
    struct Case {
        std::string path;
        std::string want;
    } cases[] = {
        {dir.at("missing.png"), "File does not exist: " + dir.at("missing.png")},
        {dir.at("dangling.png"), "File does not exist: " + dir.at("dangling.png")},
        {folder, "Path is not a file: " + folder},
        {dir.write("photo", junk), "Unsupported image format: "},
        {dir.write(".png", junk), "Unsupported image format: "},
        {dir.write("photo.Bmpx", junk), "Unsupported image format: Bmpx"},
        {dir.write("photo.svg", junk), "Unsupported image format: svg"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of(open_image(c.path)), c.want) << c.path;
}

TEST(OpenImage, ExtensionsInAnyCaseIncludingJpgAndTif) {
    bwtest::TempDir dir;
    for (const char* name : {"a.png", "b.PNG", "c.Png"}) {
        auto image = open_image(dir.write(name, rgb_png(3, 2)));
        ASSERT_TRUE(image) << name << ": " << image.error().message;
        EXPECT_EQ(image->width, 3u);
    }
    // One byte for each pixel, to match the single channel passed to make_jpeg; an 8-bit grey
    // picture has to stay grey8 rather than widen to RGB.
    std::vector<uint8_t> grey(16 * 8, 128);
    for (const char* name : {"a.jpeg", "b.jpg", "c.JPG", "d.JPEG"}) {
        auto image = open_image(dir.write(name, bwtest::make_jpeg(16, 8, 1, grey)));
        ASSERT_TRUE(image) << name << ": " << image.error().message;
        EXPECT_EQ(image->layout, PixelLayout::grey8);
    }
}

TEST(OpenImage, ContentDoesNotRedirectTheDecoder) {
    bwtest::TempDir dir;
    std::vector<uint8_t> grey(8 * 8, 10);
    std::string jpeg = bwtest::make_jpeg(8, 8, 1, grey);
    // The extension alone picks the decoder: JPEG bytes under a .png name fail on the PNG
    // signature instead of being decoded as JPEG.
    EXPECT_EQ(message_of(open_image(dir.write("a.png", jpeg))), "Invalid PNG signature");
    EXPECT_FALSE(open_image(dir.write("b.jpeg", rgb_png(2, 2))));
}

struct PngLayoutCase {
    const char* name;
    int color_type;
    int bit_depth;
    // Changes only the order in which the file stores the pixels; the decoded samples must be the
    // same either way.
    bool interlaced;
    PixelLayout want;
};

class PngLayouts : public ::testing::TestWithParam<PngLayoutCase> {};

// Samples of the same picture in the decoded layout, from the rows as PNG stores them.
std::vector<uint8_t> expected_samples(const PngLayoutCase& c, const std::vector<uint8_t>& rows) {
    // Samples of one byte have no byte order to convert.
    if (c.bit_depth != 16) return rows;
    std::vector<uint8_t> swapped(rows.size());
    for (size_t i = 0; i + 1 < rows.size(); i += 2) {
        // PNG stores 16-bit samples high byte first, while the decoded samples use the machine's
        // order. The bytes 12 34 (hex) make 0x1234, which memcpy lays down as 34 12 on a
        // little-endian machine; it also avoids any alignment demand on the byte buffer.
        uint16_t value = static_cast<uint16_t>((rows[i] << 8) | rows[i + 1]);
        std::memcpy(&swapped[i], &value, 2);
    }
    return swapped;
}

TEST_P(PngLayouts, SamplesComeOutAsStored) {
    const PngLayoutCase& c = GetParam();
    bwtest::PngSpec spec;
    // Interlacing works on blocks of 8 x 8 pixels, and 13 x 11 is no multiple of that, so the
    // interlaced cases include partial blocks.
    spec.width = 13;
    spec.height = 11;
    spec.color_type = c.color_type;
    spec.bit_depth = c.bit_depth;
    spec.interlaced = c.interlaced;
    size_t samples = spec.width * spec.height * thelib::image::channel_count(c.want);
    // For rgb16 this is 13 * 11 * 3 = 429 samples of 2 bytes, 858 in all. The division gives 0 for
    // depths below 8, so the cases must use 8 or 16; smaller depths have their own test.
    spec.rows = bwtest::counting_bytes(samples * (c.bit_depth / 8), 3);
    bwtest::TempDir dir;
    auto image = open_image(dir.write("p.png", bwtest::make_png(spec)));
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->width, 13u);
    EXPECT_EQ(image->height, 11u);
    EXPECT_EQ(image->layout, c.want);
    EXPECT_EQ(image->samples, expected_samples(c, spec.rows));
}

// The last argument turns the case's name into the test's name, so names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    All, PngLayouts,
    ::testing::Values(PngLayoutCase{"grey8", PNG_COLOR_TYPE_GRAY, 8, false, PixelLayout::grey8},
                      PngLayoutCase{"grey16", PNG_COLOR_TYPE_GRAY, 16, false, PixelLayout::grey16},
                      PngLayoutCase{"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, PixelLayout::grey_alpha8},
                      PngLayoutCase{"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, PixelLayout::grey_alpha16},
                      PngLayoutCase{"rgb8", PNG_COLOR_TYPE_RGB, 8, true, PixelLayout::rgb8},
                      PngLayoutCase{"rgb16", PNG_COLOR_TYPE_RGB, 16, false, PixelLayout::rgb16},
                      PngLayoutCase{"rgba8", PNG_COLOR_TYPE_RGBA, 8, false, PixelLayout::rgba8},
                      PngLayoutCase{"rgba16", PNG_COLOR_TYPE_RGBA, 16, true, PixelLayout::rgba16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenImage, PaletteAndLowBitDepthsAreExpanded) {
    bwtest::TempDir dir;
    bwtest::PngSpec palette;
    palette.width = 4;
    palette.height = 1;
    palette.color_type = PNG_COLOR_TYPE_PALETTE;
    palette.bit_depth = 2;
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    // Only the first two of the four palette entries get an alpha value; PNG treats the rest as
    // opaque, hence the two 255s at the end of the last two pixels.
    palette.trns = {0, 128};
    // Two bits a pixel, highest bits first, give the indices 0, 1, 2, 3. The first pixel keeps its
    // red although its alpha is 0.
    palette.rows = {0b00011011};
    auto image = open_image(dir.write("palette.png", bwtest::make_png(palette)));
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->layout, PixelLayout::rgba8);
    EXPECT_EQ(image->samples, (std::vector<uint8_t>{255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 9, 9, 9, 255}));

    bwtest::PngSpec bits;
    bits.width = 3;
    bits.height = 1;
    bits.color_type = PNG_COLOR_TYPE_GRAY;
    bits.bit_depth = 1;
    // The top three bits are the pixels 1, 0, 1 and the other five only fill the byte. Samples are
    // scaled to the full range, so a 1 becomes 255.
    bits.rows = {0b10100000};
    image = open_image(dir.write("bits.png", bwtest::make_png(bits)));
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->layout, PixelLayout::grey8);
    EXPECT_EQ(image->samples, (std::vector<uint8_t>{255, 0, 255}));
}

TEST(OpenImage, JpegGreyAndColour) {
    bwtest::TempDir dir;
    std::vector<uint8_t> rgb;
    // One flat colour keeps the JPEG loss small enough for the tolerance of 3 below; sharp detail
    // would stray further.
    for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {200, 40, 90});
    auto image = open_image(dir.write("c.jpeg", bwtest::make_jpeg(16, 16, 3, rgb)));
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->layout, PixelLayout::rgb8);
    // A fatal check, because the loop below indexes the decoded samples by the size of the input.
    ASSERT_EQ(image->samples.size(), rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) EXPECT_NEAR(image->samples[i], rgb[i], 3) << i;
}

// A copy of `file` with its 16-bit big-endian value at `offset` replaced.
std::string patch_be16(std::string file, size_t offset, uint16_t value) {
    // The caller must make sure that offset + 1 lies inside the file, as the indexing does not
    // check. The copy is taken by value, so the original stays usable.
    file[offset] = static_cast<char>(value >> 8);
    file[offset + 1] = static_cast<char>(value & 0xFF);
    return file;
}

TEST(OpenImage, DamagedTruncatedAndHugeFilesFailWithAMessage) {
    bwtest::TempDir dir;
    std::string png = rgb_png(40, 30);
    std::string jpeg = bwtest::make_jpeg(40, 30, 3, bwtest::counting_bytes(40 * 30 * 3));
    // The length 13 is passed because the data starts with a zero byte, where a plain C string
    // would end. Width and height are both 0x000186A0 = 100000, followed by bit depth 8 and colour
    // type 2, RGB.
    std::string huge_ihdr = std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0\x08\x02\x00\x00\x00", 13);
    // Signature (8) and IHDR (25) first; the rest is the real picture's data.
    std::string huge_png = png.substr(0, 8) + bwtest::png_chunk("IHDR", huge_ihdr) + png.substr(33);
    size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // After the two marker bytes come a 2-byte length and a 1-byte precision, which puts the
    // height at +5 and the width at +7.
    std::string huge_jpeg = patch_be16(patch_be16(jpeg, sof + 5, 65000), sof + 7, 65000);
    std::string bad_crc = png;
    // The checksum starts at 8 + 4 + 4 + 13 = 29. XOR with a nonzero value is certain to change
    // the byte, whatever it was.
    bad_crc[29] ^= 0x55;  // IHDR's checksum

    struct Case {
        const char* name;
        std::string bytes;
        std::string want;  // empty: any message
    } cases[] = {
        {"short.png", png.substr(0, png.size() / 2), ""},
        {"empty.png", "", "Invalid PNG signature"},
        {"crc.png", bad_crc, ""},
        {"huge.png", huge_png, "The image is too large to decode: 100000 x 100000 pixels"},
        {"short.jpeg", jpeg.substr(0, jpeg.size() / 2), "Missing data in the file; the file is truncated"},
        {"empty.jpeg", "", ""},
        {"huge.jpeg", huge_jpeg, "The image is too large to decode: 65000 x 65000 pixels"},
    };
    for (const Case& c : cases) {
        auto image = open_image(dir.write(c.name, c.bytes));
        // Stops the test on an unexpected success, since the lines below read the error.
        ASSERT_FALSE(image) << c.name;
        EXPECT_FALSE(image.error().message.empty()) << c.name;
        if (!c.want.empty()) {
            EXPECT_EQ(image.error().message, c.want) << c.name;
        }
    }
}

}  // namespace
