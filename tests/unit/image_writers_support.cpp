// Writers of the test pictures in formats whose reference libraries need
// more than a few lines (see image_samples.hpp).
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>
#include <gif_lib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "image_samples.hpp"

#define QOI_NO_STDIO
#include <qoi.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace bwtest {
namespace {

// Write callback for stb_image_write. The context is the address of the result string, and
// appending matters because the library may hand over one picture in several pieces.
void append_to(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// Reads the file in binary mode, so no byte is translated. A file that cannot be opened gives an
// empty string, not an error.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file name for writers that only write files; removed by the caller's read.
std::filesystem::path scratch_path(const char* extension) {
    // The process id keeps parallel test programs apart and the counter keeps calls within one
    // program apart: the first two names end in -0 and -1 before the extension. The counter has no
    // lock, so the writers that use it must not run on several threads at once.
    static int counter = 0;
    return std::filesystem::temp_directory_path() /
           ("bw-image-writer-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + extension);
}

}  // namespace

// The sample type depends on the kind: bytes for bmp and tga, floats for hdr. The pointer carries
// no type, so a caller that passes bytes for hdr would have them read as floats, four times as
// far.
std::string make_stb(StbKind kind, int width, int height, int channels, const void* samples) {
    std::string out;
    switch (kind) {
        case StbKind::bmp: stbi_write_bmp_to_func(append_to, &out, width, height, channels, samples); break;
        case StbKind::tga:
            // A global switch of the library, set here so that the TGA comes out run-length
            // packed.
            stbi_write_tga_with_rle = 1;
            stbi_write_tga_to_func(append_to, &out, width, height, channels, samples);
            break;
        case StbKind::hdr:
            stbi_write_hdr_to_func(append_to, &out, width, height, channels, static_cast<const float*>(samples));
            break;
    }
    return out;
}

// Expects width * height * channels bytes of interleaved pixels; the encoder is given no buffer
// length to check against.
std::string make_qoi(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    qoi_desc desc{static_cast<unsigned>(width), static_cast<unsigned>(height), static_cast<unsigned char>(channels),
                  QOI_SRGB};
    int size = 0;
    void* data = qoi_encode(pixels.data(), &desc, &size);
    std::string out(static_cast<const char*>(data), static_cast<size_t>(size));
    // qoi_encode allocates its result with malloc, so it is freed here once the bytes are copied.
    free(data);
    return out;
}

// The stride is in bytes, four for each pixel. The simple lossless call keeps visible pixels exact
// but may change the colour under fully transparent ones, so a test should not compare colour
// there.
std::string make_webp_lossless(int width, int height, const std::vector<uint8_t>& rgba) {
    uint8_t* data = nullptr;
    size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &data);
    std::string out(reinterpret_cast<const char*>(data), size);
    WebPFree(data);
    return out;
}

// Samples are interleaved, with multi-byte ones in the machine's own byte order. With 2 or 4
// channels the last one is marked as alpha that is not multiplied into the colour; 1 or 2 channels
// make a grey picture with zero as black.
std::string make_tiff(int width, int height, int channels, int bits, bool floating, const void* samples,
                      int compression) {
    auto path = scratch_path(".tiff");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // Two rows in each strip, so a picture of more than two rows has several strips: five rows
    // give strips of 2, 2 and 1.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
    if (channels == 2 || channels == 4) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // Each row starts on a whole byte: 5 one-channel pixels of 1 bit take (5 + 7) / 8 = 1 byte,
    // and 3 RGB pixels of 16 bits take 18. The tags above must be set before the first scanline
    // fixes the layout.
    size_t row = (size_t(width) * channels * bits + 7) / 8;
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tif, const_cast<uint8_t*>(static_cast<const uint8_t*>(samples) + row * y), y, 0);
    // Closing writes what is still buffered and the directory, so the file can be read back only
    // after it.
    TIFFClose(tif);
    std::string out = read_all(path);
    std::filesystem::remove(path);
    return out;
}

// Takes one palette index for each pixel, rows from top to bottom. The palette size must be a
// power of two, up to 256, or giflib makes no colour map. A negative transparent index means no
// transparency.
std::string make_gif(int width, int height, const std::vector<uint8_t>& indices,
                     const std::vector<std::array<uint8_t, 3>>& palette, int transparent, bool interlaced) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* file, const GifByteType* data, int size) {
            static_cast<std::string*>(file->UserData)
                ->append(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
            return size;
        },
        &error);
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(palette.size()), nullptr);
    for (size_t i = 0; i < palette.size(); ++i) map->Colors[i] = {palette[i][0], palette[i][1], palette[i][2]};
    // Selects GIF89a, the version that knows the graphics control extension. It has to come before
    // the screen descriptor, which writes the header.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    // The control block applies to the image that follows it, so it is written before the image
    // descriptor.
    if (transparent >= 0) {
        GraphicsControlBlock control{};
        control.TransparentColor = transparent;
        GifByteType block[4];
        size_t size = EGifGCBToExtension(&control, block);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(size), block);
    }
    EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
    std::vector<int> order;
    // giflib writes rows in the order it is given, so the four interlace passes are laid out here.
    // Ten rows go out as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    if (interlaced) {
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < height; y += step) order.push_back(y);
    } else {
        for (int y = 0; y < height; ++y) order.push_back(y);
    }
    for (int y : order) EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + size_t(y) * width), width);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// The inner scope destroys the output file before read_all, because the destructor completes the
// file. Pixels are stored as 16-bit halves, so a value such as 0.1 comes back as about 0.09998.
std::string make_exr(int width, int height, const std::vector<float>& rgba, bool with_alpha) {
    auto path = scratch_path(".exr");
    {
        std::vector<Imf::Rgba> pixels;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            pixels.emplace_back(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]);
        Imf::RgbaOutputFile file(path.c_str(), width, height, with_alpha ? Imf::WRITE_RGBA : Imf::WRITE_RGB);
        // Strides count pixels, not bytes: 1 to the next pixel and width to the next row. The
        // pixels are declared before the file and so outlive it.
        file.setFrameBuffer(pixels.data(), 1, static_cast<size_t>(width));
        file.writePixels(height);
    }
    std::string out = read_all(path);
    std::filesystem::remove(path);
    return out;
}

}  // namespace bwtest
