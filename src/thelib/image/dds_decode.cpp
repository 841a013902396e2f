// DirectDraw Surface pictures, our own reader of the first surface: the
// block formats DXT1, DXT3 and DXT5, and uncompressed pixels described by
// bit masks (RGB, RGBA, luminance). The DX10 extension is not read.
#include <fmt/format.h>

#include <bit>
#include <cstring>

#include "thelib/image/decoders.hpp"
#include "thelib/image/limits.hpp"

namespace thelib::image {
namespace {

// Four magic bytes and a 124-byte header come before the pixels: 4 + 124 = 128. decode_dds refuses
// anything shorter, so the subtractions of kDataStart from the data size cannot wrap.
constexpr size_t kDataStart = 128;
constexpr uint32_t kFourCcFlag = 0x4;
constexpr uint32_t kAlphaFlag = 0x1;

// Builds the number byte by byte, so neither alignment nor the machine's byte order matters. It
// does not check the length: four bytes must be readable at p.
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

struct Rgba {
    uint8_t r, g, b, a;
};

// Widens each channel by repeating its top bits in the freed low bits, so that 0 stays 0 and the
// maximum reaches 255. A 5-bit 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
Rgba from565(uint16_t v) {
    uint8_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return {static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
            static_cast<uint8_t>((b << 3) | (b >> 2)), 255};
}

// The weights must add up to total, or a channel could leave the 8-bit range. The division
// truncates: 255 and 0 with weights 2 and 1 of 3 give 170.
Rgba mix(Rgba a, Rgba b, int wa, int wb, int total) {
    auto m = [&](uint8_t x, uint8_t y) { return static_cast<uint8_t>((x * wa + y * wb) / total); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), 255};
}

// The 16 colours of a colour block; `allow_punch_through` for DXT1 only.
void colour_block(const uint8_t* block, bool allow_punch_through, Rgba out[16]) {
    uint16_t c0 = static_cast<uint16_t>(block[0] | (block[1] << 8));
    uint16_t c1 = static_cast<uint16_t>(block[2] | (block[3] << 8));
    Rgba palette[4] = {from565(c0), from565(c1), {}, {}};
    // The order of the two packed colours selects the palette. With c0 greater, two colours at the
    // thirds are added; otherwise a DXT1 block gets the midpoint and a fully transparent entry.
    // DXT3 and DXT5 carry their own alpha, so they keep four opaque colours in either order.
    if (c0 > c1 || !allow_punch_through) {
        palette[2] = mix(palette[0], palette[1], 2, 1, 3);
        palette[3] = mix(palette[0], palette[1], 1, 2, 3);
    } else {
        palette[2] = mix(palette[0], palette[1], 1, 1, 2);
        palette[3] = {0, 0, 0, 0};
    }
    uint32_t indices = le32(block + 4);
    // Two bits a pixel, lowest bits first, row by row: pixel 5 (second row, second column) takes
    // bits 10 and 11.
    for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
}

// Has to run after colour_block, which overwrites whole pixels including alpha. Each pixel has
// four bits, low half of the byte first; multiplying by 17 spreads 0 ... 15 over 0 ... 255, so 8
// gives 136.
void explicit_alpha(const uint8_t* block, Rgba out[16]) {
    for (int i = 0; i < 16; ++i) {
        uint8_t nibble = (block[i / 2] >> (4 * (i % 2))) & 15;
        out[i].a = static_cast<uint8_t>(nibble * 17);
    }
}

void interpolated_alpha(const uint8_t* block, Rgba out[16]) {
    int a0 = block[0], a1 = block[1];
    uint8_t alphas[8] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
    // A larger first value means six steps between the two ends: 255 and 0 give 218 as the first
    // step. Otherwise there are four steps, and the last two entries are fixed at 0 and 255.
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) alphas[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (int i = 1; i < 5; ++i) alphas[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // The sixteen 3-bit indices cross byte borders (pixel 2 uses bits 6 to 8), so all 48 bits are
    // gathered into one number first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t{block[2 + i]} << (8 * i);
    for (int i = 0; i < 16; ++i) out[i].a = alphas[(bits >> (3 * i)) & 7];
}

Result<DecodedImage> decode_blocks(Bytes data, uint32_t width, uint32_t height, int kind) {
    DecodedImage image = TRY(allocate_image(width, height, PixelLayout::rgba8));
    // A DXT1 block is 8 bytes of colour; the other two kinds put 8 bytes of alpha in front of the
    // colour, hence block + 8 below.
    const size_t block_bytes = kind == 1 ? 8 : 16;
    // Partial blocks at the edges are stored whole, so the counts round up: a width of 5 needs 2
    // blocks. Widening to size_t comes first so that adding 3 does not wrap in 32 bits.
    const size_t across = (size_t{width} + 3) / 4, down = (size_t{height} + 3) / 4;
    if ((data.size() - kDataStart) / block_bytes < across * down)
        return fail("Missing data in the file; the file is truncated");
    const uint8_t* block = data.data() + kDataStart;
    Rgba pixels[16];
    for (size_t by = 0; by < down; ++by) {
        for (size_t bx = 0; bx < across; ++bx, block += block_bytes) {
            if (kind == 1) {
                colour_block(block, true, pixels);
            } else {
                colour_block(block + 8, false, pixels);
                if (kind == 3) explicit_alpha(block, pixels);
                else interpolated_alpha(block, pixels);
            }
            for (size_t i = 0; i < 16; ++i) {
                size_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Blocks on the right and bottom edges can reach past the picture; those pixels
                // are dropped, as the write would land in the next row or beyond the buffer.
                if (x >= width || y >= height) continue;
                std::memcpy(image.samples.data() + (y * width + x) * 4, &pixels[i], 4);
            }
        }
    }
    return image;
}

uint8_t by_mask(uint32_t value, uint32_t mask) {
    // An empty mask would make max 0 and the division below fail.
    if (mask == 0) return 0;
    uint32_t bits = std::popcount(mask);
    uint64_t v = (value & mask) >> std::countr_zero(mask);
    // 64-bit arithmetic, because a mask of all 32 bits needs a shift by 32. For mask 0xF800 and
    // value 0x8000, v is 16 and max 31, which gives (4080 + 15) / 31 = 132.
    uint64_t max = (uint64_t{1} << bits) - 1;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

Result<DecodedImage> decode_masked(Bytes data, uint32_t width, uint32_t height) {
    const uint8_t* pf = data.data() + 76;
    const uint32_t flags = le32(pf + 4), bit_count = le32(pf + 12);
    const uint32_t r = le32(pf + 16), g = le32(pf + 20), b = le32(pf + 24);
    const uint32_t a = (flags & kAlphaFlag) ? le32(pf + 28) : 0;
    // Whole bytes only, so step is 1 to 4: it is never a zero divisor, and a pixel fits the 32-bit
    // value.
    if (bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32)
        return fail(fmt::format("Unsupported DDS pixel size: {} bits", bit_count));
    const bool luminance = (flags & 0x20000) != 0;
    DecodedImage image = TRY(allocate_image(width, height, PixelLayout::rgba8));
    const size_t step = bit_count / 8;
    if ((data.size() - kDataStart) / step < size_t{width} * height)
        return fail("Missing data in the file; the file is truncated");
    const uint8_t* in = data.data() + kDataStart;
    for (size_t i = 0; i < size_t{width} * height; ++i, in += step) {
        uint32_t value = 0;
        for (size_t k = 0; k < step; ++k) value |= uint32_t{in[k]} << (8 * k);
        uint8_t* px = image.samples.data() + i * 4;
        px[0] = by_mask(value, r);
        // A luminance picture describes its grey with the red mask alone, so that result is
        // repeated for green and blue.
        px[1] = luminance ? px[0] : by_mask(value, g);
        px[2] = luminance ? px[0] : by_mask(value, b);
        px[3] = a ? by_mask(value, a) : 255;
    }
    return image;
}

}  // namespace

Result<DecodedImage> decode_dds(Bytes data) {
    // The length test comes first because the other two read the header's bytes.
    if (data.size() < kDataStart || std::memcmp(data.data(), "DDS ", 4) != 0 || le32(data.data() + 4) != 124)
        return fail("Invalid DDS header");
    const uint32_t height = le32(data.data() + 12);
    const uint32_t width = le32(data.data() + 16);
    TRY_STATUS(check_image_size(width, height, 4));
    const uint32_t flags = le32(data.data() + 80);
    if (!(flags & kFourCcFlag)) return decode_masked(data, width, height);
    const std::string four_cc(reinterpret_cast<const char*>(data.data() + 84), 4);
    if (four_cc == "DXT1") return decode_blocks(data, width, height, 1);
    if (four_cc == "DXT3") return decode_blocks(data, width, height, 3);
    if (four_cc == "DXT5") return decode_blocks(data, width, height, 5);
    return fail(fmt::format("Unsupported DDS format: {}", four_cc));
}

}  // namespace thelib::image
