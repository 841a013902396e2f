/*
 * Encodes bytes as padded Base64 and decodes such text strictly. Decoding turns each leading quad
 * into three bytes in a plain loop and leaves the final characters, four at most, to decode_tail,
 * the one place where padding is accepted. Both directions rest on kAlphabet, from which the
 * decode table is built at compile time.
 */
#include "thelib/base64.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace thelib {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

// Valid entries are 0 to 63, so kInvalid cannot collide with one. The pad character stays invalid
// too, which is how the main loop rejects padding before the last quad.
constexpr std::array<uint8_t, 256> make_decode_table() {
    std::array<uint8_t, 256> table{};
    for (auto& v : table) v = kInvalid;
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
    return table;
}
constexpr auto kDecode = make_decode_table();

std::unexpected<Error> invalid_symbol(size_t offset, uint8_t byte) {
    return fail(fmt::format("Invalid symbol {}, offset {}.", byte, offset));
}

// The last one to four characters, where padding may stand. The rules (and
// which error wins) follow the common strict decoders, so that a caller sees
// the same text for the same mistake.
Status decode_tail(std::string_view text, size_t start, std::string& out) {
    uint8_t morsels[4] = {0, 0, 0, 0};
    size_t morsel_count = 0;
    size_t pad_count = 0;
    size_t first_pad = 0;
    uint8_t last_symbol = 0;
    for (size_t i = start; i < text.size(); ++i) {
        auto byte = static_cast<uint8_t>(text[i]);
        size_t in_tail = i - start;
        if (byte == kPad) {
            // One byte needs two symbols, so padding can start at the third place of the tail at
            // the earliest.
            if (in_tail < 2) return invalid_symbol(i, byte);
            if (pad_count == 0) first_pad = i;
            ++pad_count;
            continue;
        }
        // A symbol after padding is blamed on the first pad: "QQ=A" reports symbol 61 at offset 2.
        if (pad_count > 0) return invalid_symbol(first_pad, kPad);
        last_symbol = byte;
        uint8_t value = kDecode[byte];
        if (value == kInvalid) return invalid_symbol(i, byte);
        morsels[morsel_count++] = value;
    }
    // A single leftover symbol holds 6 bits, less than a byte: "AAAAA" gives length 5. Empty input
    // passes and decodes to nothing.
    if (!text.empty() && morsel_count < 2) return fail(fmt::format("Invalid input length: {}", start + morsel_count));
    // Padding is mandatory: "QQ==" passes, "QQ" does not.
    if ((pad_count + morsel_count) % 4 != 0) return fail("Invalid padding");
    size_t byte_count = morsel_count * 6 / 8;
    // The symbols are packed from the top bit down, so the first output byte is always bits 31 to
    // 24.
    uint32_t bits = (uint32_t{morsels[0]} << 26) | (uint32_t{morsels[1]} << 20) | (uint32_t{morsels[2]} << 14) |
                    (uint32_t{morsels[3]} << 8);
    // Bits below the decoded bytes must be zero, so that each byte sequence has one accepted
    // spelling. "QQ==" packs to 0x41000000 and gives "A"; "QR==" packs to 0x41100000 and fails
    // with symbol 82, offset 1.
    uint32_t unused = byte_count == 0 ? ~uint32_t{0} : ~uint32_t{0} >> (byte_count * 8);
    if (bits & unused)
        return fail(fmt::format("Invalid last symbol {}, offset {}.", last_symbol, start + morsel_count - 1));
    for (size_t k = 0; k < byte_count; ++k) out.push_back(static_cast<char>(bits >> (24 - 8 * k)));
    return {};
}

}  // namespace

// Text already in `out` is kept. `bytes` must not point into `out`, whose buffer may move when it
// grows.
void base64_encode_append(std::string_view bytes, std::string& out) {
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t n = bytes.size();
    size_t at = out.size();
    // Each started group of three bytes takes four characters, so 4 bytes need 8. The callback
    // must fill exactly that many, since the new space is not initialised.
    out.resize_and_overwrite(at + (n + 2) / 3 * 4, [&](char* buffer, size_t size) {
        char* dst = buffer + at;
        size_t i = 0;
        for (; i + 3 <= n; i += 3) {
            uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
            *dst++ = kAlphabet[v >> 18];
            *dst++ = kAlphabet[(v >> 12) & 63];
            *dst++ = kAlphabet[(v >> 6) & 63];
            *dst++ = kAlphabet[v & 63];
        }
        // The missing low bytes count as zero: "A" (0x41) becomes 0x410000, whose top two groups
        // are both 16, giving "QQ==".
        if (n - i == 1) {
            uint32_t v = uint32_t{in[i]} << 16;
            *dst++ = kAlphabet[v >> 18];
            *dst++ = kAlphabet[(v >> 12) & 63];
            *dst++ = kPad;
            *dst++ = kPad;
        } else if (n - i == 2) {
            uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8);
            *dst++ = kAlphabet[v >> 18];
            *dst++ = kAlphabet[(v >> 12) & 63];
            *dst++ = kAlphabet[(v >> 6) & 63];
            *dst++ = kPad;
        }
        return size;
    });
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    base64_encode_append(bytes, out);
    return out;
}

Result<std::string> base64_decode(std::string_view text) {
    size_t rem = text.size() % 4;
    // A lone character after whole quads is reported as itself when it is not
    // Base64 at all (a trailing line feed, say).
    if (rem == 1) {
        // This runs before the main loop, so it wins over an earlier bad symbol: "AAAA" plus a
        // line feed reports symbol 10, offset 4.
        auto last = static_cast<uint8_t>(text.back());
        if (last != kPad && kDecode[last] == kInvalid) return invalid_symbol(text.size() - 1, last);
    }
    // The last quad may hold padding, so it goes to the tail even when whole.
    size_t body = text.size() - rem;
    // With 8 characters the loop takes 4 and the tail 4; with 6 the tail gets the last 2.
    body = rem == 0 && body >= 4 ? body - 4 : body;
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    for (size_t i = 0; i < body; i += 4) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            auto byte = static_cast<uint8_t>(text[i + k]);
            uint8_t value = kDecode[byte];
            if (value == kInvalid) return invalid_symbol(i + k, byte);
            v = (v << 6) | value;
        }
        out.push_back(static_cast<char>(v >> 16));
        out.push_back(static_cast<char>(v >> 8));
        out.push_back(static_cast<char>(v));
    }
    TRY_STATUS(decode_tail(text, body, out));
    return out;
}

}  // namespace thelib
