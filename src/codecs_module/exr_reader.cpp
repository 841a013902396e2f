// OpenEXR through the library's RGBA interface (it also reconstructs
// luminance-chroma pictures), read from memory in bands of rows and widened
// from half to 32-bit float: RGB, or RGBA when the file has alpha.
#include <Iex.h>
#include <ImfArray.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "codecs_module/codecs_abi.h"
#include "codecs_module/codecs_text.hpp"

namespace {

// Lets the library read the caller's bytes as if they were a file. The bytes are not copied, so
// they must outlive the stream.
class MemoryStream : public Imf::IStream {
public:
    MemoryStream(const unsigned char* data, size_t size) : Imf::IStream("image"), data_(data), size_(size) {}

    bool read(char c[], int n) override {
        // seekg() accepts any position, so the position is capped before the subtraction, which
        // would otherwise wrap. With 100 bytes and position 120 the rest is 100 - 100 = 0, and a
        // read of one byte throws.
        if (n < 0 || static_cast<uint64_t>(n) > size_ - std::min<uint64_t>(position_, size_))
            throw Iex::InputExc("Missing data in the file; the file is truncated");
        std::memcpy(c, data_ + position_, static_cast<size_t>(n));
        position_ += static_cast<uint64_t>(n);
        // False means this read took the last byte, which is no error; a read that asks for too
        // much has already thrown.
        return position_ < size_;
    }
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t position) override { position_ = position; }

private:
    const unsigned char* data_;
    size_t size_;
    uint64_t position_ = 0;
};

// A header may claim any size; the library then allocates line buffers and
// tables from it. These bounds make it refuse absurd ones itself.
void limit_library_sizes() {
    static std::once_flag once;
    std::call_once(once, [] {
        Imf::Header::setMaxImageSize(1 << 20, 1 << 20);
        Imf::Header::setMaxTileSize(1 << 16, 1 << 16);
    });
}

}  // namespace

struct bw_exr_reader {
    bw_exr_reader(const unsigned char* data, size_t size) : stream(data, size), file(stream, 1) {}
    // Must stay declared before `file`: members are built in this order, and the file's
    // constructor already reads the header through the stream.
    MemoryStream stream;
    Imf::RgbaInputFile file;
};

extern "C" bw_exr_reader* bw_exr_open(const unsigned char* data, size_t size, uint64_t* width, uint64_t* height,
                                      int* has_alpha, bw_codecs_text* error) {
    try {
        // The limits have to be set before the reader is built, since its constructor parses the
        // header.
        limit_library_sizes();
        auto reader = std::make_unique<bw_exr_reader>(data, size);
        const Imath::Box2i window = reader->file.dataWindow();
        // Both ends of the window are inclusive, hence the + 1: from -5 to 4 is 10 pixels. The sum
        // is done in 64 bits because the ends may lie near the limits of int.
        const int64_t w = int64_t{window.max.x} - window.min.x + 1;
        const int64_t h = int64_t{window.max.y} - window.min.y + 1;
        if (w <= 0 || h <= 0) {
            bw_codecs::set_text(error, "Invalid OpenEXR data window");
            return nullptr;
        }
        *width = static_cast<uint64_t>(w);
        *height = static_cast<uint64_t>(h);
        *has_alpha = (reader->file.channels() & Imf::WRITE_A) != 0;
        // From here the caller owns the reader and gives it back through bw_exr_close; on the
        // failure paths the unique_ptr frees it.
        return reader.release();
    } catch (const std::exception& e) {
        bw_codecs::set_text(error, e.what());
        return nullptr;
    }
}

// The size of `samples` is not passed, so the caller must have sized it from what bw_exr_open
// answered. After a failure, bands already read remain in it.
extern "C" int bw_exr_read(bw_exr_reader* reader, float* samples, bw_codecs_text* error) {
    try {
        Imf::RgbaInputFile& file = reader->file;
        const Imath::Box2i window = file.dataWindow();
        const int64_t width = int64_t{window.max.x} - window.min.x + 1;
        const int64_t height = int64_t{window.max.y} - window.min.y + 1;
        const bool alpha = (file.channels() & Imf::WRITE_A) != 0;
        // A band holds about a million pixels, but at least one row and at most the whole picture.
        // A width of 4000 gives 1048576 / 4000 = 262 rows, so a height of 1000 is read as three
        // bands of 262 rows and one of 214.
        const int64_t band = std::clamp<int64_t>((int64_t{1} << 20) / width, 1, height);
        Imf::Array<Imf::Rgba> rows(static_cast<long>(band * width));
        const size_t channels = alpha ? 4 : 3;
        for (int64_t first = 0; first < height; first += band) {
            const int64_t last = std::min(height, first + band) - 1;
            const int y0 = static_cast<int>(window.min.y + first);
            // The frame buffer's origin is where pixel (min.x, y0) would sit.
            Imf::Rgba* origin = &rows[0] - window.min.x - static_cast<int64_t>(y0) * width;
            // The library finds pixel (x, y) at origin + x + y * width. For min.x 10, y0 5 and
            // width 100 the origin is 510 pixels before rows[0], so (10, 5) lands on rows[0]. It
            // depends on y0 and so is set anew for each band.
            file.setFrameBuffer(origin, 1, static_cast<size_t>(width));
            file.readPixels(y0, static_cast<int>(window.min.y + last));
            // `rows` starts over at 0 in each band while the output continues: at width 4000 the
            // second band's first pixel is number 262 * 4000 = 1048000.
            for (int64_t i = 0; i < (last - first + 1) * width; ++i) {
                const Imf::Rgba& px = rows[static_cast<long>(i)];
                float* o = samples + (static_cast<size_t>(first * width + i)) * channels;
                o[0] = px.r;
                o[1] = px.g;
                o[2] = px.b;
                if (alpha) o[3] = px.a;
            }
        }
        return 0;
    } catch (const std::exception& e) {
        // The exception is turned into text here because none may cross the C interface.
        bw_codecs::set_text(error, e.what());
        return -1;
    }
}

// A null reader is allowed: deleting null does nothing.
extern "C" void bw_exr_close(bw_exr_reader* reader) { delete reader; }

extern "C" int bw_codecs_abi_version(void) { return BW_CODECS_ABI_VERSION; }
