// HDR, TGA and BMP through stb_image, QOI through the reference decoder. Both
// answer a buffer of their own; the picture's size is checked from the header,
// and the file's length against it, before either decodes.
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define QOI_NO_STDIO
#include <qoi.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "thelib/image/decoders.hpp"
#include "thelib/image/limits.hpp"
#include "thelib/image/stb_lengths.hpp"

namespace thelib::image {
namespace {

// stb_image and the QOI decoder allocate their results with malloc by default, so free() is the
// matching release, also when copying the pixels out fails.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

PixelLayout layout8(int channels) {
    switch (channels) {
        case 1: return PixelLayout::grey8;
        case 2: return PixelLayout::grey_alpha8;
        case 3: return PixelLayout::rgb8;
        default: return PixelLayout::rgba8;
    }
}

// Must follow straight after the failed stb_image call, since the library keeps just its latest
// reason; without one the answer is `fallback`.
std::unexpected<Error> stb_error(const char* fallback) {
    const char* reason = stbi_failure_reason();
    return fail(reason ? reason : fallback);
}

struct Header {
    int width = 0;
    int height = 0;
    int channels = 0;
};

// Reads the header alone, so that a picture's size can be refused before its pixels are decoded.
// stb_image takes the length as an int, hence the limit ahead of the cast.
Result<Header> stb_header(Bytes data, const char* invalid) {
    if (data.size() > INT32_MAX) return fail("The image file is too large");
    Header header;
    if (!stbi_info_from_memory(data.data(), static_cast<int>(data.size()), &header.width, &header.height,
                               &header.channels))
        return stb_error(invalid);
    return header;
}

// The byte count is the destination's, so `pixels` must hold at least that much, in exactly the
// given layout.
Result<DecodedImage> copy_out(const void* pixels, int width, int height, PixelLayout layout) {
    DecodedImage image = TRY(allocate_image(static_cast<uint32_t>(width), static_cast<uint32_t>(height), layout));
    std::memcpy(image.samples.data(), pixels, image.samples.size());
    return image;
}

Result<DecodedImage> decode_stb8(Bytes data, const char* invalid, Status (*check_length)(Bytes)) {
    Header header = TRY(stb_header(data, invalid));
    PixelLayout layout = layout8(header.channels);
    TRY_STATUS(check_image_size(header.width, header.height, channel_count(layout)));
    TRY_STATUS(check_length(data));
    int width = 0, height = 0, channels = 0;
    // The final 0 keeps the file's own channel count; `channels` then describes the returned
    // buffer, and the layout for the copy is taken from it.
    std::unique_ptr<stbi_uc, FreeDeleter> pixels(
        stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &width, &height, &channels, 0));
    if (!pixels) return stb_error(invalid);
    return copy_out(pixels.get(), width, height, layout8(channels));
}

}  // namespace

Result<DecodedImage> decode_bmp(Bytes data) { return decode_stb8(data, "Invalid BMP data", check_bmp_length); }

Result<DecodedImage> decode_tga(Bytes data) { return decode_stb8(data, "Invalid TGA data", check_tga_length); }

Result<DecodedImage> decode_hdr(Bytes data) {
    if (data.size() > INT32_MAX) return fail("The image file is too large");
    // stb_header would accept a BMP or TGA as well, and the float loader would convert it; this
    // test keeps the function to HDR data.
    if (!stbi_is_hdr_from_memory(data.data(), static_cast<int>(data.size()))) return fail("Invalid HDR header");
    Header header = TRY(stb_header(data, "Invalid HDR data"));
    // Three floats of 4 bytes each make 12 bytes a pixel.
    TRY_STATUS(check_image_size(header.width, header.height, 12));
    TRY_STATUS(check_hdr_length(data, header.width, header.height));
    int width = 0, height = 0, channels = 0;
    // The final 3 forces RGB output whatever the file holds, so `channels` is left unused and the
    // layout below is fixed.
    std::unique_ptr<float, FreeDeleter> pixels(
        stbi_loadf_from_memory(data.data(), static_cast<int>(data.size()), &width, &height, &channels, 3));
    if (!pixels) return stb_error("Invalid HDR data");
    return copy_out(pixels.get(), width, height, PixelLayout::rgb_f32);
}

Result<DecodedImage> decode_qoi(Bytes data) {
    constexpr size_t kHeader = 14;
    static constexpr uint8_t kEnd[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    // The length is tested first: it covers the magic compared here and the fields read below, up
    // to byte 12.
    if (data.size() < kHeader || std::memcmp(data.data(), "qoif", 4) != 0) return fail("Invalid QOI header");
    // Reads a big-endian number: the bytes 00 00 01 40 give 320.
    auto be32 = [&](size_t at) {
        return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) |
               data[at + 3];
    };
    uint32_t width = be32(4);
    uint32_t height = be32(8);
    int channels = data[12];
    if (channels != 3 && channels != 4) return fail("Invalid QOI header");
    TRY_STATUS(check_image_size(width, height, static_cast<uint64_t>(channels)));
    // The reference decoder repeats the last pixel when the data runs out;
    // a file cut short has lost its end marker.
    if (data.size() < kHeader + 8 || std::memcmp(data.data() + data.size() - 8, kEnd, 8) != 0)
        return fail("Missing data in the file; the file is truncated");
    if (data.size() > INT32_MAX) return fail("The image file is too large");
    qoi_desc desc{};
    // The final 0 keeps the channel count of the header, 3 or 4 by now, so desc.channels tells
    // which layout the buffer has.
    std::unique_ptr<void, FreeDeleter> pixels(qoi_decode(data.data(), static_cast<int>(data.size()), &desc, 0));
    if (!pixels) return fail("Invalid QOI data");
    return copy_out(pixels.get(), static_cast<int>(desc.width), static_cast<int>(desc.height),
                    desc.channels == 3 ? PixelLayout::rgb8 : PixelLayout::rgba8);
}

}  // namespace thelib::image
