#pragma once
// Pictures made at test time with the reference libraries (libpng, libjpeg),
// so the decoders and encoders under test meet files they did not write.
#include <jpeglib.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bwtest {

struct PngSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    int color_type = PNG_COLOR_TYPE_RGBA;
    int bit_depth = 8;
    bool interlaced = false;
    std::vector<uint8_t> rows;       // packed rows as PNG stores them (16-bit big-endian)
    std::vector<png_color> palette;  // colour type 3
    std::vector<uint8_t> trns;       // raw tRNS chunk data (palette alphas, or a grey/RGB key)
    bool keep_text = false;          // adds a tEXt chunk
};

inline void append_png_bytes(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), size);
}

// The PNG file that `spec` describes, written by libpng with its default settings.
inline std::string make_png(const PngSpec& spec) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_png_bytes, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.trns.empty()) {
        if (spec.color_type == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
        } else {
            png_color_16 key{};
            auto at = [&](size_t i) { return static_cast<uint16_t>((spec.trns[i] << 8) | spec.trns[i + 1]); };
            if (spec.color_type == PNG_COLOR_TYPE_GRAY) key.gray = at(0);
            else key.red = at(0), key.green = at(2), key.blue = at(4);
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    if (spec.keep_text) {
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>("made by a test");
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(spec.height);
    for (uint32_t y = 0; y < spec.height; ++y) rows[y] = const_cast<png_bytep>(spec.rows.data() + row_bytes * y);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A baseline JPEG of 8-bit grey (1 channel) or RGB (3 channels) samples.
inline std::string make_jpeg(uint32_t width, uint32_t height, int channels, const std::vector<uint8_t>& samples,
                             int quality = 95) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = channels;
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t{cinfo.next_scanline} * width * channels);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return out;
}

// Samples 0, 1, 2, ... wrapping at 256: a pattern in which a swapped or
// shifted sample shows.
inline std::vector<uint8_t> counting_bytes(size_t count, uint8_t start = 0) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(start + i * 7);
    return bytes;
}

// Writers in image_writers_support.cpp (stb_image_write, libqoi, libwebp,
// libtiff, giflib, OpenEXR). Samples are packed rows, top row first.
enum class StbKind { bmp, tga, hdr };
std::string make_stb(StbKind kind, int width, int height, int channels, const void* samples);
std::string make_qoi(int width, int height, int channels, const std::vector<uint8_t>& pixels);
std::string make_webp_lossless(int width, int height, const std::vector<uint8_t>& rgba);
std::string make_tiff(int width, int height, int channels, int bits, bool floating, const void* samples,
                      int compression);
std::string make_gif(int width, int height, const std::vector<uint8_t>& indices,
                     const std::vector<std::array<uint8_t, 3>>& palette, int transparent, bool interlaced);
std::string make_exr(int width, int height, const std::vector<float>& rgba, bool with_alpha);

}  // namespace bwtest
