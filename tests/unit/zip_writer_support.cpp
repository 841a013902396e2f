/*
 * Builds zip archives in memory for the tests. `make_zip` packs each entry, appends its local
 * header and data to the output, and gathers the central directory in a second string, which
 * follows once all offsets are known. The end records close the archive. Compression goes through
 * `compress_for_zip`, which hands most methods to their libraries and Deflate64 to the bit writer
 * below. Sizes, checksums and offsets are worked out from the content unless the entry overrides
 * them, and an override is written as given, without any check.
 */
#include "zip_writer.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdlib>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace bwtest {
namespace {

// Low byte first, as zip stores its numbers; bits above the lowest 16 are dropped. The wider
// writers build on this one, so `put32` of 0x04034b50 gives the bytes 50 4b 03 04.
void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put64(std::string& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v));
    put32(out, static_cast<uint32_t>(v >> 32));
}

std::string deflate_raw(const std::string& data) {
    z_stream zs{};
    // Negative window bits select raw deflate without the zlib header and checksum, which is the
    // form zip stores.
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // With at least `deflateBound` bytes of room, a single `Z_FINISH` call can complete the
    // stream, so no loop is needed.
    std::string out(deflateBound(&zs, data.size()) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string bzip2(const std::string& data) {
    // bzip2 can make data larger, so the buffer has spare room: 1000 bytes of input get 1710.
    // `len` passes in the capacity and comes back as the size used.
    unsigned len = static_cast<unsigned>(data.size() + data.size() / 100 + 700);
    std::string out(len, '\0');
    BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(data.data()), static_cast<unsigned>(data.size()), 9, 0,
                             0);
    out.resize(len);
    return out;
}

// Zip's form: version 2 bytes, properties size 2 bytes, properties, raw LZMA1.
std::string lzma_zip(const std::string& data, bool end_marker) {
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 6);
    // Plain LZMA1 from the raw encoder ends with a marker. The EXT variant leaves it out as long
    // as `ext_flags` is 0, and the reader then has to rely on the declared size.
    lzma_filter filters[2] = {{end_marker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &opt},
                              {LZMA_VLI_UNKNOWN, nullptr}};
    opt.ext_flags = 0;
    opt.ext_size_low = UINT32_MAX;
    opt.ext_size_high = UINT32_MAX;
    uint8_t props[5];
    // The property bytes are the same with or without the marker, so they are encoded through the
    // plain filter in both cases.
    lzma_filter plain[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_properties_encode(&plain[0], props);
    lzma_stream ls = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&ls, filters) != LZMA_OK) throw std::runtime_error("lzma encoder");
    std::string body(data.size() + data.size() / 2 + 1024, '\0');
    ls.next_in = reinterpret_cast<const uint8_t*>(data.data());
    ls.avail_in = data.size();
    ls.next_out = reinterpret_cast<uint8_t*>(body.data());
    ls.avail_out = body.size();
    // `LZMA_FINISH` is repeated while the encoder answers `LZMA_OK`; completion is reported as
    // `LZMA_STREAM_END`, which ends the loop.
    while (lzma_code(&ls, LZMA_FINISH) == LZMA_OK) {}
    body.resize(ls.total_out);
    lzma_end(&ls);
    std::string out;
    out += static_cast<char>(9);
    out += static_cast<char>(20);
    put16(out, 5);
    out.append(reinterpret_cast<const char*>(props), 5);
    return out + body;
}

std::string zstd(const std::string& data) {
    // `ZSTD_compressBound` covers the worst case, so one call is enough and the string is then cut
    // to the size returned.
    std::string out(ZSTD_compressBound(data.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
    return out;
}

// Deflate64 with the fixed codes: repeats found by a plain search over the
// 64 KiB window, lengths up to 65538 through code 285 and its 16 extra bits.
class Deflate64Writer {
public:
    // For "aaaaa" the first byte goes out as a literal, and the other four become one match of
    // length 4 at distance 1. The members are not reset, so each call needs a fresh writer.
    std::string encode(const std::string& data) {
        bits(1, 1);  // final block
        bits(1, 2);  // fixed codes
        size_t i = 0;
        while (i < data.size()) {
            size_t best_len = 0, best_dist = 0;
            // Distance 1 is tried at every position, which catches runs of one byte even where
            // fewer than three bytes are left to form a key.
            std::vector<size_t> candidates = {1};
            if (i + 3 <= data.size()) {
                const uint32_t key = static_cast<uint8_t>(data[i]) | static_cast<uint8_t>(data[i + 1]) << 8 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(data[i + 2])) << 16;
                // The lookup comes before the store; the other way round, the position would find
                // itself at distance 0.
                if (auto it = last_.find(key); it != last_.end()) candidates.push_back(i - it->second);
                // Only positions where a literal or match begins are recorded. Those inside a
                // match are passed over, which can cost compression but never correctness.
                last_[key] = i;
            }
            for (size_t dist : candidates) {
                // A match may reach back neither before the start of the data nor beyond the 64
                // KiB window. It may be longer than its distance, because the decoder copies bytes
                // it has just produced.
                if (dist == 0 || dist > std::min<size_t>(i, 65536)) continue;
                size_t len = 0;
                while (i + len < data.size() && len < 65538 && data[i + len] == data[i + len - dist]) ++len;
                if (len > best_len) best_len = len, best_dist = dist;
            }
            // Three is the shortest length the format can express.
            if (best_len >= 3) {
                length(best_len);
                distance(best_dist);
                i += best_len;
            } else {
                literal(static_cast<uint8_t>(data[i++]));
            }
        }
        // Symbol 256 ends the block. A last byte that is only partly filled is written with zeros
        // in its unused high bits.
        symbol(256);
        if (count_) out_ += static_cast<char>(acc_);
        return out_;
    }

private:
    // Plain numbers go out lowest bit first: 6 in three bits is sent as 0, 1, 1, whereas `code`
    // sends 1, 1, 0.
    void bits(uint32_t value, int n) {
        for (int b = 0; b < n; ++b) push((value >> b) & 1);
    }
    void code(uint32_t value, int n) {  // Huffman codes go most significant bit first
        for (int b = n - 1; b >= 0; --b) push((value >> b) & 1);
    }
    void push(uint32_t bit) {
        acc_ |= bit << count_;
        if (++count_ == 8) {
            out_ += static_cast<char>(acc_);
            acc_ = 0;
            count_ = 0;
        }
    }
    // The fixed code table, worked out by range: literal 65 becomes 0x71 in 8 bits, 144 becomes
    // 0x190 in 9, the end symbol 256 is seven zero bits, and 285 becomes 0xC5 in 8.
    void symbol(int s) {
        if (s < 144) code(0x30 + s, 8);
        else if (s < 256) code(0x190 + s - 144, 9);
        else if (s < 280) code(s - 256, 7);
        else code(0xC0 + s - 280, 8);
    }
    void literal(uint8_t c) { symbol(c); }
    void length(size_t len) {
        static const int base[28] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 13,  15,  17,  19,  23,
                                     27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
        static const int extra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
        // Code 285 counts from 3, so 300 is sent as 297, and the longest match of 65538 as 65535,
        // which just fills 16 bits.
        if (len > 258 || len == 258) {
            symbol(285);
            bits(static_cast<uint32_t>(len - 3), 16);
            return;
        }
        // Searching downwards finds the largest base that fits. Length 20 takes base 19, so symbol
        // 269 is followed by 1 in two extra bits.
        for (int c = 27; c >= 0; --c)
            if (static_cast<int>(len) >= base[c]) {
                symbol(257 + c);
                bits(static_cast<uint32_t>(len - base[c]), extra[c]);
                return;
            }
    }
    void distance(size_t dist) {
        static const uint32_t base[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                          49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                          2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
        static const int extra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                      7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
        // Distance 100 takes base 97, which is code 13, followed by 3 in five extra bits. The
        // largest, 65536, is code 31 with all 14 extra bits set. Distance codes have a fixed five
        // bits and do not go through `symbol`.
        for (int c = 31; c >= 0; --c)
            if (dist >= base[c]) {
                code(static_cast<uint32_t>(c), 5);
                bits(static_cast<uint32_t>(dist - base[c]), extra[c]);
                return;
            }
    }

    std::unordered_map<uint32_t, size_t> last_;  // last position of each 3-byte sequence
    std::string out_;
    uint32_t acc_ = 0;
    int count_ = 0;
};

}  // namespace

uint32_t crc32_of(const std::string& data) {
    return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::string compress_for_zip(uint16_t method, const std::string& data, bool lzma_end_marker) {
    switch (method) {
        case 0: return data;
        case 8: return deflate_raw(data);
        case 9: return Deflate64Writer().encode(data);
        case 12: return bzip2(data);
        case 14: return lzma_zip(data, lzma_end_marker);
        case 93: return zstd(data);
        default: break;
    }
    // `make_zip` gets here only when an entry brings no `compressed` bytes, so a test can still
    // use an unknown method by supplying them.
    throw std::runtime_error("no compressor for this method");
}

std::string make_zip(const std::vector<ZipEntrySpec>& entries, const ZipOptions& options) {
    std::string out = options.prefix;
    const size_t base = options.prefix.size();
    std::string dir;
    for (const auto& e : entries) {
        const std::string packed = e.compressed ? *e.compressed : compress_for_zip(e.method, e.data, e.lzma_end_marker);
        // The checksum and the size describe the uncompressed content, even when the packed bytes
        // are supplied by the test.
        const uint32_t crc = e.crc ? *e.crc : crc32_of(e.data);
        const uint64_t size = e.declared_size ? *e.declared_size : e.data.size();
        // Offsets count from the start of the archive proper, so a prefix does not shift them.
        const uint64_t offset = e.header_offset ? *e.header_offset : out.size() - base;
        // Bit 0x0008 announces a data descriptor and 0x0002 the LZMA end marker. Both are added to
        // the entry's own flags and cannot be cleared through them.
        const uint16_t flags = static_cast<uint16_t>(e.flags | (e.descriptor ? 0x0008 : 0) |
                                                     (e.method == 14 && e.lzma_end_marker ? 0x0002 : 0));
        std::string extra;
        if (e.zip64) {
            // Field id 1 and a length of 24 for three 8-byte values: uncompressed size, packed
            // size and offset.
            put16(extra, 0x0001);
            put16(extra, 24);
            put64(extra, size);
            put64(extra, packed.size());
            put64(extra, offset);
        }
        // Builds both headers, since they share most fields in the same order. The central one
        // adds the creator version, comment, disk, attributes and offset.
        auto header = [&](bool central) {
            std::string h;
            put32(h, central ? 0x02014b50 : 0x04034b50);
            if (central) put16(h, 0x031E);  // made by Unix, 3.0
            put16(h, e.zip64 ? 45 : 20);
            put16(h, flags);
            put16(h, e.method);
            put16(h, 0);     // time
            put16(h, 0x21);  // date
            // With a descriptor, the local header has zeros for checksum and sizes; the central
            // entry keeps the real values.
            const bool zeroed = e.descriptor && !central;
            put32(h, zeroed ? 0 : crc);
            // All ones in a 32-bit field send the reader to the ZIP64 extra field.
            put32(h, zeroed ? 0 : e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(packed.size()));
            put32(h, zeroed ? 0 : e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(size));
            put16(h, static_cast<uint32_t>(e.name.size()));
            // The local ZIP64 field carries only the two sizes.
            const std::string ex = central ? extra : (e.zip64 ? extra.substr(0, 20) : std::string());
            std::string local_extra = ex;
            if (!central && e.zip64) {
                // Twenty bytes were kept, of which four are the field's id and length. This
                // overwrites the low byte of the length, 24, with 16; the high byte is already
                // zero.
                local_extra[2] = 16;  // field length
            }
            put16(h, static_cast<uint32_t>(local_extra.size()));
            if (central) {
                put16(h, 0);  // comment
                put16(h, 0);  // disk
                put16(h, 0);  // internal attributes
                put32(h, e.external_attributes);
                put32(h, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(offset));
            }
            h += e.name;
            h += local_extra;
            return h;
        };
        // A given offset adds nothing but a directory entry, so two entries can point at the same
        // local header.
        if (!e.header_offset) {
            out += header(false);
            out += packed;
            if (e.descriptor) {
                put32(out, 0x08074b50);
                put32(out, crc);
                if (e.zip64) {
                    put64(out, packed.size());
                    put64(out, size);
                } else {
                    put32(out, static_cast<uint32_t>(packed.size()));
                    put32(out, static_cast<uint32_t>(size));
                }
            }
        }
        dir += header(true);
    }
    const uint64_t dir_offset = out.size() - base;
    out += dir;
    if (options.zip64_end) {
        const uint64_t end64 = out.size() - base;
        put32(out, 0x06064b50);
        // The record's size leaves out its first 12 bytes, the signature and this field itself: 2
        // + 2 + 4 + 4 + 4 × 8 = 44.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, dir.size());
        put64(out, dir_offset);
        put32(out, 0x07064b50);
        put32(out, 0);
        // The locator gives the place of the ZIP64 end record, which is why `end64` was taken
        // before that record was written.
        put64(out, end64);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // With ZIP64 the counts, size and offset here are all ones, and the real values stand in the
    // ZIP64 record.
    put16(out, options.zip64_end ? 0xFFFF : static_cast<uint32_t>(entries.size()));
    put16(out, options.zip64_end ? 0xFFFF : static_cast<uint32_t>(entries.size()));
    put32(out, options.zip64_end ? 0xFFFFFFFF : static_cast<uint32_t>(dir.size()));
    put32(out, options.zip64_end ? 0xFFFFFFFF : static_cast<uint32_t>(dir_offset));
    put16(out, 0);
    return out;
}

}  // namespace bwtest
