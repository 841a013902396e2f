/*
 * Builds PNG chunks and applies or undoes the row filters. For encoding, choose_filter_min_sum
 * runs filter_row with each filter and keeps the output that signed_sum rates smallest;
 * unfilter_row is the inverse for decoding. Both directions share paeth_predictor and treat
 * neighbours outside the picture as zero, which they must do alike for rows to survive the round
 * trip.
 */
#include "thelib/image/png_format.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace thelib::image::png {
namespace {

// Picks whichever of left, above and corner is nearest to a + b - c. For 10, 20, 15 the distances
// are 5, 5 and 0, so 15 is chosen. Ties go to a, then b; PNG fixes that order, and another would
// garble decoded rows.
inline uint8_t paeth_predictor(int a, int b, int c) {
    int pa = std::abs(b - c);  // |p - a| with p = a + b - c
    int pb = std::abs(a - c);
    int pc = std::abs(a + b - c - c);
    int choice = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    return static_cast<uint8_t>(choice);
}

// The bytes 1, 255 and 128 add 1 + 1 + 128 = 130, so small differences in either direction count
// as cheap.
uint64_t signed_sum(const uint8_t* bytes, size_t size) {
    uint64_t sum = 0;
    // The magnitude of each byte read as signed: 128..255 stand for -128..-1.
    for (size_t i = 0; i < size; ++i) sum += bytes[i] < 128 ? bytes[i] : 256u - bytes[i];
    return sum;
}

}  // namespace

void append_chunk(std::string& out, std::string_view type, std::string_view data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers the type and data but not the
    // length.
    size_t start = out.size();
    out += type;
    out += data;
    uint32_t crc = libdeflate_crc32(0, out.data() + start, out.size() - start);
    put_u32(out, crc);
}

std::string ihdr_data(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t color_type, uint8_t interlace) {
    std::string data;
    put_u32(data, width);
    put_u32(data, height);
    data += static_cast<char>(bit_depth);
    data += static_cast<char>(color_type);
    // The compression and filter methods, for which PNG defines only 0.
    data += '\0';
    data += '\0';
    data += static_cast<char>(interlace);
    return data;
}

// `out` needs room for the whole row and must not overlap it, since later bytes still read the
// unfiltered x[i - bpp]. A non-empty `previous` must be at least as long as the row.
void filter_row(Filter filter, std::span<const uint8_t> row, std::span<const uint8_t> previous, size_t bpp,
                uint8_t* out) {
    const size_t n = row.size();
    const size_t lead = std::min(bpp, n);  // bytes without a left neighbour
    const uint8_t* x = row.data();
    // The row above a first row counts as zeros: a row of zeros stands in.
    static const std::vector<uint8_t> kZeros(1 << 16);
    std::vector<uint8_t> zeros_for_long_rows;
    const uint8_t* b = previous.data();
    if (previous.empty()) {
        // The shared zeros cover 65536 bytes, or 16384 RGBA pixels; a longer first row allocates
        // its own on each call.
        if (n <= kZeros.size()) {
            b = kZeros.data();
        } else {
            zeros_for_long_rows.assign(n, 0);
            b = zeros_for_long_rows.data();
        }
    }
    // Plain loops without branches inside, which the compiler vectorises.
    switch (filter) {
        case none: std::memcpy(out, x, n); return;
        case sub:
            std::memcpy(out, x, lead);
            for (size_t i = lead; i < n; ++i) out[i] = static_cast<uint8_t>(x[i] - x[i - bpp]);
            return;
        case up:
            for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(x[i] - b[i]);
            return;
        case average:
            for (size_t i = 0; i < lead; ++i) out[i] = static_cast<uint8_t>(x[i] - (b[i] >> 1));
            // The sum is formed as int, so it can reach 510 without losing its top bit before the
            // halving.
            for (size_t i = lead; i < n; ++i) out[i] = static_cast<uint8_t>(x[i] - ((x[i - bpp] + b[i]) >> 1));
            return;
        // With left and corner both zero the predictor always yields the byte above, so the first
        // pixel needs no call.
        case paeth:
            for (size_t i = 0; i < lead; ++i) out[i] = static_cast<uint8_t>(x[i] - b[i]);  // predictor: above
            for (size_t i = lead; i < n; ++i)
                out[i] = static_cast<uint8_t>(x[i] - paeth_predictor(x[i - bpp], b[i], b[i - bpp]));
            return;
    }
}

// Works in place from left to right, so x[i - bpp] is already restored when it is read. `previous`
// must be the restored row above, or empty for a first row. An unknown filter returns false and
// leaves the row untouched.
bool unfilter_row(uint8_t filter, std::span<uint8_t> row, std::span<const uint8_t> previous, size_t bpp) {
    const size_t n = row.size();
    uint8_t* x = row.data();
    const bool has_up = !previous.empty();
    const uint8_t* b = previous.data();
    switch (filter) {
        case none: return true;
        case sub:
            for (size_t i = bpp; i < n; ++i) x[i] = static_cast<uint8_t>(x[i] + x[i - bpp]);
            return true;
        case up:
            if (has_up)
                for (size_t i = 0; i < n; ++i) x[i] = static_cast<uint8_t>(x[i] + b[i]);
            return true;
        case average:
            for (size_t i = 0; i < n; ++i) {
                unsigned left = i >= bpp ? x[i - bpp] : 0;
                unsigned above = has_up ? b[i] : 0;
                // Left 200 and above 101 give 301 >> 1 = 150; a stored 250 then becomes 400, which
                // wraps to 144 as the filter intends.
                x[i] = static_cast<uint8_t>(x[i] + ((left + above) >> 1));
            }
            return true;
        case paeth:
            for (size_t i = 0; i < n; ++i) {
                int left = i >= bpp ? x[i - bpp] : 0;
                // On a first row above and corner are zero, so the predictor returns left and the
                // result equals sub.
                int above = has_up ? b[i] : 0;
                int corner = has_up && i >= bpp ? b[i - bpp] : 0;
                x[i] = static_cast<uint8_t>(x[i] + paeth_predictor(left, above, corner));
            }
            return true;
        default: return false;
    }
}

// `scratch` and `best` must be separate buffers of at least row.size() bytes; `best` ends up
// holding the row filtered with the returned filter.
Filter choose_filter_min_sum(std::span<const uint8_t> row, std::span<const uint8_t> previous, size_t bpp,
                             uint8_t* scratch, uint8_t* best) {
    Filter chosen = none;
    uint64_t best_sum = UINT64_MAX;
    for (Filter filter : {none, sub, up, average, paeth}) {
        filter_row(filter, row, previous, bpp, scratch);
        uint64_t sum = signed_sum(scratch, row.size());
        // Strictly less, so a tie keeps the earlier filter. A first row 5 5 5 5 with bpp 1 scores
        // 20 for none, 5 for sub, 20 for up, 14 for average and 5 for paeth: sub stays.
        if (sum < best_sum) {
            best_sum = sum;
            chosen = filter;
            std::memcpy(best, scratch, row.size());
        }
    }
    return chosen;
}

}  // namespace thelib::image::png
