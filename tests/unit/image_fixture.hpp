#pragma once
// Small image files built byte by byte, so the readers under test get exactly
// the structures a test names.
#include <cstdint>
#include <string>

namespace bwtest {

inline void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
inline void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A little-endian TIFF whose Exif sub-directory holds one ASCII field.
inline std::string exif_tiff(uint16_t tag, const std::string& text) {
    std::string value = text + '\0';
    std::string out = "II*";
    out += '\0';
    put32(out, 8);
    put16(out, 1);  // IFD0: one entry pointing at the Exif directory
    put16(out, 0x8769);
    put16(out, 4);
    put32(out, 1);
    put32(out, 26);
    put32(out, 0);
    put16(out, 1);  // Exif directory
    put16(out, tag);
    put16(out, 2);
    put32(out, static_cast<uint32_t>(value.size()));
    put32(out, 44);
    put32(out, 0);
    return out + value;
}

inline std::string jpeg_with(const std::string& tiff) {
    std::string app1 = std::string("Exif\0\0", 6) + tiff;
    size_t length = app1.size() + 2;
    std::string out = "\xFF\xD8\xFF\xE1";
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
    return out + app1 + "\xFF\xD9";
}

inline uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

inline std::string png_chunk(const std::string& type, const std::string& data) {
    std::string out;
    for (int shift : {24, 16, 8, 0}) out += static_cast<char>((data.size() >> shift) & 0xFF);
    uint32_t crc = crc32(type + data);
    out += type + data;
    for (int shift : {24, 16, 8, 0}) out += static_cast<char>((crc >> shift) & 0xFF);
    return out;
}

inline std::string plain_png() {
    std::string header("\0\0\0\1\0\0\0\1\x08\0\0\0\0", 13);
    return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", header) + png_chunk("IEND", "");
}

}  // namespace bwtest
