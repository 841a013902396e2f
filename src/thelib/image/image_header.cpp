/*
 * Finds a picture's format and size by reading a few bytes at chosen offsets of an open
 * descriptor. read_image_header matches the signature and passes the file to that format's parser,
 * which fetches its fields through Bytes and finishes in sized. Every number is an optional that
 * is empty when the read fails, and an empty one ends as no answer, so a header cut short never
 * yields half a size. Most formats keep the size at fixed offsets, while JPEG and TIFF have to be
 * walked. Reads carry their own offsets, so the descriptor's file position is neither used nor
 * moved.
 */
#include "thelib/image/image_header.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace thelib::image {
namespace {

// Reads the file at given offsets; a read past the end answers false.
class Bytes {
public:
    explicit Bytes(int fd) : fd_(fd) {}

    // Loops because pread may deliver less than asked, and retries when a signal interrupts it.
    // End of file (0) and other errors both answer false, and out may then be partly written.
    bool read(uint64_t offset, unsigned char* out, size_t size) const {
        size_t done = 0;
        while (done < size) {
            ssize_t got = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }
    std::optional<uint32_t> u8(uint64_t at) const { return number(at, 1, false); }
    std::optional<uint32_t> be16(uint64_t at) const { return number(at, 2, true); }
    std::optional<uint32_t> le16(uint64_t at) const { return number(at, 2, false); }
    std::optional<uint32_t> le24(uint64_t at) const { return number(at, 3, false); }
    std::optional<uint32_t> be32(uint64_t at) const { return number(at, 4, true); }
    std::optional<uint32_t> le32(uint64_t at) const { return number(at, 4, false); }
    std::optional<uint32_t> u16(uint64_t at, bool big) const { return number(at, 2, big); }
    std::optional<uint32_t> u32(uint64_t at, bool big) const { return number(at, 4, big); }
    bool starts(uint64_t at, std::string_view text) const {
        std::array<unsigned char, 16> got{};
        // Text longer than the 16-byte buffer answers false without a read.
        if (text.size() > got.size() || !read(at, got.data(), text.size())) return false;
        return std::string_view(reinterpret_cast<const char*>(got.data()), text.size()) == text;
    }

private:
    // size may be at most 4, the length of the buffer. The most significant byte is placed first,
    // taken from the front or the back: bytes 01 02 give 258 as big-endian and 513 as
    // little-endian.
    std::optional<uint32_t> number(uint64_t at, size_t size, bool big) const {
        std::array<unsigned char, 4> b{};
        if (!read(at, b.data(), size)) return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i) value |= uint32_t{b[big ? i : size - 1 - i]} << (8 * (size - 1 - i));
        return value;
    }
    int fd_;
};

std::optional<ImageHeader> sized(const char* type, const char* extension, const char* mime,
                                 std::optional<uint64_t> width, std::optional<uint64_t> height) {
    // The common last gate of the parsers: a missing or zero dimension means no header at all.
    if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
    return ImageHeader{type, extension, mime, *width, *height};
}

std::optional<ImageHeader> png(const Bytes& f) {
    // The first chunk's name follows the 8-byte signature and the 4-byte chunk length, and its
    // data, width then height, starts at 16.
    if (!f.starts(12, "IHDR")) return std::nullopt;
    return sized("PNG", "png", "image/png", f.be32(16), f.be32(20));
}

std::optional<ImageHeader> gif(const Bytes& f) { return sized("GIF", "gif", "image/gif", f.le16(6), f.le16(8)); }

std::optional<ImageHeader> qoi(const Bytes& f) { return sized("QOI", "qoi", "image/qoi", f.be32(4), f.be32(8)); }

std::optional<ImageHeader> bmp(const Bytes& f) {
    auto header = f.le32(14);
    if (!header) return std::nullopt;
    // A header size of 12 marks the old layout with 16-bit dimensions; the others are read as
    // 32-bit.
    if (*header == 12) return sized("BMP", "bmp", "image/bmp", f.le16(18), f.le16(20));
    auto width = f.le32(18);
    auto height = f.le32(22);
    if (!width || !height) return std::nullopt;
    // A negative height stores the rows top down.
    const auto magnitude = [](uint32_t v) {
        // Read as signed, then widened before abs, since the lowest 32-bit value has no positive
        // counterpart in 32 bits. 0xFFFFFF9C is -100 and gives 100.
        return static_cast<uint64_t>(std::abs(static_cast<int64_t>(static_cast<int32_t>(v))));
    };
    return sized("BMP", "bmp", "image/bmp", magnitude(*width), magnitude(*height));
}

std::optional<ImageHeader> webp(const Bytes& f) {
    const char* type = "WEBP";
    const char* mime = "image/webp";
    if (f.starts(12, "VP8X")) {
        auto w = f.le24(24), h = f.le24(27);
        if (!w || !h) return std::nullopt;
        // This form stores each dimension less one, so a stored 0 means 1 pixel.
        return sized(type, "webp", mime, *w + 1, *h + 1);
    }
    if (f.starts(12, "VP8L")) {
        auto bits = f.le32(21);
        if (f.u8(20) != 0x2F || !bits) return std::nullopt;
        // Two 14-bit fields, each one less than the dimension: the width in the lowest bits, the
        // height right above it.
        return sized(type, "webp", mime, (*bits & 0x3FFF) + 1, ((*bits >> 14) & 0x3FFF) + 1);
    }
    if (f.starts(12, "VP8 ")) {
        auto w = f.le16(26), h = f.le16(28);
        if (!w || !h) return std::nullopt;
        // Only the low 14 bits are the size; the upper two hold a scaling hint for display.
        return sized(type, "webp", mime, *w & 0x3FFF, *h & 0x3FFF);
    }
    return std::nullopt;
}

// C4, C8 and CC lie within the range but are not frame headers: they stand for Huffman tables, a
// reserved code and arithmetic coding conditions.
bool is_start_of_frame(uint32_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments up to the first frame header, which holds the size.
std::optional<ImageHeader> jpeg(const Bytes& f) {
    uint64_t at = 2;
    // The bound limits how many reads a file of endless tiny segments can cause.
    for (int segments = 0; segments < 4096; ++segments) {
        // An empty optional differs from 0xFF as well, so the end of the file also stops here.
        if (f.u8(at) != 0xFF) return std::nullopt;
        auto marker = f.u8(at + 1);
        // Any number of 0xFF bytes may pad the front of a marker. at moves along with them, so the
        // marker is still at at + 1 afterwards.
        for (int fill = 0; marker == 0xFF && fill < 65536; ++fill) marker = f.u8(++at + 1);
        if (!marker) return std::nullopt;
        at += 2;
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD8)) continue;  // no length
        if (*marker == 0xD9 || *marker == 0xDA) return std::nullopt;            // image data before any frame
        auto length = f.be16(at);
        // The length counts its own two bytes, so a smaller one is invalid.
        if (!length || *length < 2) return std::nullopt;
        // Length, precision, height, width.
        if (is_start_of_frame(*marker)) return sized("JPEG", "jpg", "image/jpeg", f.be16(at + 5), f.be16(at + 3));
        // at stands on the length field, which the length includes, so the sum is the start of the
        // next marker.
        at += *length;
    }
    return std::nullopt;
}

// The first directory's ImageWidth (256) and ImageLength (257).
std::optional<ImageHeader> tiff(const Bytes& f, bool big) {
    auto directory = f.u32(4, big);
    if (!directory) return std::nullopt;
    auto entries = f.u16(*directory, big);
    if (!entries) return std::nullopt;
    std::optional<uint64_t> width, height;
    for (uint32_t i = 0; i < *entries; ++i) {
        // A directory is a 2-byte entry count followed by 12-byte entries, so entry 3 begins 38
        // bytes in.
        const uint64_t entry = *directory + 2 + uint64_t{12} * i;
        auto tag = f.u16(entry, big);
        auto kind = f.u16(entry + 2, big);
        if (!tag || !kind) return std::nullopt;
        if (*tag != 256 && *tag != 257) continue;
        // Stays empty for any other field type, and sized then answers nothing.
        std::optional<uint32_t> value;
        if (*kind == 3) value = f.u16(entry + 8, big);  // SHORT, left-aligned in the value field
        if (*kind == 4) value = f.u32(entry + 8, big);  // LONG
        (*tag == 256 ? width : height) = value;
    }
    return sized("TIFF", "tif", "image/tiff", width, height);
}

}  // namespace

std::optional<ImageHeader> read_image_header(int fd) {
    const Bytes f(fd);
    if (f.starts(0, "\x89PNG\r\n\x1A\n")) return png(f);
    if (f.starts(0, "\xFF\xD8\xFF")) return jpeg(f);
    if (f.starts(0, "GIF87a") || f.starts(0, "GIF89a")) return gif(f);
    // RIFF is a container shared with other kinds of file, so the form name at byte 8 has to match
    // too.
    if (f.starts(0, "RIFF") && f.starts(8, "WEBP")) return webp(f);
    if (f.starts(0, "BM")) return bmp(f);
    // The length is given explicitly because the signature contains a zero byte, where a plain
    // literal would end.
    if (f.starts(0, std::string_view("II*\0", 4))) return tiff(f, false);
    if (f.starts(0, std::string_view("MM\0*", 4))) return tiff(f, true);
    if (f.starts(0, "qoif")) return qoi(f);
    return std::nullopt;
}

}  // namespace thelib::image
