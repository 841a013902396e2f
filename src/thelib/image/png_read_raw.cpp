// The optimiser's own PNG reader: chunks, then the image data inflated with
// libdeflate, unfiltered and, for Adam7 files, put back in place.
#include <fmt/format.h>
#include <libdeflate.h>

#include <cstring>
#include <memory>

#include "thelib/image/limits.hpp"
#include "thelib/image/png_format.hpp"
#include "thelib/image/png_raster.hpp"

namespace thelib::image::png {
namespace {

// read_png walks the chunks once, gathering header, palette, transparency, joined image data and
// the remaining chunks, and checks the header values when the walk is over. decode_rows then works
// out the exact inflated size, has inflate produce that many bytes, and unfilters them into the
// raster. The size calculation and the decoding must agree on which passes are empty and how long
// a row is, because the unfiltering reads its input with no bounds check of its own. Failures
// travel back as Results, so a caller never sees a half-filled PngFile.
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

std::unexpected<Error> truncated() { return fail("Missing data in the file; the file is truncated"); }
std::unexpected<Error> unreadable() { return fail("Invalid data found; unable to read PNG file"); }

// A pass holds the pixels at columns x0, x0 + dx, ... and rows y0, y0 + dy, ... of the full
// picture.
struct Adam7Pass {
    uint32_t x0, y0, dx, dy;
};
// Listed in the order the passes lie in the inflated data; decode_rows advances one input pointer
// through them.
constexpr Adam7Pass kPasses[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Counts the positions start, start + step, ... below size, rounding up: size 9, start 0, step 8
// gives 2 (columns 0 and 8). The comparison keeps the unsigned subtraction from wrapping when a
// small picture has no pixel in the pass.
uint32_t pass_extent(uint32_t size, uint32_t start, uint32_t step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

// Copies the pixel at index `from` of a packed row to index `to` of another.
void copy_pixel(const uint8_t* src, size_t from, uint8_t* dst, size_t to, size_t bits) {
    if (bits >= 8) {
        std::memcpy(dst + to * (bits / 8), src + from * (bits / 8), bits / 8);
        return;
    }
    // Below 8 bits the leftmost pixel sits in the highest bits. With 2 bits and from = 5, the
    // pixel is in byte 1, shifted right by (3 - 1) * 2 = 4. This needs bits to divide 8, which
    // valid_depth ensures.
    const size_t per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    unsigned value = (src[from / per_byte] >> ((per_byte - 1 - from % per_byte) * bits)) & mask;
    unsigned shift = static_cast<unsigned>((per_byte - 1 - to % per_byte) * bits);
    // Clears the target's bits before setting them, so neighbouring pixels in the same byte
    // survive.
    dst[to / per_byte] = static_cast<uint8_t>((dst[to / per_byte] & ~(mask << shift)) | (value << shift));
}

struct Header {
    uint32_t width, height;
    uint8_t bit_depth, color_type, interlace;
};

Result<Header> parse_header(const std::string& data) {
    if (data.size() != 13) return fail("Chunk IHDR missing or empty");
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    Header h{get_u32(p), get_u32(p + 4), p[8], p[9], p[12]};
    // Rejecting unknown colour types here also keeps Raster::channels from counting them as four
    // channels.
    if (!valid_depth(h.color_type, h.bit_depth))
        return fail(fmt::format("Invalid bit depth {} for color type {}", h.bit_depth, h.color_type));
    if (h.width == 0 || h.height == 0 || h.width > kMaxChunkLength || h.height > kMaxChunkLength || p[10] != 0 ||
        p[11] != 0 || h.interlace > 1)
        return unreadable();
    return h;
}

// The size of the inflated image data: filter bytes and rows of each pass.
uint64_t expected_data_length(const Raster& r, bool interlaced) {
    // An empty pass adds nothing, not even filter bytes. Otherwise each row is one filter byte
    // plus its bits rounded up: 10 pixels of 1 bit take 1 + 2 = 3 bytes.
    auto pass_bytes = [&](uint64_t w, uint64_t h) {
        return w == 0 || h == 0 ? 0 : h * (1 + (w * r.bits_per_pixel() + 7) / 8);
    };
    if (!interlaced) return pass_bytes(r.width, r.height);
    uint64_t total = 0;
    for (const Adam7Pass& p : kPasses)
        total += pass_bytes(pass_extent(r.width, p.x0, p.dx), pass_extent(r.height, p.y0, p.dy));
    return total;
}

Result<std::vector<uint8_t>> inflate(std::string_view zlib, uint64_t expected) {
    // The two header bytes are skipped below, and a shorter input would make size - 2 wrap around.
    if (zlib.size() < 2) return unreadable();
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!decompressor) return fail("Not enough memory to read the PNG file");
    std::vector<uint8_t> out;
    // One spare byte shows data that runs long; such data is then inflated
    // once more with room for it, and what follows the picture is ignored,
    // as common decoders do.
    for (uint64_t room : {expected + 1, expected * 2 + 4096}) {
        try {
            out.resize(static_cast<size_t>(room));
        } catch (const std::bad_alloc&) {
            return fail("Not enough memory to read the PNG file");
        }
        // The zlib header and the Adler-32 trailer are not checked, as the
        // chunk checksums are not: only the Deflate stream itself must be sound.
        size_t got = 0;
        // Passing &got lets libdeflate succeed with a partly filled buffer, the normal outcome
        // given the spare byte; with a null pointer there it would report short output instead.
        auto result = libdeflate_deflate_decompress_ex(decompressor.get(), zlib.data() + 2, zlib.size() - 2, out.data(),
                                                       out.size(), nullptr, &got);
        // In the first round this retries with the larger buffer; in the second it ends the loop
        // and reaches the failure below.
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE) continue;
        if (result != LIBDEFLATE_SUCCESS) return unreadable();
        if (got < expected)
            return fail(fmt::format("Data length {} does not match the expected length {}", got, expected));
        out.resize(static_cast<size_t>(expected));
        return out;
    }
    return fail(fmt::format("Data length exceeds the expected length {}", expected));
}

// Unfilters the rows of one pass (w x h pixels) from `in` into packed rows.
Result<size_t> unfilter_pass(const uint8_t* in, const Raster& r, uint32_t w, uint32_t h, std::vector<uint8_t>& out) {
    const size_t row = (size_t{w} * r.bits_per_pixel() + 7) / 8;
    out.assign(row * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t filter = in[y * (row + 1)];
        std::memcpy(out.data() + y * row, in + y * (row + 1) + 1, row);
        std::span<const uint8_t> previous;
        // The row above is taken from `out`, where it is already unfiltered, so rows must be
        // handled top to bottom. The first row of each pass has none, even when the picture has
        // rows above it.
        if (y > 0) previous = {out.data() + (y - 1) * row, row};
        if (!unfilter_row(filter, {out.data() + y * row, row}, previous, r.filter_bpp())) return unreadable();
    }
    return h * (row + 1);
}

Status decode_rows(std::string_view zlib, Raster& r, bool interlaced) {
    const uint64_t expected = expected_data_length(r, interlaced);
    // Comes before inflate allocates. The extra byte per pixel covers the filter bytes: a
    // non-empty row has at least one pixel, so width * height * this value is never below the
    // expected length.
    TRY_STATUS(check_image_size(r.width, r.height, (r.bits_per_pixel() + 7) / 8 + 1));
    std::vector<uint8_t> data = TRY(inflate(zlib, expected));
    if (!interlaced) {
        std::vector<uint8_t> rows;
        TRY(unfilter_pass(data.data(), r, r.width, r.height, rows));
        r.rows = std::move(rows);
        return {};
    }
    // Zeroed so that the unused bits at the end of a row, which copy_pixel never writes, are 0.
    r.rows.assign(r.row_bytes() * r.height, 0);
    const uint8_t* in = data.data();
    std::vector<uint8_t> pass_rows;
    for (const Adam7Pass& p : kPasses) {
        uint32_t w = pass_extent(r.width, p.x0, p.dx), h = pass_extent(r.height, p.y0, p.dy);
        // Must match expected_data_length, which counts no bytes for such a pass.
        if (w == 0 || h == 0) continue;
        in += TRY(unfilter_pass(in, r, w, h, pass_rows));
        const size_t pass_row = (size_t{w} * r.bits_per_pixel() + 7) / 8;
        // Spreads the pass over the full picture: in the second pass, x = 1 lands in column 4 + 1
        // * 8 = 12.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                copy_pixel(pass_rows.data() + y * pass_row, x,
                           r.rows.data() + (size_t{p.y0} + y * p.dy) * r.row_bytes(), p.x0 + size_t{x} * p.dx,
                           r.bits_per_pixel());
    }
    return {};
}

}  // namespace

size_t Raster::channels() const {
    switch (color_type) {
        case grey:
        case indexed: return 1;
        case grey_alpha: return 2;
        case rgb: return 3;
        default: return 4;
    }
}

// Depths below 8 are allowed just for the one-channel types, so a pixel is either a fraction of a
// byte or whole bytes.
bool valid_depth(uint8_t color_type, uint8_t bit_depth) {
    switch (color_type) {
        case grey: return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8 || bit_depth == 16;
        case indexed: return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8;
        case rgb:
        case grey_alpha:
        case rgba: return bit_depth == 8 || bit_depth == 16;
        default: return false;
    }
}

Result<PngFile> read_png(std::string_view file) {
    if (file.size() < kSignature.size() || file.substr(0, kSignature.size()) != kSignature)
        return fail("Invalid header detected; Not a PNG file");
    PngFile png;
    std::string header_data, zlib;
    bool seen_header = false, seen_palette = false, seen_data = false, seen_end = false;
    size_t at = kSignature.size();
    while (!seen_end) {
        if (file.size() - at < 8) {
            if (seen_data) break;  // a file that ends after its image data is still read
            return truncated();
        }
        const auto* p = reinterpret_cast<const uint8_t*>(file.data() + at);
        const uint32_t length = get_u32(p);
        std::string type(file.substr(at + 4, 4));
        if (length > kMaxChunkLength) return unreadable();
        // Data and checksum must both fit; the sum is 64-bit so it can't wrap. A chunk cut short
        // fails even after image data was seen.
        if (file.size() - at - 8 < uint64_t{length} + 4) return truncated();
        std::string_view data = file.substr(at + 8, length);
        // Length, type and checksum take 4 bytes each: a 13-byte IHDR at offset 8 puts the next
        // chunk at 33.
        at += 12 + size_t{length};
        if (!seen_header) {
            if (type != "IHDR") return fail("Chunk IHDR missing or empty");
            header_data = data;
            seen_header = true;
        } else if (type == "IHDR") {
            return unreadable();
        } else if (type == "PLTE") {
            // At most 256 entries of 3 bytes.
            if (data.empty() || data.size() % 3 != 0 || data.size() > 768) return fail("Chunk PLTE missing or empty");
            for (size_t i = 0; i < data.size(); i += 3)
                png.raster.palette.push_back({static_cast<uint8_t>(data[i]), static_cast<uint8_t>(data[i + 1]),
                                              static_cast<uint8_t>(data[i + 2])});
            seen_palette = true;
        } else if (type == "IDAT") {
            // The chunks are joined before inflating, since the compressed stream may be split
            // between them at any byte.
            zlib.append(data);
            seen_data = true;
        } else if (type == "IEND") {
            seen_end = true;
        } else if (type == "tRNS") {
            png.raster.trns = data;
        } else {
            // Without a PLTE, chunks ahead of the image data end up in before_palette.
            auto& list = seen_data ? png.after_data : seen_palette ? png.before_data : png.before_palette;
            list.push_back({type, std::string(data)});
        }
    }
    // Parsed after the walk, so a truncated file is reported as such even when its header is also
    // invalid.
    Header h = TRY(parse_header(header_data));
    png.raster.width = h.width;
    png.raster.height = h.height;
    png.raster.bit_depth = h.bit_depth;
    png.raster.color_type = h.color_type;
    png.interlaced = h.interlace == 1;
    if (h.color_type == indexed && png.raster.palette.empty()) return fail("Chunk PLTE missing or empty");
    if (h.color_type != indexed) {
        // A truecolour picture's suggested palette stays as it is.
        for (const auto& entry : png.raster.palette) png.suggested_palette.append(entry.begin(), entry.end());
        png.raster.palette.clear();
    }
    // Also catches IDAT chunks that are present but hold no bytes.
    if (zlib.empty()) return fail("Chunk IDAT missing or empty");
    TRY_STATUS(decode_rows(zlib, png.raster, png.interlaced));
    return png;
}

}  // namespace thelib::image::png
