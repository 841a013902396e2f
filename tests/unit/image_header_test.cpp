/*
 * Builds small image files in memory and checks the type, extension, MIME type and size that
 * read_image_header finds in each. The helpers at the top produce integers in a chosen byte order,
 * and the builders combine them into just enough of each format to carry a width and height. The
 * table pairs those bytes with the expected header, or with nullopt where the reader must give no
 * answer. Each entry then goes through a real file and descriptor.
 */
#include "thelib/image/image_header.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "image_fixture.hpp"
#include "image_samples.hpp"
#include "test_support.hpp"

namespace {

using namespace bwtest;
using thelib::image::read_image_header;

std::string be16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
// The high half goes first: 70000 is 0x00011170 and becomes the bytes 00 01 11 70.
std::string be32(uint32_t v) { return be16(static_cast<uint16_t>(v >> 16)) + be16(static_cast<uint16_t>(v)); }
std::string le16(uint16_t v) {
    std::string out;
    put16(out, v);
    return out;
}
std::string le32(uint32_t v) {
    std::string out;
    put32(out, v);
    return out;
}
std::string zeros(size_t n) { return std::string(n, '\0'); }

// A real JPEG with an Exif segment (and its thumbnail-sized padding) before the frame header.
std::string jpeg_after_exif(uint32_t width, uint32_t height) {
    std::string exif = jpeg_with(exif_tiff(0x9003, "2016:05:04 03:02:01") + zeros(3000));
    // Leaves out the first and last two bytes, the start and end markers of the JPEG, so that only
    // the segments between them are spliced in after the other picture's start marker.
    std::string app1 = exif.substr(2, exif.size() - 4);
    std::string image = make_jpeg(width, height, 1, counting_bytes(size_t{width} * height));
    return image.substr(0, 2) + app1 + image.substr(2);
}

std::string tiff_entry(bool big, uint16_t tag, uint16_t kind, uint32_t value) {
    // A TIFF entry takes 12 bytes: tag, kind, a count of 1 and a 4-byte value field. A 16-bit
    // value (kind 3) sits at the front of that field in both byte orders, so its padding follows
    // it.
    if (!big)
        return le16(tag) + le16(kind) + le32(1) +
               (kind == 3 ? le16(static_cast<uint16_t>(value)) + zeros(2) : le32(value));
    return be16(tag) + be16(kind) + be32(1) + (kind == 3 ? be16(static_cast<uint16_t>(value)) + zeros(2) : be32(value));
}

std::string webp(const std::string& chunk, const std::string& data) {
    // The RIFF size counts what comes after it: 12 bytes for "WEBP", the chunk name and the chunk
    // size, plus the data.
    return "RIFF" + le32(static_cast<uint32_t>(12 + data.size())) + "WEBP" + chunk +
           le32(static_cast<uint32_t>(data.size())) + data;
}

std::string png_of(uint32_t width, uint32_t height) {
    // The explicit lengths matter: the last string contains NUL bytes, at which a plain literal
    // conversion would stop.
    return std::string("\x89PNG\r\n\x1A\n", 8) +
           png_chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x06\0\0\0", 5));
}

struct Case {
    const char* name;
    std::string bytes;
    std::optional<thelib::image::ImageHeader> want;
};

TEST(ImageHeader, FormatAndSizeFromTheFirstBytes) {
    using H = thelib::image::ImageHeader;
    // Lossless WebP stores each side less one in 14 bits, width lowest, so 1919 and 1079 stand for
    // 1920x1080.
    const uint32_t vp8l = (1919 & 0x3FFF) | (uint32_t{1079} << 14);
    // The extended WebP sizes are also stored less one, in three bytes: 999 means 1000. The
    // big-endian TIFF width needs the 32-bit kind because 70000 exceeds 65535. The cut PNG keeps
    // 20 bytes, which end right after the width and before the height.
    const Case cases[] = {
        {"png", png_of(640, 480), H{"PNG", "png", "image/png", 640, 480}},
        {"jpeg, frame after a large Exif segment", jpeg_after_exif(5, 3), H{"JPEG", "jpg", "image/jpeg", 5, 3}},
        {"gif", "GIF89a" + le16(7) + le16(9) + zeros(8), H{"GIF", "gif", "image/gif", 7, 9}},
        {"bmp, rows top down", "BM" + zeros(12) + le32(40) + le32(4) + le32(static_cast<uint32_t>(-3)) + zeros(8),
         H{"BMP", "bmp", "image/bmp", 4, 3}},
        {"bmp, core header", "BM" + zeros(12) + le32(12) + le16(6) + le16(5) + zeros(4),
         H{"BMP", "bmp", "image/bmp", 6, 5}},
        {"webp, extended", webp("VP8X", zeros(4) + le32(999).substr(0, 3) + le32(699).substr(0, 3)),
         H{"WEBP", "webp", "image/webp", 1000, 700}},
        {"webp, lossless", webp("VP8L", "\x2F" + le32(vp8l) + zeros(4)), H{"WEBP", "webp", "image/webp", 1920, 1080}},
        {"webp, lossy", webp("VP8 ", zeros(3) + "\x9D\x01\x2A" + le16(320) + le16(200) + zeros(4)),
         H{"WEBP", "webp", "image/webp", 320, 200}},
        {"tiff, little-endian",
         "II*" + zeros(1) + le32(8) + le16(2) + tiff_entry(false, 256, 3, 300) + tiff_entry(false, 257, 4, 200) +
             zeros(4),
         H{"TIFF", "tif", "image/tiff", 300, 200}},
        {"tiff, big-endian",
         "MM" + zeros(1) + "*" + be32(8) + be16(2) + tiff_entry(true, 256, 4, 70000) + tiff_entry(true, 257, 3, 5) +
             zeros(4),
         H{"TIFF", "tif", "image/tiff", 70000, 5}},
        {"qoi", "qoif" + be32(12) + be32(34) + zeros(6), H{"QOI", "qoi", "image/qoi", 12, 34}},
        {"tiff without a size", exif_tiff(0x9003, "2020:01:02 10:20:30"), std::nullopt},
        {"jpeg without a frame", jpeg_with(exif_tiff(0x9003, "2016:05:04 03:02:01")), std::nullopt},
        {"png cut inside its header", png_of(640, 480).substr(0, 20), std::nullopt},
        {"png of width 0", png_of(0, 480), std::nullopt},
        {"text", "just text, long enough to read a header from", std::nullopt},
        {"empty", "", std::nullopt},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // The shared name has no extension, so the format can only come from the bytes.
        const std::string path = dir.write("sample", c.bytes);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << c.name;
        const auto got = read_image_header(fd);
        ::close(fd);
        // Both sides must agree before the fields are compared; past the next line, `want` is
        // known to hold a value.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->type, c.want->type) << c.name;
        EXPECT_EQ(got->extension, c.want->extension) << c.name;
        EXPECT_EQ(got->mime, c.want->mime) << c.name;
        EXPECT_EQ(got->width, c.want->width) << c.name;
        EXPECT_EQ(got->height, c.want->height) << c.name;
    }
}

}  // namespace
