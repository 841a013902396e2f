#pragma once
// Pieces of the PNG file format shared by the encoder and the optimiser:
// the signature, chunks, and the five row filters.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace thelib::image::png {

inline constexpr std::string_view kSignature{"\x89PNG\r\n\x1A\n", 8};

inline void put_u32(std::string& out, uint32_t value) {
    out += static_cast<char>(value >> 24);
    out += static_cast<char>((value >> 16) & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

inline uint32_t get_u32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// Length, type, data and the CRC-32 of type and data.
void append_chunk(std::string& out, std::string_view type, std::string_view data);

// The 13 bytes of an IHDR chunk's data (compression, filter method 0).
std::string ihdr_data(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t color_type, uint8_t interlace);

enum Filter : uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// Writes `row` filtered with `filter` into `out` (the same length as row).
// `previous` is the unfiltered row above (empty for the first row); `bpp` is
// the bytes per complete pixel, at least 1.
void filter_row(Filter filter, std::span<const uint8_t> row, std::span<const uint8_t> previous, size_t bpp,
                uint8_t* out);

// Undoes filter_row in place on `row`; false for an unknown filter type.
bool unfilter_row(uint8_t filter, std::span<uint8_t> row, std::span<const uint8_t> previous, size_t bpp);

// The filter whose output has the smallest sum of absolute signed bytes: the
// usual cheap guess at the best compressing one. `scratch` holds row.size() bytes.
Filter choose_filter_min_sum(std::span<const uint8_t> row, std::span<const uint8_t> previous, size_t bpp,
                             uint8_t* scratch, uint8_t* best);

}  // namespace thelib::image::png
