// TIFF through libtiff, read from memory with per-file message handlers.
// Contiguous 8/16-bit grey and RGB (with or without alpha) and 32-bit float
// RGB(A) keep their samples; every other kind goes through libtiff's RGBA
// reader (palette, bilevel, YCbCr, CMYK, tiles, planes ...).
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "thelib/image/decoders.hpp"
#include "thelib/image/limits.hpp"

namespace thelib::image {
namespace {

// The one object all callbacks share: the read, seek and size callbacks get it as their handle,
// on_error as its user pointer. It must outlive the TIFF handle, so decode_tiff declares it first
// and it is destroyed last.
struct MemoryFile {
    Bytes data;
    toff_t offset = 0;
    // Holds the first error message only; empty means libtiff has reported none so far.
    std::string error;
};

tmsize_t read_proc(thandle_t handle, void* out, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    // The offset may lie past the end, because seek_proc allows that. Stopping here keeps the
    // subtraction below from wrapping around.
    if (size < 0 || file->offset >= file->data.size()) return 0;
    // A read across the end is cut short: with 100 bytes, offset 90 and size 20, 10 bytes are
    // copied and 10 is returned.
    size_t count = std::min<size_t>(static_cast<size_t>(size), file->data.size() - file->offset);
    std::memcpy(out, file->data.data() + file->offset, count);
    file->offset += count;
    return static_cast<tmsize_t>(count);
}

// The file is opened for reading only, so any write is answered as failed.
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = whence == SEEK_CUR ? file->offset : whence == SEEK_END ? file->data.size() : 0;
    // toff_t is unsigned, so the limit is tested before adding. On refusal the position stays as
    // it was.
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    file->offset = base + offset;
    return file->offset;
}

// Nothing to release: the MemoryFile belongs to decode_tiff, not to the TIFF handle.
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->data.size(); }

int on_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* file = static_cast<MemoryFile*>(user);
    // Later messages are dropped, so the caller sees the error that came first. Returning 1 tells
    // libtiff the message is handled, which keeps it from the process-wide handler.
    if (!file->error.empty()) return 1;
    char text[512];
    // Longer messages are cut to 511 characters and the closing zero.
    std::vsnprintf(text, sizeof text, format, args);
    file->error = module && *module ? std::string(module) + ": " + text : text;
    return 1;
}

// Drops the warning; the 1 also keeps libtiff's global handler from printing it.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// T must be exactly the type libtiff stores for the tag, such as uint16_t for the bits and
// uint32_t for the width: the pointer goes through a variable argument list, where no compiler
// check applies. A tag that is absent and has no default gives zero.
template <class T>
T field(TIFF* tif, ttag_t tag) {
    T value{};
    TIFFGetFieldDefaulted(tif, tag, &value);
    return value;
}

// The layout a contiguous strip picture can be read in directly, if any.
std::optional<PixelLayout> direct_layout(TIFF* tif) {
    auto bits = field<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE);
    auto samples = field<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL);
    auto photometric = field<uint16_t>(tif, TIFFTAG_PHOTOMETRIC);
    auto format = field<uint16_t>(tif, TIFFTAG_SAMPLEFORMAT);
    auto planar = field<uint16_t>(tif, TIFFTAG_PLANARCONFIG);
    // With separate planes a scanline holds one channel only, and tiled files have no scanlines to
    // read, so neither fits the row loop of read_scanlines.
    if (TIFFIsTiled(tif) || planar != PLANARCONFIG_CONTIG) return std::nullopt;
    // Only black-is-zero grey matches. White-is-zero pictures need inverting, which the RGBA
    // reader does.
    if (photometric == PHOTOMETRIC_MINISBLACK && format == SAMPLEFORMAT_UINT) {
        if (bits == 8 && samples == 1) return PixelLayout::grey8;
        if (bits == 8 && samples == 2) return PixelLayout::grey_alpha8;
        if (bits == 16 && samples == 1) return PixelLayout::grey16;
        if (bits == 16 && samples == 2) return PixelLayout::grey_alpha16;
    }
    if (photometric == PHOTOMETRIC_RGB && format == SAMPLEFORMAT_UINT) {
        if (bits == 8 && samples == 3) return PixelLayout::rgb8;
        if (bits == 8 && samples == 4) return PixelLayout::rgba8;
        if (bits == 16 && samples == 3) return PixelLayout::rgb16;
        if (bits == 16 && samples == 4) return PixelLayout::rgba16;
    }
    if (photometric == PHOTOMETRIC_RGB && format == SAMPLEFORMAT_IEEEFP && bits == 32) {
        if (samples == 3) return PixelLayout::rgb_f32;
        if (samples == 4) return PixelLayout::rgba_f32;
    }
    // Whatever matched no pair above, such as 1-bit grey or RGB with five samples, is left to
    // read_rgba.
    return std::nullopt;
}

Result<DecodedImage> read_scanlines(TIFF* tif, MemoryFile& file, uint32_t width, uint32_t height, PixelLayout layout) {
    DecodedImage image = TRY(allocate_image(width, height, layout));
    // Starting from size_t keeps the product out of 32-bit arithmetic. A 100 pixel wide rgb16 row
    // has 100 * 3 * 2 = 600 bytes.
    size_t row_bytes = size_t{width} * channel_count(layout) * bytes_per_sample(layout);
    // TIFFReadScanline writes as many bytes as libtiff computes for a row, not as many as fit
    // here. A different size would overrun the buffer or misplace the rows, so it is refused
    // before the first read.
    if (static_cast<size_t>(TIFFScanlineSize64(tif)) != row_bytes) return fail("Unexpected TIFF row size");
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are asked for in rising order, which lets libtiff decode a compressed strip in one
        // pass. One failed row fails the whole picture.
        if (TIFFReadScanline(tif, image.samples.data() + row_bytes * y, y, 0) < 0)
            return fail(file.error.empty() ? "Cannot read the TIFF image data" : file.error);
    }
    return image;
}

Result<DecodedImage> read_rgba(TIFF* tif, MemoryFile& file, uint32_t width, uint32_t height) {
    // libtiff expects room for 1024 characters here and writes why it cannot convert the picture.
    char reason[1024] = "";
    if (!TIFFRGBAImageOK(tif, reason)) return fail(reason);
    DecodedImage image = TRY(allocate_image(width, height, PixelLayout::rgba8));
    // The raster is the result's own buffer, as both take four bytes a pixel. The loop below then
    // converts it in place.
    auto* raster = reinterpret_cast<uint32_t*>(image.samples.data());
    // The orientation argument puts the top row first, where libtiff's plain call would start at
    // the bottom. The final 0 lets it go on after a read error instead of stopping.
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster, ORIENTATION_TOPLEFT, 0))
        return fail(file.error.empty() ? "Cannot read the TIFF image data" : file.error);
    uint16_t extra_count = 0;
    uint16_t* extra_kinds = nullptr;
    // The kinds pointer leads into libtiff's own storage and must not be freed.
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds);
    bool has_alpha = extra_count > 0;
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        // The whole word is read before its bytes are overwritten, since px points at the same
        // memory.
        uint32_t abgr = raster[i];
        uint8_t* px = image.samples.data() + i * 4;
        uint8_t a = static_cast<uint8_t>(TIFFGetA(abgr));
        // Dividing by alpha with rounding restores the colour: 64 at alpha 128 gives (64 * 255 +
        // 64) / 128 = 128. Alpha 0 would divide by zero and 255 changes nothing, so both keep
        // their values. A colour above its alpha is capped, as 200 at alpha 100 would give 510.
        uint8_t rgb[3] = {static_cast<uint8_t>(TIFFGetR(abgr)), static_cast<uint8_t>(TIFFGetG(abgr)),
                          static_cast<uint8_t>(TIFFGetB(abgr))};
        // libtiff's RGBA reader answers colours multiplied by alpha.
        for (int c = 0; c < 3; ++c)
            px[c] = has_alpha && a > 0 && a < 255 ? static_cast<uint8_t>(std::min(255, (rgb[c] * 255 + a / 2) / a))
                                                  : rgb[c];
        px[3] = a;
    }
    return image;
}

}  // namespace

Result<DecodedImage> decode_tiff(Bytes data) {
    MemoryFile file{data, 0, {}};
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return fail("Cannot start the TIFF decoder");
    // Handlers set on the options serve this file alone, so decodes on several threads do not mix
    // their messages.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &file);
    // Bounds each single allocation in libtiff, so a huge size stated in a damaged file gives an
    // error instead.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(max_decoded_bytes()));
    // "m": never map the file; the reads come from the buffer.
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("image", "rm", &file, read_proc, write_proc, seek_proc,
                                                            close_proc, size_proc, nullptr, nullptr, options.get()));
    // libtiff can refuse a file without any message, hence the fallback text.
    if (!tif) return fail(file.error.empty() ? "Not a TIFF file" : file.error);
    uint32_t width = field<uint32_t>(tif.get(), TIFFTAG_IMAGEWIDTH);
    uint32_t height = field<uint32_t>(tif.get(), TIFFTAG_IMAGELENGTH);
    // No other directory is selected after opening, so of a file with several pages the first is
    // decoded.
    if (auto layout = direct_layout(tif.get())) return read_scanlines(tif.get(), file, width, height, *layout);
    return read_rgba(tif.get(), file, width, height);
}

}  // namespace thelib::image
