/*
 * Decodes a Deflate64 stream, a chain of blocks like Deflate but with a 64 KiB window and longer
 * matches. Inflater::run reads each block header and hands over to stored, fixed or dynamic; the
 * last two set up a literal/length code and a distance code and let codes decode with them. Input
 * arrives through more and bits, which pull a new chunk when the current one is used up. Output
 * goes through put into a circular window that is both the history for copies and the buffer whose
 * new bytes flush pushes out.
 */
#include "thelib/deflate64.hpp"

#include <array>
#include <vector>

namespace thelib::zip {
namespace {

constexpr int kMaxBits = 15;
constexpr size_t kWindow = 65536;
constexpr int kLitLenCodes = 288;
constexpr int kDistCodes = 32;

// Indexed by symbol - 257. The last entry, symbol 285, has base 3 and 16 extra bits, so it covers
// lengths 3 to 65538.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// The last code reaches 49153 + 16383 (14 extra bits) = 65536, exactly kWindow.
constexpr uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct Huffman {
    std::array<uint16_t, kMaxBits + 1> count{};
    std::vector<uint16_t> symbol;
};

// Builds a code from code lengths. Answers 0 for a complete code, a positive
// number for an incomplete one, and -1 for an over-subscribed one.
int build(Huffman& h, const uint8_t* lengths, int n) {
    h.count.fill(0);
    h.symbol.assign(n, 0);
    for (int i = 0; i < n; ++i) ++h.count[lengths[i]];
    if (h.count[0] == n) return 0;  // no codes: complete, but nothing can be decoded
    int left = 1;
    // `left` counts the codes still free at this length. For lengths 1, 2, 2 it goes 1, 2 - 1 = 1,
    // 2 - 2 = 0: complete.
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return -1;
    }
    std::array<uint16_t, kMaxBits + 1> offs{};
    // offs[len] is where the symbols of that length start. Lengths {2, 1, 2} give offs[1] = 0 and
    // offs[2] = 1, and so the symbol order 1, 0, 2.
    for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = offs[len] + h.count[len];
    for (int i = 0; i < n; ++i)
        if (lengths[i] != 0) h.symbol[offs[lengths[i]]++] = static_cast<uint16_t>(i);
    return left;
}

class Inflater {
public:
    // Keeps references, so both functions must outlive the Inflater.
    Inflater(const PullBytes& pull, const PushBytes& push) : pull_(pull), push_(push), window_(kWindow) {}

    Status run() {
        int last = 0;
        do {
            last = static_cast<int>(TRY(bits(1)));
            const uint32_t type = TRY(bits(2));
            if (type == 0) TRY_STATUS(stored());
            else if (type == 1) TRY_STATUS(fixed());
            else if (type == 2) TRY_STATUS(dynamic());
            else return fail("corrupt Deflate64 data: invalid block type");
        } while (!last);
        // Pushes what has gathered since the window was last full.
        return flush();
    }

private:
    Status more() {
        // A loop over an initially empty chunk, so the first call pulls too. An empty chunk means
        // the input has ended.
        while (pos_ == chunk_.size()) {
            chunk_ = TRY(pull_());
            pos_ = 0;
            if (chunk_.empty()) return fail("corrupt Deflate64 data: unexpected end of stream");
        }
        return {};
    }

    Result<uint32_t> bits(int need) {
        while (bit_count_ < need) {
            TRY_STATUS(more());
            // Bytes fill the buffer from the low end, and only when bits are short, so fewer than
            // 8 bits are left over after a call. stored relies on that.
            bit_buf_ |= static_cast<uint64_t>(chunk_[pos_++]) << bit_count_;
            bit_count_ += 8;
        }
        // A `need` of 0 reads nothing and gives 0, as codes without extra bits require.
        const uint32_t value = static_cast<uint32_t>(bit_buf_ & ((uint64_t{1} << need) - 1));
        bit_buf_ >>= need;
        bit_count_ -= need;
        return value;
    }

    Result<int> decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        // `first` is the first code of the current length and `index` the place of its symbol.
        // With lengths {2, 1, 2}, the bits 1, 1 fail at length 1 (1 - 1 is not below 0); at length
        // 2, code 3 and first 2 give symbol[1 + 1] = 2.
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= static_cast<int>(TRY(bits(1)));
            const int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return fail("corrupt Deflate64 data: invalid code");
    }

    Status put(uint8_t byte) {
        window_[out_pos_++] = byte;
        ++total_;
        // Flushing at once keeps out_pos_ below kWindow between calls, so the next write is in
        // range and no byte is overwritten before it is pushed.
        if (out_pos_ == kWindow) return flush();
        return {};
    }

    Status flush() {
        if (out_pos_ > flushed_) TRY_STATUS(push_(window_.data() + flushed_, out_pos_ - flushed_));
        // Wraps only after the push; the old bytes stay in place as history.
        if (out_pos_ == kWindow) out_pos_ = 0;
        flushed_ = out_pos_;
        return {};
    }

    Status stored() {
        // At most the unread end of one byte is lost, because bits never loads a whole byte too
        // many.
        bit_buf_ = 0;  // the rest of the current byte
        bit_count_ = 0;
        uint8_t head[4];
        for (auto& b : head) {
            TRY_STATUS(more());
            b = chunk_[pos_++];
        }
        const uint16_t len = static_cast<uint16_t>(head[0] | head[1] << 8);
        const uint16_t nlen = static_cast<uint16_t>(head[2] | head[3] << 8);
        // The second field must be the bitwise complement of the first.
        if (len != static_cast<uint16_t>(~nlen)) return fail("corrupt Deflate64 data: invalid stored block length");
        for (uint32_t i = 0; i < len; ++i) {
            TRY_STATUS(more());
            // Goes through put so that later blocks can copy from stored bytes as well.
            TRY_STATUS(put(chunk_[pos_++]));
        }
        return {};
    }

    Status codes(const Huffman& lencode, const Huffman& distcode) {
        while (true) {
            int symbol = TRY(decode(lencode));
            if (symbol < 256) {
                TRY_STATUS(put(static_cast<uint8_t>(symbol)));
                continue;
            }
            if (symbol == 256) return {};
            symbol -= 257;
            if (symbol >= 29) return fail("corrupt Deflate64 data: invalid length code");
            const uint32_t length = kLengthBase[symbol] + TRY(bits(kLengthExtra[symbol]));
            const int dsym = TRY(decode(distcode));
            if (dsym >= kDistCodes) return fail("corrupt Deflate64 data: invalid distance code");
            const uint32_t dist = kDistBase[dsym] + TRY(bits(kDistExtra[dsym]));
            // Until 65536 bytes have been produced, part of the window holds only its initial
            // zeros, which must not be copied as output.
            if (dist > total_) return fail("corrupt Deflate64 data: distance too far back");
            // Copied byte by byte because source and target may overlap: distance 1 and length 5
            // repeat the last byte five times.
            for (uint32_t i = 0; i < length; ++i) {
                // Adding kWindow avoids going below zero, and the mask works because kWindow is a
                // power of two. Position 2 with distance 5 reads 65533. Distance 65536 reads the
                // very byte that put then overwrites.
                const size_t from = (out_pos_ + kWindow - dist) & (kWindow - 1);
                TRY_STATUS(put(window_[from]));
            }
        }
    }

    Status fixed() {
        // Built at the first fixed block and kept for the following ones.
        if (!fixed_ready_) {
            uint8_t lengths[kLitLenCodes + kDistCodes];
            int i = 0;
            for (; i < 144; ++i) lengths[i] = 8;
            for (; i < 256; ++i) lengths[i] = 9;
            for (; i < 280; ++i) lengths[i] = 7;
            for (; i < kLitLenCodes; ++i) lengths[i] = 8;
            // Symbols 286 and 287 get codes here only to complete the set; codes rejects them when
            // they turn up.
            build(fixed_len_, lengths, kLitLenCodes);
            for (i = 0; i < kDistCodes; ++i) lengths[i] = 5;
            build(fixed_dist_, lengths, kDistCodes);
            fixed_ready_ = true;
        }
        return codes(fixed_len_, fixed_dist_);
    }

    Status dynamic() {
        // The order in which the lengths of the 19 code-length symbols are sent; those left out at
        // the end stay 0.
        static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        const int nlen = static_cast<int>(TRY(bits(5))) + 257;
        const int ndist = static_cast<int>(TRY(bits(5))) + 1;
        const int ncode = static_cast<int>(TRY(bits(4))) + 4;
        // With at most 286 here and 32 distance codes, the lengths fit the array of 320.
        if (nlen > 286) return fail("corrupt Deflate64 data: too many length codes");
        uint8_t lengths[kLitLenCodes + kDistCodes] = {};
        for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<uint8_t>(TRY(bits(3)));
        Huffman lencode, distcode;
        if (build(lencode, lengths, 19) != 0) return fail("corrupt Deflate64 data: invalid code lengths code");

        int index = 0;
        // Both sets of lengths form one sequence, so a repeat may run from the literal/length part
        // into the distance part.
        while (index < nlen + ndist) {
            int symbol = TRY(decode(lencode));
            if (symbol < 16) {
                lengths[index++] = static_cast<uint8_t>(symbol);
                continue;
            }
            uint8_t len = 0;
            int repeat;
            if (symbol == 16) {
                if (index == 0) return fail("corrupt Deflate64 data: repeat with no first length");
                len = lengths[index - 1];
                repeat = 3 + static_cast<int>(TRY(bits(2)));
            } else if (symbol == 17) {
                repeat = 3 + static_cast<int>(TRY(bits(3)));
            } else {
                repeat = 11 + static_cast<int>(TRY(bits(7)));
            }
            // Checked before writing, as a repeat can be as long as 11 + 127 = 138.
            if (index + repeat > nlen + ndist) return fail("corrupt Deflate64 data: too many lengths");
            while (repeat--) lengths[index++] = len;
        }
        // Without symbol 256 the block could never end.
        if (lengths[256] == 0) return fail("corrupt Deflate64 data: no end-of-block code");
        int err = build(lencode, lengths, nlen);
        // An incomplete code passes only if all its lengths are 0 or 1, that is, a single one-bit
        // code.
        if (err < 0 || (err > 0 && nlen != lencode.count[0] + lencode.count[1]))
            return fail("corrupt Deflate64 data: invalid literal/length code");
        // A set with no distance codes at all passes, since build answers 0; such a block can hold
        // literals, but a match in it fails in decode.
        err = build(distcode, lengths + nlen, ndist);
        if (err < 0 || (err > 0 && ndist != distcode.count[0] + distcode.count[1]))
            return fail("corrupt Deflate64 data: invalid distance code");
        return codes(lencode, distcode);
    }

    const PullBytes& pull_;
    const PushBytes& push_;
    // Borrowed from pull_: its bytes must stay valid until the next pull.
    std::span<const uint8_t> chunk_;
    size_t pos_ = 0;
    uint64_t bit_buf_ = 0;
    int bit_count_ = 0;

    std::vector<uint8_t> window_;
    size_t out_pos_ = 0;  // next write position in the window
    size_t flushed_ = 0;  // window bytes before this were pushed
    uint64_t total_ = 0;  // bytes produced so far

    bool fixed_ready_ = false;
    Huffman fixed_len_, fixed_dist_;
};

}  // namespace

Status inflate64(const PullBytes& pull, const PushBytes& push) { return Inflater(pull, push).run(); }

}  // namespace thelib::zip
