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
#include <mutex>

#include "thelib/image/decoders.hpp"
#include "thelib/image/limits.hpp"

namespace thelib::image {
namespace {

class MemoryStream : public Imf::IStream {
public:
    explicit MemoryStream(Bytes data) : Imf::IStream("image"), data_(data) {}

    bool read(char c[], int n) override {
        if (n < 0 || static_cast<uint64_t>(n) > data_.size() - std::min<uint64_t>(position_, data_.size()))
            throw Iex::InputExc("Missing data in the file; the file is truncated");
        std::memcpy(c, data_.data() + position_, static_cast<size_t>(n));
        position_ += static_cast<uint64_t>(n);
        return position_ < data_.size();
    }
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t position) override { position_ = position; }

private:
    Bytes data_;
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

Result<DecodedImage> decode(Bytes data) {
    limit_library_sizes();
    MemoryStream stream(data);
    Imf::RgbaInputFile file(stream, 1);
    const Imath::Box2i window = file.dataWindow();
    const int64_t width = int64_t{window.max.x} - window.min.x + 1;
    const int64_t height = int64_t{window.max.y} - window.min.y + 1;
    if (width <= 0 || height <= 0) return fail("Invalid OpenEXR data window");
    const bool alpha = (file.channels() & Imf::WRITE_A) != 0;
    DecodedImage image = TRY(allocate_image(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                                            alpha ? PixelLayout::rgba_f32 : PixelLayout::rgb_f32));
    const int64_t band = std::clamp<int64_t>((int64_t{1} << 20) / width, 1, height);
    Imf::Array<Imf::Rgba> rows(static_cast<long>(band * width));
    const size_t channels = alpha ? 4 : 3;
    auto* out = reinterpret_cast<float*>(image.samples.data());
    for (int64_t first = 0; first < height; first += band) {
        const int64_t last = std::min(height, first + band) - 1;
        const int y0 = static_cast<int>(window.min.y + first);
        // The frame buffer's origin is where pixel (min.x, y0) would sit.
        Imf::Rgba* origin = &rows[0] - window.min.x - static_cast<int64_t>(y0) * width;
        file.setFrameBuffer(origin, 1, static_cast<size_t>(width));
        file.readPixels(y0, static_cast<int>(window.min.y + last));
        for (int64_t i = 0; i < (last - first + 1) * width; ++i) {
            const Imf::Rgba& px = rows[static_cast<long>(i)];
            float* o = out + (static_cast<size_t>(first * width + i)) * channels;
            o[0] = px.r;
            o[1] = px.g;
            o[2] = px.b;
            if (alpha) o[3] = px.a;
        }
    }
    return image;
}

}  // namespace

Result<DecodedImage> decode_exr(Bytes data) {
    try {
        return decode(data);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

}  // namespace thelib::image
