// Every decoder of open_image on small pictures written by reference
// libraries (or byte by byte), and each on a damaged copy of its picture.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "image_fixture.hpp"
#include "image_samples.hpp"
#include "test_support.hpp"
#include "thelib/image/convert.hpp"
#include "thelib/image/open_image.hpp"

namespace {

using thelib::image::DecodedImage;
using thelib::image::open_image;
using thelib::image::PixelLayout;

// A width of 5 leaves rows that need padding: 15 bytes of RGB become 16 in a BMP, and 5 one-bit
// pixels fill only part of a byte.
constexpr int kW = 5;
constexpr int kH = 3;

// kW x kH pixels of `channels` 8-bit samples; alpha never 0 (lossless
// encoders may change the colour under a fully transparent pixel).
std::vector<uint8_t> pattern8(int channels) {
    std::vector<uint8_t> out;
    // Colour values may wrap: the largest, at x 4, y 2, channel 2, is 328 and becomes 72. Alpha
    // runs from 60 to 188. With two channels the second one follows the colour formula, since only
    // channel 3 is treated as alpha.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < channels; ++c)
                out.push_back(static_cast<uint8_t>(c == 3 ? 60 + 12 * x + 40 * y : 17 * x + 80 * y + 50 * c));
    return out;
}

// Samples are compared in host byte order, whatever order the file format stores.
std::vector<uint8_t> bytes_of(const std::vector<uint16_t>& values) {
    std::vector<uint8_t> out(values.size() * 2);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}
std::vector<uint8_t> bytes_of(const std::vector<float>& values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

std::string be16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string be32(uint32_t v) { return be16(static_cast<uint16_t>(v >> 16)) + be16(static_cast<uint16_t>(v)); }
std::string le32(uint32_t v) {
    std::string out;
    bwtest::put32(out, v);
    return out;
}

std::string bytes_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string farbfeld(const std::vector<uint16_t>& rgba16) {
    // The header has no field for the sample count, so rgba16 must hold exactly kW * kH * 4
    // values, each written high byte first.
    std::string out = "farbfeld" + be32(kW) + be32(kH);
    for (uint16_t v : rgba16) out += be16(v);
    return out;
}

// Builds the 4-byte magic and the 124-byte header, 128 bytes in all, with the height before the
// width. The masks are written in red, green, blue, alpha order, and pixel data is appended by the
// caller.
std::string dds_header(uint32_t width, uint32_t height, uint32_t pf_flags, const std::string& four_cc, uint32_t bits,
                       std::array<uint32_t, 4> masks) {
    std::string out = "DDS " + le32(124) + le32(0x1007) + le32(height) + le32(width);
    out += std::string(4 * 14, '\0');  // pitch, depth, mip count, 11 reserved
    // The code has to be empty or exactly four characters; another length would shift every later
    // field.
    out += le32(32) + le32(pf_flags) + (four_cc.empty() ? std::string(4, '\0') : four_cc) + le32(bits);
    for (uint32_t m : masks) out += le32(m);
    out += std::string(20, '\0');  // caps and reserved
    return out;
}

// A 24-bit icon bitmap (2 x 2) whose AND mask hides the top-left pixel.
std::string ico_with_bitmap() {
    std::string dib = le32(40) + le32(2) + le32(4);  // height counts colour rows and mask rows
    dib += std::string("\x01\x00\x18\x00", 4) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
    // Colour rows, bottom first, BGR, padded to 4 bytes.
    dib += std::string(
        "\x00\x00\xFF"
        "\x00\xFF\x00"
        "\x00\x00",
        8);  // bottom: red, green
    dib += std::string(
        "\xFF\x00\x00"
        "\xFF\xFF\xFF"
        "\x00\x00",
        8);                                     // top: blue, white
    dib += std::string("\x00\x00\x00\x00", 4);  // mask, bottom row: opaque
    // The highest bit is the leftmost pixel. Two mask bits still take a padded row of 4 bytes.
    dib += std::string("\x80\x00\x00\x00", 4);  // mask, top row: first pixel hidden
    std::string out = std::string("\0\0\1\0\1\0", 6);
    // The bitmap starts at 22: 6 bytes of icon header and one directory entry of 16.
    out += std::string("\x02\x02\x00\x00\x01\x00\x18\x00", 8) + le32(static_cast<uint32_t>(dib.size())) + le32(22);
    return out + dib;
}

std::string ico_with_pngs(const std::string& small, const std::string& large) {
    std::string out = std::string("\0\0\1\0\2\0", 6);
    // The first picture follows the 6-byte header and two 16-byte entries, so it starts at 38.
    uint32_t first = 6 + 32;
    out += std::string("\x10\x10\x00\x00\x01\x00\x20\x00", 8) + le32(static_cast<uint32_t>(small.size())) + le32(first);
    // A size byte of 0 means 256, so this entry claims to be the larger one whatever its PNG
    // holds.
    out += std::string("\x00\x00\x00\x00\x01\x00\x20\x00", 8) + le32(static_cast<uint32_t>(large.size())) +
           le32(first + static_cast<uint32_t>(small.size()));
    return out + small + large;
}

std::string png_of(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    bwtest::PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.rows = rgba;
    return bwtest::make_png(spec);
}

// An 18-byte TGA header without palette: `type` 2 (colour) or 10 (colour,
// run-length coded), rows from the top.
std::string tga_header(uint8_t type, uint16_t width, uint16_t height, uint8_t bits) {
    std::string out(18, '\0');
    out[2] = static_cast<char>(type);
    out[12] = static_cast<char>(width & 0xFF);
    out[13] = static_cast<char>(width >> 8);
    out[14] = static_cast<char>(height & 0xFF);
    out[15] = static_cast<char>(height >> 8);
    out[16] = static_cast<char>(bits);
    // This bit puts the first row at the top; without it readers take the rows from the bottom up.
    out[17] = 0x20;
    return out;
}

std::vector<uint8_t> bgr_of(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out(rgb);
    // i + 2 < size() cannot wrap on an empty vector as size() - 2 would, and it stops before an
    // incomplete pixel.
    for (size_t i = 0; i + 2 < out.size(); i += 3) std::swap(out[i], out[i + 2]);
    return out;
}

// One file and the picture it must decode to. The table is read by two tests: one decodes the
// bytes whole, the other cuts and damages them.
struct FormatCase {
    std::string name;  // file name: the extension picks the decoder
    std::string bytes;
    PixelLayout layout;
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> samples;  // exact samples, or empty to skip
    // Where a cut copy must fail: at every cut, or not when only the last
    // byte is missing (text formats, or a trailer after the pixels that is
    // not read).
    enum Truncation { every_cut, not_last_byte } truncation = every_cut;
};

// Expected samples are top row first, in the layout the decoder answers with, which may differ
// from the file's own order or depth.
std::vector<FormatCase> format_cases() {
    std::vector<FormatCase> cases;
    auto rgb = pattern8(3), rgba = pattern8(4), grey = pattern8(1), grey_alpha = pattern8(2);
    cases.push_back(
        {"rgb.bmp", bwtest::make_stb(bwtest::StbKind::bmp, kW, kH, 3, rgb.data()), PixelLayout::rgb8, kW, kH, rgb});
    // The upper-case extension checks that the decoder is picked without regard to case.
    cases.push_back(
        {"rgba.BMP", bwtest::make_stb(bwtest::StbKind::bmp, kW, kH, 4, rgba.data()), PixelLayout::rgba8, kW, kH, rgba});
    cases.push_back(
        {"rgba.tga", bwtest::make_stb(bwtest::StbKind::tga, kW, kH, 4, rgba.data()), PixelLayout::rgba8, kW, kH, rgba});
    cases.push_back(
        {"grey.tga", bwtest::make_stb(bwtest::StbKind::tga, kW, kH, 1, grey.data()), PixelLayout::grey8, kW, kH, grey});
    std::vector<float> hdr_rgb;
    // The largest value, 2.0, sets the shared exponent and a step of 1/64, so the three samples
    // are 32, 128 and 16 whole steps and lose nothing to rounding when stored.
    for (int i = 0; i < kW * kH; ++i) hdr_rgb.insert(hdr_rgb.end(), {0.5f, 2.0f, 0.25f});
    cases.push_back({"light.hdr", bwtest::make_stb(bwtest::StbKind::hdr, kW, kH, 3, hdr_rgb.data()),
                     PixelLayout::rgb_f32, kW, kH, bytes_of(hdr_rgb)});
    cases.push_back({"rgb.qoi", bwtest::make_qoi(kW, kH, 3, rgb), PixelLayout::rgb8, kW, kH, rgb});
    cases.push_back({"rgba.qoi", bwtest::make_qoi(kW, kH, 4, rgba), PixelLayout::rgba8, kW, kH, rgba});
    cases.push_back({"rgba.webp", bwtest::make_webp_lossless(kW, kH, rgba), PixelLayout::rgba8, kW, kH, rgba});
    cases.push_back({"rgb.tiff", bwtest::make_tiff(kW, kH, 3, 8, false, rgb.data(), COMPRESSION_LZW), PixelLayout::rgb8,
                     kW, kH, rgb});
    cases.push_back({"ga.tif", bwtest::make_tiff(kW, kH, 2, 8, false, grey_alpha.data(), COMPRESSION_NONE),
                     PixelLayout::grey_alpha8, kW, kH, grey_alpha});
    std::vector<uint16_t> grey16;
    grey16.reserve(kW * kH);
    // The largest value is 14 * 4099 = 57386, so nothing wraps, and the two bytes of each nonzero
    // sample differ, which exposes swapped bytes.
    for (int i = 0; i < kW * kH; ++i) grey16.push_back(static_cast<uint16_t>(i * 4099));
    cases.push_back({"grey16.TIF", bwtest::make_tiff(kW, kH, 1, 16, false, grey16.data(), COMPRESSION_ADOBE_DEFLATE),
                     PixelLayout::grey16, kW, kH, bytes_of(grey16)});
    std::vector<float> float_rgba;
    float_rgba.reserve(kW * kH * 4);
    // Eighths are exact in binary, and values reach 7.375, so a decoder that clamped to 1 would
    // fail.
    for (int i = 0; i < kW * kH * 4; ++i) float_rgba.push_back(static_cast<float>(i) / 8.0f);
    cases.push_back({"float.tiff", bwtest::make_tiff(kW, kH, 4, 32, true, float_rgba.data(), COMPRESSION_NONE),
                     PixelLayout::rgba_f32, kW, kH, bytes_of(float_rgba)});
    // The top five bits of each byte are one row: 10100 reads white, black, white, black, black.
    // One-bit pictures are expected as RGBA, not as grey.
    std::vector<uint8_t> bits = {0b10100000, 0b01000000, 0b11111000};
    cases.push_back(
        {"bilevel.tiff",
         bwtest::make_tiff(kW, kH, 1, 1, false, bits.data(), COMPRESSION_NONE),
         PixelLayout::rgba8,
         kW,
         kH,
         {255, 255, 255, 255, 0,   0,   0,   255, 255, 255, 255, 255, 0,   0,   0,   255, 0,   0,   0,   255,
          0,   0,   0,   255, 255, 255, 255, 255, 0,   0,   0,   255, 0,   0,   0,   255, 0,   0,   0,   255,
          255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}});
    std::vector<uint8_t> indices;
    std::vector<uint8_t> gif_rgba;
    std::vector<std::array<uint8_t, 3>> palette = {{{255, 0, 0}}, {{0, 255, 0}}, {{0, 0, 255}}, {{9, 9, 9}}};
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t index = static_cast<uint8_t>((x + y) % 4);
            indices.push_back(index);
            // Index 3 is the transparent one: its palette colour 9, 9, 9 is not kept, and all four
            // samples are 0.
            if (index == 3) gif_rgba.insert(gif_rgba.end(), {0, 0, 0, 0});
            else gif_rgba.insert(gif_rgba.end(), {palette[index][0], palette[index][1], palette[index][2], 255});
        }
    cases.push_back({"frame.gif", bwtest::make_gif(kW, 9, indices, palette, 3, true), PixelLayout::rgba8, kW, 9,
                     gif_rgba, FormatCase::not_last_byte});
    std::vector<float> exr_rgba;
    for (int i = 0; i < kW * kH; ++i) exr_rgba.insert(exr_rgba.end(), {0.5f, 2.0f, 0.25f * (i % 4), 1.0f});
    cases.push_back(
        {"light.exr", bwtest::make_exr(kW, kH, exr_rgba, true), PixelLayout::rgba_f32, kW, kH, bytes_of(exr_rgba)});
    std::vector<float> exr_rgb;
    // Index 3 of each four is alpha; without it the file is expected to decode as three channels.
    for (size_t i = 0; i < exr_rgba.size(); ++i)
        if (i % 4 != 3) exr_rgb.push_back(exr_rgba[i]);
    cases.push_back(
        {"opaque.exr", bwtest::make_exr(kW, kH, exr_rgba, false), PixelLayout::rgb_f32, kW, kH, bytes_of(exr_rgb)});

    // Netpbm: text and binary forms of each kind.
    cases.push_back({"p1.pnm",
                     "P1\n# a comment\n5 3\n10100 01000\n11111",
                     PixelLayout::grey8,
                     kW,
                     kH,
                     {0, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 0, 0, 0, 0},
                     FormatCase::not_last_byte});
    // Here 1 means black, the reverse of the bilevel TIFF: 0xA0 is 10100 and three padding bits,
    // giving 0, 255, 0, 255, 255.
    cases.push_back({"p4.pnm",
                     "P4 5 3\n" + std::string("\xA0\x40\xF8", 3),
                     PixelLayout::grey8,
                     kW,
                     kH,
                     {0, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 0, 0, 0, 0}});
    // Samples scale by 255 / 15 = 17, so 7 becomes 119. A cut of the last byte turns 15 into 1,
    // still a number, hence the laxer truncation.
    cases.push_back({"p2.pnm",
                     "P2 5 1 15\n0 1 7 14 15",
                     PixelLayout::grey8,
                     kW,
                     1,
                     {0, 17, 119, 238, 255},
                     FormatCase::not_last_byte});
    cases.push_back({"p5.pnm", "P5 2 1 65535\n" + be16(0x1234) + be16(0xFFFF), PixelLayout::grey16, 2, 1,
                     bytes_of(std::vector<uint16_t>{0x1234, 0xFFFF})});
    cases.push_back(
        {"p3.pnm", "P3 2 1 255 1 2 3 4 5 6", PixelLayout::rgb8, 2, 1, {1, 2, 3, 4, 5, 6}, FormatCase::not_last_byte});
    cases.push_back({"p6.PNM", "P6 5 3 255\n" + bytes_text(rgb), PixelLayout::rgb8, kW, kH, rgb});
    cases.push_back({"p7.pnm",
                     "P7\nWIDTH 5\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + bytes_text(rgba),
                     PixelLayout::rgba8, kW, kH, rgba});
    std::vector<uint16_t> rgba16;
    rgba16.reserve(kW * kH * 4);
    for (int i = 0; i < kW * kH * 4; ++i) rgba16.push_back(static_cast<uint16_t>(i * 1000 + 3));
    cases.push_back({"deep.farbfeld", farbfeld(rgba16), PixelLayout::rgba16, kW, kH, bytes_of(rgba16)});

    // DDS: one DXT1 block (colours 0 and 1 alternate) and masked 32-bit BGRA.
    std::string dxt1 = dds_header(4, 4, 0x4, "DXT1", 0, {0, 0, 0, 0}) +
                       std::string("\x00\xF8\x1F\x00\x44\x44\x44\x44", 8);  // red, blue; rows 0 1 0 1
    // Each row's index byte 0x44 holds two bits per pixel, lowest first: 0, 1, 0, 1. The columns
    // alternate red and blue, and the four rows are alike.
    std::vector<uint8_t> dxt1_rgba;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool blue = x % 2 == 0 ? false : true;
            if (blue) dxt1_rgba.insert(dxt1_rgba.end(), {0, 0, 255, 255});
            else dxt1_rgba.insert(dxt1_rgba.end(), {255, 0, 0, 255});
        }
    cases.push_back({"block.dds", dxt1, PixelLayout::rgba8, 4, 4, dxt1_rgba});
    // Red has mask 0x00FF0000 in a little-endian word, which makes it the third byte, so the file
    // order is blue, green, red, alpha.
    std::string bgra;
    for (size_t i = 0; i < rgba.size(); i += 4)
        bgra += std::string{static_cast<char>(rgba[i + 2]), static_cast<char>(rgba[i + 1]), static_cast<char>(rgba[i]),
                            static_cast<char>(rgba[i + 3])};
    cases.push_back({"plain.dds",
                     dds_header(kW, kH, 0x41, "", 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}) + bgra,
                     PixelLayout::rgba8, kW, kH, rgba});

    // The rows come out top first, and the hidden blue pixel keeps its colour with alpha 0.
    cases.push_back({"bitmap.ico",
                     ico_with_bitmap(),
                     PixelLayout::rgba8,
                     2,
                     2,
                     {0, 0, 255, 0, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}});
    // The 3 x 2 picture is expected although the 16 x 16 one has more pixels: its directory entry
    // claims 256 x 256.
    std::vector<uint8_t> small(16 * 16 * 4, 7), large(3 * 2 * 4, 200);
    cases.push_back(
        {"pngs.ico", ico_with_pngs(png_of(16, 16, small), png_of(3, 2, large)), PixelLayout::rgba8, 3, 2, large});
    cases.push_back({"plain.png", png_of(3, 2, large), PixelLayout::rgba8, 3, 2, large, FormatCase::not_last_byte});
    cases.push_back({"flat.tga", tga_header(2, kW, kH, 24) + bytes_text(bgr_of(rgb)), PixelLayout::rgb8, kW, kH, rgb});
    return cases;
}

TEST(ImageFormats, EveryDecoderReadsItsPicture) {
    bwtest::TempDir dir;
    for (const FormatCase& c : format_cases()) {
        auto image = open_image(dir.write(c.name, c.bytes));
        ASSERT_TRUE(image) << c.name << ": " << image.error().message;
        EXPECT_EQ(image->layout, c.layout) << c.name;
        EXPECT_EQ(image->width, c.width) << c.name;
        EXPECT_EQ(image->height, c.height) << c.name;
        if (c.layout == PixelLayout::rgb_f32 && c.name.ends_with(".hdr")) {
            // RGBE keeps 8 bits of mantissa.
            ASSERT_EQ(image->samples.size(), c.samples.size());
            for (size_t i = 0; i < c.samples.size(); i += 4) {
                float got, want;
                std::memcpy(&got, &image->samples[i], 4);
                std::memcpy(&want, &c.samples[i], 4);
                EXPECT_NEAR(got, want, want / 64) << c.name << " sample " << i / 4;
            }
            continue;
        }
        if (!c.samples.empty()) {
            EXPECT_EQ(image->samples, c.samples) << c.name;
        }
    }
}

TEST(ImageFormats, DamagedFilesFailWithAMessage) {
    bwtest::TempDir dir;
    for (const FormatCase& c : format_cases()) {
        // Cuts at nothing, near the start, before and at the middle, and just before the end.
        // Seven bytes is shorter than an 8-byte signature such as farbfeld's or PNG's.
        for (size_t keep : {size_t{0}, size_t{7}, c.bytes.size() * 4 / 9, c.bytes.size() / 2, c.bytes.size() - 1}) {
            // The case's name comes last so that its extension still picks the decoder.
            std::string name = "cut-" + std::to_string(keep) + "-" + c.name;
            auto image = open_image(dir.write(name, c.bytes.substr(0, keep)));
            // The copy is still decoded before the skip, so only its result is left open.
            if (c.truncation == FormatCase::not_last_byte && keep == c.bytes.size() - 1) continue;
            ASSERT_FALSE(image) << name;
            EXPECT_FALSE(image.error().message.empty()) << name;
        }
        // Flipped bytes through the middle of the file: a message or a picture, never a crash.
        std::string damaged = c.bytes;
        // Every fifth byte is inverted from one third of the file on. The first third stays
        // intact, so the decoder can get past the signature and meet the damage later.
        for (size_t i = damaged.size() / 3; i < damaged.size(); i += 5) damaged[i] = static_cast<char>(~damaged[i]);
        (void)open_image(dir.write("flipped-" + c.name, damaged));
    }
}

TEST(ImageFormats, HeadersClaimingHugePicturesAreRefusedBeforeAllocating) {
    bwtest::TempDir dir;
    // The product is 10^10, beyond 32 bits: there it would wrap to 1410065408, so a size check
    // needs wider arithmetic.
    const std::string want = "The image is too large to decode: 100000 x 100000 pixels";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"huge.pnm", "P6 100000 100000 255\n" + std::string(64, 'x')},
        {"huge.farbfeld", "farbfeld" + be32(100000) + be32(100000) + std::string(64, 'x')},
        {"huge.qoi", "qoif" + be32(100000) + be32(100000) + std::string("\x04\x00", 2) + std::string(7, '\0') + "\x01"},
        {"huge.dds", dds_header(100000, 100000, 0x4, "DXT1", 0, {0, 0, 0, 0}) + std::string(64, '\0')},
        {"huge.bmp",
         [] {
             // The claimed file size and the pixel offset are both 54, the 14-byte and 40-byte
             // headers together, so no pixel follows.
             std::string dib = le32(40) + le32(100000) + le32(100000) + std::string("\x01\x00\x18\x00", 4) + le32(0) +
                               le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
             return std::string("BM") + le32(54) + le32(0) + le32(54) + dib;
         }()},
    };
    for (const Case& c : cases) {
        auto image = open_image(dir.write(c.name, c.bytes));
        ASSERT_FALSE(image) << c.name;
        if (std::string(c.name) != "huge.bmp") {
            EXPECT_EQ(image.error().message, want) << c.name;
        }
    }
}

// `count` runs of 120 equal values, as an HDR row's channel stores them.
std::string runs_of_120(size_t count) {
    std::string out;
    // A count byte above 128 means a run: 0xF8 is 248, so 120 copies of the next byte. A row 9000
    // wide takes 75 such runs per channel and 300 for its four; 150 runs are half a row.
    for (size_t i = 0; i < count; ++i) out += "\xF8\x10";
    return out;
}

// Small files whose headers promise large pictures: refused before anything
// of that size is allocated, since the data they hold is far from enough.
TEST(ImageFormats, HeadersWithoutTheirDataAreRefusedAsTruncated) {
    bwtest::TempDir dir;
    std::string jpeg = bwtest::make_jpeg(16, 16, 3, bwtest::counting_bytes(16 * 16 * 3));
    size_t sos = jpeg.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    // The scan data begins after the marker's 2 bytes and the segment, whose big-endian length
    // counts itself but not the marker. The uint8_t casts keep bytes above 127 from turning
    // negative.
    size_t scan = sos + 2 + ((uint8_t(jpeg[sos + 2]) << 8) | uint8_t(jpeg[sos + 3]));
    std::string sof_huge = jpeg;
    size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // Height is at 5 and width at 7: 2 bytes of marker, 2 of length and 1 of precision precede
    // them. Both are set to 16000.
    sof_huge[sof + 5] = sof_huge[sof + 7] = static_cast<char>(16000 >> 8);
    sof_huge[sof + 6] = sof_huge[sof + 8] = static_cast<char>(16000 & 0xFF);
    std::string tga = tga_header(2, 16000, 16000, 32);
    // A packet covers at most 128 pixels and takes at least 5 bytes at this depth, so the 51 bytes
    // after the header cannot reach 16000 x 16000.
    std::string rle = tga_header(10, 16000, 16000, 32);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bomb.tga", tga + std::string(69 - tga.size(), '\0')},
        {"bomb-rle.tga", rle + std::string(69 - rle.size(), '\x7F')},
        {"header.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 9000 +X 9000\n"},
        {"some-rows.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 9000 +X 9000\n" +
                              std::string("\x02\x02\x23\x28", 4) + runs_of_120(150)},
        {"flat.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3000 +X 5\n" + std::string(4 * 5 * 2999, '\x80')},
        {"no-scan.jpeg", sof_huge.substr(0, scan)},
        {"no-scan-end.jpeg", sof_huge.substr(0, scan) + "\xFF\xD9"},
    };
    // flat.hdr comes closest to being whole: at 5 pixels wide it is stored without run-length
    // coding, and it lacks just its last row, 20 of 60000 bytes.
    for (const Case& c : cases) {
        auto image = open_image(dir.write(c.name, c.bytes));
        ASSERT_FALSE(image) << c.name;
        EXPECT_EQ(image.error().message, "Missing data in the file; the file is truncated") << c.name;
    }
    // A JPEG whose coded data ends early still gives the rows it holds.
    auto cut = open_image(dir.write("cut-scan.jpeg", jpeg.substr(0, scan + 40) + "\xFF\xD9"));
    // Only 40 bytes of coded data are kept, then the end marker. The size comes from the header,
    // so the width stays 16; the samples are not checked.
    ASSERT_TRUE(cut) << cut.error().message;
    EXPECT_EQ(cut->width, 16u);
}

}  // namespace
