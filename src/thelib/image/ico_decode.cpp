// Windows icons and cursors, our own reader of the directory: the largest
// entry (then the deepest colours) is decoded, a PNG entry with the PNG
// decoder, a bitmap entry through the BMP decoder with its AND mask applied
// as transparency where it has no alpha channel of its own.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "thelib/image/convert.hpp"
#include "thelib/image/decoders.hpp"
#include "thelib/image/limits.hpp"

namespace thelib::image {
namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Entry {
    uint32_t width;  // from the directory: 0 means 256
    uint32_t height;
    uint16_t bit_count;
    uint32_t size;
    uint32_t offset;
};

Result<DecodedImage> decode_bitmap_entry(Bytes dib) {
    constexpr size_t kFileHeader = 14;
    if (dib.size() < 40) return fail("Invalid icon bitmap");
    const uint32_t header_size = le32(dib.data());
    const int32_t width = static_cast<int32_t>(le32(dib.data() + 4));
    const int32_t stacked_height = static_cast<int32_t>(le32(dib.data() + 8));
    const uint16_t bits = le16(dib.data() + 14);
    const uint32_t compression = le32(dib.data() + 16);
    uint32_t colours_used = le32(dib.data() + 32);
    if (header_size < 40 || header_size > dib.size() || width <= 0 || stacked_height <= 1 || bits == 0 || bits > 32)
        return fail("Invalid icon bitmap");
    // The stored height counts the colour rows and the mask rows.
    const uint32_t height = static_cast<uint32_t>(stacked_height / 2);
    TRY_STATUS(check_image_size(static_cast<uint32_t>(width), height, 4));
    if (bits <= 8 && colours_used == 0) colours_used = 1u << bits;
    if (colours_used > 256) return fail("Invalid icon bitmap");
    const uint64_t masks = compression == 3 && header_size == 40 ? 12 : 0;
    const uint64_t pixel_offset = kFileHeader + header_size + masks + uint64_t{colours_used} * 4;

    // A BMP file around the bitmap, with the height of the colour rows only.
    std::vector<uint8_t> bmp(kFileHeader + dib.size());
    bmp[0] = 'B';
    bmp[1] = 'M';
    put_le32(bmp.data() + 2, static_cast<uint32_t>(bmp.size()));
    put_le32(bmp.data() + 10, static_cast<uint32_t>(std::min<uint64_t>(pixel_offset, UINT32_MAX)));
    std::memcpy(bmp.data() + kFileHeader, dib.data(), dib.size());
    put_le32(bmp.data() + kFileHeader + 8, height);
    DecodedImage colours = TRY(decode_bmp(bmp));
    Rgba8Image rgba = to_rgba8(colours);
    if (bits == 32) return DecodedImage{rgba.width, rgba.height, PixelLayout::rgba8, std::move(rgba.pixels)};

    // The AND mask follows the colour rows: 1 bit a pixel, rows padded to
    // 32 bits, bottom row first; a set bit is transparent.
    const uint64_t colour_row = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
    const uint64_t mask_row = (uint64_t{static_cast<uint32_t>(width)} + 31) / 32 * 4;
    const uint64_t mask_offset = pixel_offset - kFileHeader + colour_row * height;
    if (mask_offset + mask_row * height <= dib.size()) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* row = dib.data() + mask_offset + mask_row * (height - 1 - y);
            for (uint32_t x = 0; x < rgba.width; ++x)
                if ((row[x / 8] >> (7 - x % 8)) & 1) rgba.pixels[(size_t{y} * rgba.width + x) * 4 + 3] = 0;
        }
    }
    return DecodedImage{rgba.width, rgba.height, PixelLayout::rgba8, std::move(rgba.pixels)};
}

}  // namespace

Result<DecodedImage> decode_ico(Bytes data) {
    if (data.size() < 6 || le16(data.data()) != 0 || (le16(data.data() + 2) != 1 && le16(data.data() + 2) != 2))
        return fail("Invalid ICO header");
    const size_t count = le16(data.data() + 4);
    if (count == 0) return fail("The icon holds no image");
    if (data.size() < 6 + count * 16) return fail("Missing data in the file; the file is truncated");
    std::vector<Entry> entries;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data.data() + 6 + i * 16;
        entries.push_back({e[0] ? e[0] : 256u, e[1] ? e[1] : 256u, le16(e + 6), le32(e + 8), le32(e + 12)});
    }
    const Entry& best = *std::ranges::max_element(entries, [](const Entry& a, const Entry& b) {
        uint64_t area_a = uint64_t{a.width} * a.height, area_b = uint64_t{b.width} * b.height;
        return area_a != area_b ? area_a < area_b : a.bit_count < b.bit_count;
    });
    if (best.offset > data.size() || best.size > data.size() - best.offset)
        return fail("Missing data in the file; the file is truncated");
    Bytes image = data.subspan(best.offset, best.size);
    static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (image.size() >= 8 && std::memcmp(image.data(), kPngSignature, 8) == 0) return decode_png(image);
    return decode_bitmap_entry(image);
}

}  // namespace thelib::image
