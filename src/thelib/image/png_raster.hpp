#pragma once
// A PNG file taken apart by the optimiser: the picture as packed rows in its
// stored form (no filter bytes, not interlaced), and its other chunks.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace thelib::image::png {

enum ColorType : uint8_t { grey = 0, rgb = 2, indexed = 3, grey_alpha = 4, rgba = 6 };

struct Raster {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t color_type = rgba;
    uint8_t bit_depth = 8;
    std::vector<uint8_t> rows;  // height * row_bytes(), packed
    std::vector<std::array<uint8_t, 3>> palette;
    std::string trns;  // the tRNS chunk's data, empty when none

    size_t channels() const;
    size_t bits_per_pixel() const { return channels() * bit_depth; }
    size_t row_bytes() const { return (size_t{width} * bits_per_pixel() + 7) / 8; }
    // Bytes per complete pixel for the filters (at least 1).
    size_t filter_bpp() const { return (bits_per_pixel() + 7) / 8; }
};

struct Chunk {
    std::string type;  // four letters
    std::string data;
};

struct PngFile {
    Raster raster;
    bool interlaced = false;
    // Ancillary chunks in their order: before PLTE, between PLTE (or where it
    // would be) and IDAT, and after IDAT.
    std::vector<Chunk> before_palette;
    std::vector<Chunk> before_data;
    std::vector<Chunk> after_data;
    std::string suggested_palette;  // PLTE data of a truecolour or grey picture
};

// True when the colour type and bit depth are a combination PNG allows.
bool valid_depth(uint8_t color_type, uint8_t bit_depth);

// Reads a whole PNG file. Chunk checksums are not checked (a damaged one is
// accepted); the failures are the optimiser's texts: "Invalid header
// detected; Not a PNG file", "Missing data in the file; the file is
// truncated", "Chunk {} missing or empty", "Invalid bit depth {} for color
// type {}", "Data length {} does not match the expected length {}", "Invalid
// data found; unable to read PNG file".
Result<PngFile> read_png(std::string_view file);

}  // namespace thelib::image::png
