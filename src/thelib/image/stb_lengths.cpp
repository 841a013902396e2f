#include "thelib/image/stb_lengths.hpp"

#include <string_view>

namespace thelib::image {
namespace {

using Bytes = std::span<const uint8_t>;

std::unexpected<Error> truncated() { return fail("Missing data in the file; the file is truncated"); }

uint32_t le16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

// Bytes of one stored TGA pixel: a palette index of 8 or 16 bits, or the
// colour itself (15- and 16-bit colours take two bytes).
uint64_t tga_pixel_bytes(bool indexed, uint32_t bits) {
    if (indexed) return bits == 8 ? 1 : 2;
    return (bits + 7) / 8;
}

uint64_t tga_palette_entry_bytes(uint32_t bits) { return bits == 15 ? 2 : (bits + 7) / 8; }

// The end of a run-length coded TGA's `pixels` pixels, or 0 when the data
// ends first. Packets may run across rows; one packet is a count byte then
// one pixel (a repeat) or as many pixels as it counts.
uint64_t tga_rle_end(Bytes data, uint64_t at, uint64_t pixels, uint64_t pixel_bytes) {
    uint64_t done = 0;
    while (done < pixels) {
        if (at >= data.size()) return 0;
        const uint8_t packet = data[at++];
        const uint64_t count = (packet & 127u) + 1;
        at += packet & 128u ? pixel_bytes : count * pixel_bytes;
        done += count;
    }
    return at;
}

// The line from `at` up to its '\n' (or the end); `at` moves past it.
std::string_view next_line(Bytes data, size_t& at) {
    const size_t start = at;
    while (at < data.size() && data[at] != '\n') ++at;
    std::string_view line(reinterpret_cast<const char*>(data.data()) + start, at - start);
    if (at < data.size()) ++at;
    return line;
}

// Where the pixel data of an HDR file starts: after the first line, the
// header lines up to an empty one, and the resolution line.
size_t hdr_data_start(Bytes data) {
    size_t at = 0;
    next_line(data, at);
    while (at < data.size() && !next_line(data, at).empty()) {}
    next_line(data, at);
    return at;
}

// Whether the rows from `at` on hold every pixel. A row starting with the
// marker 2, 2 and its width holds four channels, each as runs (a count above
// 128, then one value) and literals (a count, then that many values); any
// other row start means flat 4-byte pixels for the whole picture from there,
// as stb_image reads it.
bool hdr_rows_complete(Bytes data, uint64_t at, uint64_t width, uint64_t height) {
    const uint64_t size = data.size();
    if (width < 8 || width >= 32768) return at + width * height * 4 <= size;
    for (uint64_t row = 0; row < height; ++row) {
        if (at + 4 > size) return false;
        const uint8_t* start = data.data() + at;
        if (start[0] != 2 || start[1] != 2 || (start[2] & 0x80)) return at + width * height * 4 <= size;
        if (((uint64_t{start[2]} << 8) | start[3]) != width) return true;  // stb_image refuses the row
        at += 4;
        for (int channel = 0; channel < 4; ++channel) {
            uint64_t filled = 0;
            while (filled < width) {
                if (at >= size) return false;
                uint64_t count = data[at++];
                const bool run = count > 128;
                if (run) count -= 128;
                if (count > width - filled) return true;  // stb_image refuses the run
                at += run ? 1 : count;
                filled += count;
            }
            if (at > size) return false;
        }
    }
    return true;
}

}  // namespace

Status check_bmp_length(Bytes data) {
    if (data.size() < 34 || data[0] != 'B' || data[1] != 'M') return {};
    const uint32_t offset = le32(data.data() + 10);
    const uint32_t header_size = le32(data.data() + 14);
    if (header_size < 40) return {};
    const int64_t width = static_cast<int32_t>(le32(data.data() + 18));
    const int64_t height = static_cast<int32_t>(le32(data.data() + 22));
    const uint32_t bits = le16(data.data() + 28);
    const uint32_t compression = le32(data.data() + 30);
    if (compression != 0 && compression != 3 && compression != 6) return {};
    if (width <= 0 || width > (1 << 24) || height == 0 || bits > 64) return {};
    const uint64_t row = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
    if (uint64_t{offset} + row * rows > data.size()) return truncated();
    return {};
}

Status check_tga_length(Bytes data) {
    constexpr size_t kHeader = 18;
    if (data.size() < kHeader) return {};
    const uint8_t* h = data.data();
    const bool indexed = h[1] != 0;
    const uint32_t type = h[2];
    const uint64_t pixels = uint64_t{le16(h + 12)} * le16(h + 14);
    const uint64_t pixel_bytes = tga_pixel_bytes(indexed, h[16]);
    uint64_t at = kHeader + h[0];
    // stb_image skips the palette's first index as bytes before reading it.
    if (indexed) at += le16(h + 3) + uint64_t{le16(h + 5)} * tga_palette_entry_bytes(h[7]);
    uint64_t end = at + pixels * pixel_bytes;
    if (type >= 8) end = tga_rle_end(data, at, pixels, pixel_bytes);
    if (end == 0 || end > data.size()) return truncated();
    return {};
}

Status check_hdr_length(Bytes data, uint64_t width, uint64_t height) {
    if (!hdr_rows_complete(data, hdr_data_start(data), width, height)) return truncated();
    return {};
}

}  // namespace thelib::image
