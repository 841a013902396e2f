#include "thelib/image/resize.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "thelib/image/convert.hpp"
#include "thelib/image/pixel_buffer.hpp"
#include "thelib/parallel.hpp"

namespace thelib::image {
namespace {

// Weights are 14-bit fixed point. The horizontal pass of a two-pass resize
// keeps 6 fractional bits in 16-bit intermediates, so rounding happens once,
// at the end, and Lanczos overshoot survives between the passes.
constexpr int kWeightBits = 14;
constexpr int kMiddleBits = 6;

double triangle(double x) {
    x = std::abs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

double sinc(double x) {
    if (x == 0.0) return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos3(double x) { return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }

// The weights of one axis: destination pixel i reads `taps[i]` source pixels
// from `first[i]` on, with weights[i * stride + k].
struct Coefficients {
    std::vector<uint32_t> first;
    std::vector<uint32_t> taps;
    size_t stride = 0;
    std::vector<int16_t> weights;
};

Coefficients make_coefficients(uint32_t source, uint32_t target, ResizeFilter filter) {
    const double radius = filter == ResizeFilter::triangle ? 1.0 : 3.0;
    auto kernel = filter == ResizeFilter::triangle ? triangle : lanczos3;
    const double scale = double(source) / double(target);
    const double widen = std::max(scale, 1.0);
    const double support = radius * widen;

    Coefficients c;
    c.stride = size_t(std::ceil(support)) * 2 + 1;
    c.first.resize(target);
    c.taps.resize(target);
    c.weights.assign(size_t(target) * c.stride, 0);
    std::vector<double> w(c.stride + 1);
    for (uint32_t i = 0; i < target; ++i) {
        const double center = (i + 0.5) * scale;
        int64_t low = std::max<int64_t>(std::lround(center - support), 0);
        int64_t high = std::min<int64_t>(std::lround(center + support), source);
        size_t n = std::min<size_t>(size_t(high - low), c.stride);
        double total = 0;
        for (size_t k = 0; k < n; ++k) total += w[k] = kernel((double(low + int64_t(k)) - center + 0.5) / widen);
        // Fixed point, with the rounding remainder put on the largest weight so
        // that the weights sum to exactly one.
        int16_t* q = &c.weights[size_t(i) * c.stride];
        int sum = 0;
        size_t largest = 0;
        for (size_t k = 0; k < n; ++k) {
            double normal = total != 0 ? w[k] / total : (k == 0 ? 1.0 : 0.0);
            q[k] = int16_t(std::lround(normal * (1 << kWeightBits)));
            sum += q[k];
            if (std::abs(q[k]) > std::abs(q[largest])) largest = k;
        }
        q[largest] = int16_t(q[largest] + ((1 << kWeightBits) - sum));
        // Zero weights at either end cost reads and nothing else.
        size_t skip = 0;
        while (skip + 1 < n && q[skip] == 0) ++skip;
        while (n > skip + 1 && q[n - 1] == 0) --n;
        if (skip > 0) std::copy(q + skip, q + n, q);
        std::fill(q + (n - skip), q + c.stride, int16_t(0));
        c.first[i] = uint32_t(low + int64_t(skip));
        c.taps[i] = uint32_t(n - skip);
    }
    return c;
}

template <class T>
T clamp_to(int32_t v);
template <>
uint8_t clamp_to<uint8_t>(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}
template <>
int16_t clamp_to<int16_t>(int32_t v) {
    return int16_t(std::clamp(v, -32768, 32767));
}

// Samples are 8-bit, or 16-bit fixed point between the two passes; sums are
// 32-bit and shifted back by `Shift` bits, rounding half up.

// One row of the horizontal pass over pixels of `C` channels.
template <class In, class Out, int Shift, int C>
void horizontal_row_plain(const In* in, Out* out, const Coefficients& cx) {
    constexpr int32_t half = 1 << (Shift - 1);
    const size_t width = cx.first.size();
    for (size_t x = 0; x < width; ++x) {
        const In* p = in + size_t(cx.first[x]) * C;
        const int16_t* w = &cx.weights[x * cx.stride];
        const uint32_t n = cx.taps[x];
        int32_t sum[C];
        for (int c = 0; c < C; ++c) sum[c] = half;
        for (uint32_t k = 0; k < n; ++k, p += C)
            for (int c = 0; c < C; ++c) sum[c] += int32_t(p[c]) * w[k];
        for (int c = 0; c < C; ++c) out[x * C + c] = clamp_to<Out>(sum[c] >> Shift);
    }
}

// Values [first, values) of one row of the vertical pass: the weighted sum of
// `taps` input rows.
template <class In, class Out, int Shift>
void vertical_row_plain(const In* in, size_t in_stride, Out* out, size_t first, size_t values, const int16_t* w,
                        uint32_t taps) {
    constexpr int32_t half = 1 << (Shift - 1);
    for (size_t i = first; i < values; ++i) {
        int32_t sum = half;
        for (uint32_t k = 0; k < taps; ++k) sum += int32_t(in[k * in_stride + i]) * w[k];
        out[i] = clamp_to<Out>(sum >> Shift);
    }
}

#if defined(__SSE2__)
// Two taps at a time: the samples of both interleaved as 16-bit pairs, times
// the weight pair, summed pairwise into 32 bits by one multiply-add.
inline __m128i weight_pair(const int16_t* w) {
    int32_t pair;
    std::memcpy(&pair, w, 4);
    return _mm_set1_epi32(pair);
}
inline __m128i weight_single(int16_t w) { return _mm_set1_epi32(int32_t(uint16_t(w))); }

// `count` (4 or 8) samples widened to 16 bits.
template <class In, int Count>
inline __m128i load16(const In* p) {
    if constexpr (std::is_same_v<In, uint8_t>) {
        __m128i bytes;
        if constexpr (Count == 8) {
            bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        } else {
            int32_t four;
            std::memcpy(&four, p, 4);
            bytes = _mm_cvtsi32_si128(four);
        }
        return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
    } else if constexpr (Count == 8) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
}

// Four or eight 32-bit sums, shifted and stored as 8-bit or 16-bit samples.
template <class Out, int Shift>
inline void store_sums(Out* out, __m128i low, __m128i high, bool eight) {
    __m128i packed = _mm_packs_epi32(_mm_srai_epi32(low, Shift), _mm_srai_epi32(high, Shift));
    if constexpr (std::is_same_v<Out, uint8_t>) {
        packed = _mm_packus_epi16(packed, packed);
        if (eight) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
        } else {
            int32_t four = _mm_cvtsi128_si32(packed);
            std::memcpy(out, &four, 4);
        }
    } else if (eight) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    }
}

template <class In, class Out, int Shift>
void horizontal_row_rgba(const In* in, Out* out, const Coefficients& cx) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << (Shift - 1));
    const size_t width = cx.first.size();
    for (size_t x = 0; x < width; ++x) {
        const In* p = in + size_t(cx.first[x]) * 4;
        const int16_t* w = &cx.weights[x * cx.stride];
        const uint32_t n = cx.taps[x];
        __m128i sum = half;
        uint32_t k = 0;
        for (; k + 2 <= n; k += 2, p += 8) {
            __m128i two = load16<In, 8>(p);                         // r0 g0 b0 a0 r1 g1 b1 a1
            two = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));  // r0 r1 g0 g1 b0 b1 a0 a1
            sum = _mm_add_epi32(sum, _mm_madd_epi16(two, weight_pair(w + k)));
        }
        if (k < n) {
            __m128i one = _mm_unpacklo_epi16(load16<In, 4>(p), zero);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(one, weight_single(w[k])));
        }
        store_sums<Out, Shift>(out + x * 4, sum, sum, false);
    }
}

// Eight values of the output row at a time, all taps summed in registers.
template <class In, class Out, int Shift>
void vertical_row(const In* in, size_t in_stride, Out* out, size_t values, const int16_t* w, uint32_t taps) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << (Shift - 1));
    size_t i = 0;
    for (; i + 8 <= values; i += 8) {
        __m128i low = half, high = half;
        uint32_t k = 0;
        for (; k + 2 <= taps; k += 2) {
            __m128i a = load16<In, 8>(in + k * in_stride + i);
            __m128i b = load16<In, 8>(in + (k + 1) * in_stride + i);
            __m128i pair = weight_pair(w + k);
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pair));
        }
        if (k < taps) {
            __m128i a = load16<In, 8>(in + k * in_stride + i);
            __m128i single = weight_single(w[k]);
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, zero), single));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, zero), single));
        }
        store_sums<Out, Shift>(out + i, low, high, true);
    }
    vertical_row_plain<In, Out, Shift>(in, in_stride, out, i, values, w, taps);
}
#else
template <class In, class Out, int Shift>
void vertical_row(const In* in, size_t in_stride, Out* out, size_t values, const int16_t* w, uint32_t taps) {
    vertical_row_plain<In, Out, Shift>(in, in_stride, out, 0, values, w, taps);
}
#endif

template <class In, class Out, int Shift, int C>
void horizontal_row(const In* in, Out* out, const Coefficients& cx) {
#if defined(__SSE2__)
    if constexpr (C == 4) return horizontal_row_rgba<In, Out, Shift>(in, out, cx);
#endif
    horizontal_row_plain<In, Out, Shift, C>(in, out, cx);
}

// Rows of `values` per chunk so that a chunk is worth handing to a thread.
size_t row_grain(size_t values_per_row) {
    return std::max<size_t>(1, (size_t(1) << 16) / std::max<size_t>(values_per_row, 1));
}

// Rows [0, rows) of `in` filtered across into `out`.
template <class In, class Out, int Shift, int C>
void horizontal_pass(const In* in, size_t in_width, size_t rows, Out* out, const Coefficients& cx) {
    const size_t out_width = cx.first.size();
    parallel_for(rows, row_grain(out_width * C), [&](size_t begin, size_t end) {
        for (size_t y = begin; y < end; ++y)
            horizontal_row<In, Out, Shift, C>(in + y * in_width * C, out + y * out_width * C, cx);
    });
}

// Output rows [y_begin, y_end) filtered down from `in`, whose first row is
// source row `first_row`.
template <class In, class Out, int Shift>
void vertical_rows(const In* in, size_t first_row, Out* out, size_t values, const Coefficients& cy, size_t y_begin,
                   size_t y_end) {
    parallel_for(y_end - y_begin, row_grain(values), [&](size_t begin, size_t end) {
        for (size_t y = y_begin + begin; y < y_begin + end; ++y)
            vertical_row<In, Out, Shift>(in + (cy.first[y] - first_row) * values, values, out + y * values, values,
                                         &cy.weights[y * cy.stride], cy.taps[y]);
    });
}

// Every output row filtered down from `in`, whose first row is source row `first_row`.
template <class In, class Out, int Shift>
void vertical_pass(const In* in, size_t first_row, Out* out, size_t values, const Coefficients& cy) {
    vertical_rows<In, Out, Shift>(in, first_row, out, values, cy, 0, cy.first.size());
}

double average_taps(const Coefficients& c) {
    double total = 0;
    for (uint32_t taps : c.taps) total += taps;
    return c.taps.empty() ? 0 : total / double(c.taps.size());
}

// The cheaper order of the two passes and, when the pass across goes first,
// the source rows that the vertical pass reads (only those are filtered across).
struct PassOrder {
    bool down_first = false;
    size_t first_row = 0;
    size_t end_row = 0;
};

PassOrder pass_order(uint32_t in_width, uint32_t in_height, uint32_t width, uint32_t height, const Coefficients& cx,
                     const Coefficients& cy) {
    const double across_first =
        double(in_height) * width * average_taps(cx) + double(height) * width * average_taps(cy);
    const double down_first = double(height) * in_width * average_taps(cy) + double(height) * width * average_taps(cx);
    PassOrder order;
    if (down_first < across_first) {
        order.down_first = true;
        return order;
    }
    order.first_row = cy.first[0];
    for (uint32_t y = 0; y < height; ++y) {
        order.first_row = std::min<size_t>(order.first_row, cy.first[y]);
        order.end_row = std::max<size_t>(order.end_row, size_t(cy.first[y]) + cy.taps[y]);
    }
    return order;
}

// Pixels of `C` channels from in_width x in_height to width x height. With both
// sizes changing, the pass that leaves less work (and a smaller intermediate)
// for the other goes first; the intermediate keeps fractional bits.
template <int C>
void resize_passes(const uint8_t* in, uint32_t in_width, uint32_t in_height, uint8_t* out, uint32_t width,
                   uint32_t height, ResizeFilter filter) {
    constexpr int kLast = kWeightBits + kMiddleBits;
    constexpr int kFirst = kWeightBits - kMiddleBits;
    const bool across = in_width != width;
    const bool down = in_height != height;
    if (across && !down)
        return horizontal_pass<uint8_t, uint8_t, kWeightBits, C>(in, in_width, height, out,
                                                                 make_coefficients(in_width, width, filter));
    Coefficients cy = make_coefficients(in_height, height, filter);
    if (!across) return vertical_pass<uint8_t, uint8_t, kWeightBits>(in, 0, out, size_t(width) * C, cy);
    Coefficients cx = make_coefficients(in_width, width, filter);

    const PassOrder order = pass_order(in_width, in_height, width, height, cx, cy);
    if (order.down_first) {
        std::vector<int16_t> middle(size_t(height) * in_width * C);
        vertical_pass<uint8_t, int16_t, kFirst>(in, 0, middle.data(), size_t(in_width) * C, cy);
        return horizontal_pass<int16_t, uint8_t, kLast, C>(middle.data(), in_width, height, out, cx);
    }
    const size_t first_row = order.first_row;
    const size_t end_row = order.end_row;
    const size_t values = size_t(width) * C;
    std::vector<int16_t> middle((end_row - first_row) * values);
    horizontal_pass<uint8_t, int16_t, kFirst, C>(in + first_row * size_t(in_width) * C, in_width, end_row - first_row,
                                                 middle.data(), cx);
    vertical_pass<int16_t, uint8_t, kLast>(middle.data(), first_row, out, values, cy);
}

// Source rows are asked for in bands of about this many bytes.
constexpr size_t kBandBytes = size_t(16) << 20;

// The source rows of a banded resize, `C` 8-bit channels a pixel, held a band
// at a time: rows already held that the next band needs are moved to its
// front instead of being asked for again.
template <int C>
class RowWindow {
public:
    RowWindow(const RowFill& fill, uint32_t width) : fill_(fill), row_bytes_(size_t(width) * C) {}

    // Rows [first, end) of the source; valid until the next call.
    const uint8_t* rows(size_t first, size_t end) {
        const size_t keep_from = std::max(first, first_);
        const size_t kept = end_ > keep_from && first >= first_ ? std::min(end_, end) - keep_from : 0;
        if (rows_.size() < (end - first) * row_bytes_) rows_.resize((end - first) * row_bytes_);
        if (kept > 0) std::memmove(rows_.data(), rows_.data() + (keep_from - first_) * row_bytes_, kept * row_bytes_);
        if (first + kept < end) fill_(first + kept, end, rows_.data() + kept * row_bytes_);
        first_ = first;
        end_ = end;
        return rows_.data();
    }

private:
    const RowFill& fill_;
    size_t row_bytes_;
    std::vector<uint8_t> rows_;
    size_t first_ = 0;
    size_t end_ = 0;
};

size_t band_rows(size_t row_bytes) { return std::max<size_t>(1, kBandBytes / std::max<size_t>(row_bytes, 1)); }

// The vertical pass of output rows in groups whose source rows fit a band
// (or one output row's taps, when more), each group's rows asked of `window`.
template <class Out, int Shift, int C>
void vertical_banded(RowWindow<C>& window, size_t in_width, Out* out, const Coefficients& cy) {
    const size_t values = in_width * C;
    const size_t budget = band_rows(values);
    const size_t rows = cy.first.size();
    for (size_t y = 0; y < rows;) {
        size_t first = cy.first[y], end = size_t(cy.first[y]) + cy.taps[y];
        size_t next = y + 1;
        for (; next < rows; ++next) {
            const size_t f = std::min<size_t>(first, cy.first[next]);
            const size_t e = std::max<size_t>(end, size_t(cy.first[next]) + cy.taps[next]);
            if (e - f > budget) break;
            first = f;
            end = e;
        }
        vertical_rows<uint8_t, Out, Shift>(window.rows(first, end), first, out, values, cy, y, next);
        y = next;
    }
}

// The horizontal pass of source rows [first_row, end_row), a band at a time.
template <class Out, int Shift, int C>
void horizontal_banded(RowWindow<C>& window, size_t in_width, size_t first_row, size_t end_row, Out* out,
                       const Coefficients& cx) {
    const size_t band = band_rows(in_width * C);
    const size_t out_values = cx.first.size() * C;
    for (size_t row = first_row; row < end_row; row += band) {
        const size_t end = std::min(end_row, row + band);
        horizontal_pass<uint8_t, Out, Shift, C>(window.rows(row, end), in_width, end - row,
                                                out + (row - first_row) * out_values, cx);
    }
}

// resize_passes over rows given by `fill`, in the same order, with the same sums.
template <int C>
void resize_passes_banded(const RowFill& fill, uint32_t in_width, uint32_t in_height, uint8_t* out, uint32_t width,
                          uint32_t height, ResizeFilter filter) {
    constexpr int kLast = kWeightBits + kMiddleBits;
    constexpr int kFirst = kWeightBits - kMiddleBits;
    const bool across = in_width != width;
    const bool down = in_height != height;
    RowWindow<C> window(fill, in_width);
    if (!across && !down) {
        for (size_t row = 0; row < height; row += band_rows(size_t(width) * C))
            fill(row, std::min<size_t>(height, row + band_rows(size_t(width) * C)), out + row * size_t(width) * C);
        return;
    }
    if (across && !down)
        return horizontal_banded<uint8_t, kWeightBits, C>(window, in_width, 0, in_height, out,
                                                          make_coefficients(in_width, width, filter));
    Coefficients cy = make_coefficients(in_height, height, filter);
    if (!across) return vertical_banded<uint8_t, kWeightBits, C>(window, in_width, out, cy);
    Coefficients cx = make_coefficients(in_width, width, filter);

    const PassOrder order = pass_order(in_width, in_height, width, height, cx, cy);
    if (order.down_first) {
        std::vector<int16_t> middle(size_t(height) * in_width * C);
        vertical_banded<int16_t, kFirst, C>(window, in_width, middle.data(), cy);
        return horizontal_pass<int16_t, uint8_t, kLast, C>(middle.data(), in_width, height, out, cx);
    }
    const size_t first_row = order.first_row;
    const size_t end_row = order.end_row;
    const size_t values = size_t(width) * C;
    std::vector<int16_t> middle((end_row - first_row) * values);
    horizontal_banded<int16_t, kFirst, C>(window, in_width, first_row, end_row, middle.data(), cx);
    vertical_pass<int16_t, uint8_t, kLast>(middle.data(), first_row, out, values, cy);
}

// divided[a][c] = min(255, round(c * 255 / a)), and 0 for a = 0.
const std::array<std::array<uint8_t, 256>, 256>& division_table() {
    static const auto table = [] {
        std::array<std::array<uint8_t, 256>, 256> t{};
        for (unsigned a = 1; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c) t[a][c] = uint8_t(std::min(255u, (c * 255 + a / 2) / a));
        return t;
    }();
    return table;
}

constexpr size_t kPixelGrain = 1 << 16;

// c * a / 255 rounded to the nearest integer, exactly: t = c * a + 128, then
// (t + t / 256) / 256. Done for red and blue at once in two 16-bit lanes of a
// 32-bit word (a product fits 16 bits, so no lane carries into the next).
inline uint32_t premultiply_pixel(uint32_t p) {
    const uint32_t a = p >> 24;
    uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t g = ((p >> 8) & 0xFFu) * a + 0x80u;
    g = ((g + (g >> 8)) >> 8) & 0xFFu;
    return rb | (g << 8) | (a << 24);
}

// `out` may be `in`. Opaque pixels are left as they are.
void premultiply_into(const uint8_t* in, uint8_t* out, size_t pixel_count) {
    static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");
    parallel_for(pixel_count, kPixelGrain, [in, out](size_t begin, size_t end) {
        for (size_t i = begin * 4; i < end * 4; i += 4) {
            uint32_t p;
            std::memcpy(&p, in + i, 4);
            if ((p >> 24) != 255) p = premultiply_pixel(p);
            std::memcpy(out + i, &p, 4);
        }
    });
}

}  // namespace

void premultiply_alpha(uint8_t* rgba, size_t pixel_count) { premultiply_into(rgba, rgba, pixel_count); }

void divide_alpha(uint8_t* rgba, size_t pixel_count) {
    const auto& table = division_table();
    parallel_for(pixel_count, kPixelGrain, [rgba, &table](size_t begin, size_t end) {
        for (uint8_t* p = rgba + begin * 4; p != rgba + end * 4; p += 4) {
            const uint8_t a = p[3];
            if (a == 255) continue;
            const auto& row = table[a];
            p[0] = row[p[0]];
            p[1] = row[p[1]];
            p[2] = row[p[2]];
        }
    });
}

Rgba8Image resize_rgba8(const Rgba8Image& source, uint32_t width, uint32_t height, ResizeFilter filter,
                        ResizeAlpha alpha) {
    Rgba8Image out{width, height, {}};
    const size_t pixels = size_t(width) * height;
    const size_t source_pixels = size_t(source.width) * source.height;
    if (source_pixels == 0 || source.pixels.size() < source_pixels * 4) {
        size_pixel_buffer(out.pixels, pixels * 4);
        return out;
    }
    if (width == source.width && height == source.height) {
        out.pixels = copy_pixel_buffer(source.pixels.data(), pixels * 4);
        return out;
    }
    size_pixel_buffer(out.pixels, pixels * 4);
    if (pixels == 0) return out;

    // For an opaque picture both alpha steps change nothing.
    const bool alpha_steps = alpha == ResizeAlpha::premultiply && !all_opaque(source.pixels.data(), source_pixels);
    const uint8_t* input = source.pixels.data();
    std::vector<uint8_t> work;
    if (alpha_steps) {
        size_pixel_buffer(work, source_pixels * 4);
        premultiply_into(source.pixels.data(), work.data(), source_pixels);
        input = work.data();
    }
    resize_passes<4>(input, source.width, source.height, out.pixels.data(), width, height, filter);
    if (alpha_steps) divide_alpha(out.pixels.data(), pixels);
    return out;
}

Rgba8Image resize_rgba8_rows(const RowFill& fill, uint32_t in_width, uint32_t in_height, uint32_t width,
                             uint32_t height, ResizeFilter filter) {
    Rgba8Image out{width, height, {}};
    const size_t pixels = size_t(width) * height;
    size_pixel_buffer(out.pixels, pixels * 4);
    if (pixels == 0 || size_t(in_width) * in_height == 0) return out;
    resize_passes_banded<4>(fill, in_width, in_height, out.pixels.data(), width, height, filter);
    return out;
}

Rgba8Image resize_decoded(const DecodedImage& source, uint32_t width, uint32_t height, ResizeFilter filter,
                          ResizeAlpha alpha) {
    const bool same = width == source.width && height == source.height;
    const bool alpha_steps = !same && alpha == ResizeAlpha::premultiply && !is_opaque(source);
    const RowFill fill = [&](size_t first, size_t end, uint8_t* band) {
        convert_rows(source, first, end, band);
        if (alpha_steps) premultiply_into(band, band, (end - first) * source.width);
    };
    Rgba8Image out = resize_rgba8_rows(fill, source.width, source.height, width, height, filter);
    if (alpha_steps) divide_alpha(out.pixels.data(), size_t(width) * height);
    return out;
}

std::vector<uint8_t> resize_plane8(const uint8_t* plane, uint32_t width, uint32_t height, uint32_t new_width,
                                   uint32_t new_height, ResizeFilter filter) {
    std::vector<uint8_t> out;
    const size_t pixels = size_t(new_width) * new_height;
    if (width == new_width && height == new_height) {
        out = copy_pixel_buffer(plane, pixels);
        return out;
    }
    size_pixel_buffer(out, pixels);
    if (pixels == 0 || size_t(width) * height == 0) return out;
    resize_passes<1>(plane, width, height, out.data(), new_width, new_height, filter);
    return out;
}

}  // namespace thelib::image
