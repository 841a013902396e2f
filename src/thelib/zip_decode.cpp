/*
 * Decompresses one zip entry as a stream. EntryDecoder::decode picks a decoder by the entry's
 * method; the decoder pulls compressed chunks from Input and pushes what it produces through
 * Output, which enforces the declared size and updates the checksum before passing bytes to the
 * sink. Both chunk buffers belong to the EntryDecoder and are reused for each entry. The final
 * size and CRC-32 are compared only after the decoder succeeds, so the sink may already have
 * received data when an entry fails.
 */
#include "thelib/zip_decode.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>

#include <fmt/format.h>

#include "thelib/deflate64.hpp"

namespace thelib::zip {
namespace {

constexpr size_t kInChunk = 256 * 1024;
constexpr size_t kOutChunk = 256 * 1024;

// The compressed bytes of one entry, read chunk by chunk.
class Input {
public:
    Input(const Source& source, const EntryData& data, std::vector<uint8_t>& buffer)
        : source_(source), next_(data.offset), left_(data.size), buffer_(buffer) {}

    // The next chunk; empty once every byte was handed out.
    Result<std::span<const uint8_t>> next() {
        // An empty span means the end of the data, not an error. A returned span points into the
        // shared buffer and is overwritten by the next call, so a decoder must use up a chunk
        // before asking for another.
        if (left_ == 0) return std::span<const uint8_t>();
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, buffer_.size()));
        TRY_STATUS(source_.read_at(next_, buffer_.data(), n));
        // The position moves only after a successful read. With 600 KiB left and a 256 KiB buffer,
        // the chunks are 256, 256 and 88 KiB.
        next_ += n;
        left_ -= n;
        return std::span<const uint8_t>(buffer_.data(), n);
    }
    bool exhausted() const { return left_ == 0; }

private:
    const Source& source_;
    uint64_t next_;
    uint64_t left_;
    std::vector<uint8_t>& buffer_;
};

// Counts, limits and checksums what an entry produces before the sink sees it.
class Output {
public:
    Output(const Entry& entry, Sink& sink) : entry_(entry), sink_(sink) {}

    Status put(const uint8_t* data, size_t size) {
        if (size == 0) return {};
        // total_ never exceeds the declared size, so the subtraction cannot wrap, whereas total_ +
        // size could. The test comes before the write: the sink gets nothing of a block that would
        // pass the limit.
        if (size > entry_.size - total_) return fail("entry inflates past its declared size");
        total_ += size;
        crc_ = static_cast<uint32_t>(crc32_z(crc_, data, size));
        return sink_.write(data, size);
    }
    // To be called once the decoder is done. An entry of size 0 passes only with a CRC-32 of 0,
    // the checksum of no bytes.
    Status finish() const {
        if (total_ != entry_.size) return fail("entry is shorter than its declared size");
        if (crc_ != entry_.crc32) return fail("CRC-32 mismatch");
        return {};
    }

private:
    const Entry& entry_;
    Sink& sink_;
    uint64_t total_ = 0;
    uint32_t crc_ = 0;
};

const char* kTruncated = "compressed data ends early";

// Stored data has no end mark of its own, so the end of the input is a normal end here, unlike in
// the other decoders.
Status copy_stored(Input& in, Output& out) {
    while (true) {
        auto chunk = TRY(in.next());
        if (chunk.empty()) return {};
        TRY_STATUS(out.put(chunk.data(), chunk.size()));
    }
}

Status inflate_deflate(Input& in, Output& out, std::vector<uint8_t>& buf) {
    z_stream zs{};
    // Negative window bits select raw Deflate: zip entries carry no zlib header or trailer.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return fail("cannot start the Deflate decoder");
    // Frees the decoder's state on each return below, including those hidden in the TRY macros.
    std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&zs, inflateEnd);
    while (true) {
        // Refilled only when used up, because zlib still points into the shared buffer until then.
        if (zs.avail_in == 0) {
            auto chunk = TRY(in.next());
            if (chunk.empty()) return fail(kTruncated);
            zs.next_in = const_cast<Bytef*>(chunk.data());
            zs.avail_in = static_cast<uInt>(chunk.size());
        }
        zs.next_out = buf.data();
        zs.avail_out = static_cast<uInt>(buf.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // Handed on before rc is examined, since the call that reports the end of the stream can
        // also deliver its last bytes. The count is the buffer size less the room left: 256 KiB
        // with 6 KiB free gives 250 KiB.
        TRY_STATUS(out.put(buf.data(), buf.size() - zs.avail_out));
        if (rc == Z_STREAM_END) return {};
        if (rc == Z_BUF_ERROR) continue;  // needs more input
        if (rc != Z_OK) return fail(fmt::format("corrupt Deflate data: {}", zs.msg ? zs.msg : "error"));
    }
}

// inflate64 drives the loop itself through these two callbacks. They capture in and out by
// reference and are used only during this call.
Status inflate_deflate64(Input& in, Output& out) {
    PullBytes pull = [&in]() { return in.next(); };
    PushBytes push = [&out](const uint8_t* data, size_t size) { return out.put(data, size); };
    return inflate64(pull, push);
}

Status decode_bzip2(Input& in, Output& out, std::vector<uint8_t>& buf) {
    bz_stream bz{};
    // The two zeros select no diagnostic output and the faster decompression mode rather than the
    // one that saves memory.
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return fail("cannot start the bzip2 decoder");
    std::unique_ptr<bz_stream, decltype(&BZ2_bzDecompressEnd)> guard(&bz, BZ2_bzDecompressEnd);
    while (true) {
        if (bz.avail_in == 0) {
            auto chunk = TRY(in.next());
            if (chunk.empty()) return fail(kTruncated);
            bz.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(chunk.data()));
            bz.avail_in = static_cast<unsigned>(chunk.size());
        }
        bz.next_out = reinterpret_cast<char*>(buf.data());
        bz.avail_out = static_cast<unsigned>(buf.size());
        const int rc = BZ2_bzDecompress(&bz);
        // As with Deflate, the output goes out before the result code is tested, so the last block
        // is not lost.
        TRY_STATUS(out.put(buf.data(), buf.size() - bz.avail_out));
        if (rc == BZ_STREAM_END) return {};
        if (rc != BZ_OK) return fail(fmt::format("corrupt bzip2 data (error {})", rc));
    }
}

// Zip's LZMA entries: version (2 bytes), properties size (2 bytes, 5), the
// properties, then a raw LZMA1 stream, with or without an end marker.
Status decode_lzma(Input& in, Output& out, const Entry& entry, std::vector<uint8_t>& buf) {
    // Four bytes of zip header and five of LZMA properties. The loop gathers them even when a
    // chunk is shorter than that, and leaves the rest of the last chunk in `chunk` as the
    // decoder's first input.
    uint8_t head[9];
    size_t have = 0;
    std::span<const uint8_t> chunk;
    while (have < sizeof head) {
        chunk = TRY(in.next());
        if (chunk.empty()) return fail(kTruncated);
        const size_t n = std::min(chunk.size(), sizeof head - have);
        std::copy_n(chunk.data(), n, head + have);
        have += n;
        chunk = chunk.subspan(n);
    }
    if ((head[2] | head[3] << 8) != 5) return fail("corrupt LZMA data: unexpected properties size");

    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, head + 4, 5) != LZMA_OK)
        return fail("corrupt LZMA data: invalid properties");
    // liblzma allocated the options with malloc, so they are released with free. The fields
    // changed below are read when the decoder is started.
    std::unique_ptr<void, decltype(&std::free)> options(filters[0].options, std::free);
    auto* lzma = static_cast<lzma_options_lzma*>(filters[0].options);
    if (lzma->dict_size > (1u << 28)) return fail("LZMA dictionary too large (over 256 MiB)");
    // A dictionary larger than the entry is never used: no allocation beyond what the entry needs.
    if (lzma->dict_size > entry.size)
        lzma->dict_size = static_cast<uint32_t>(std::max<uint64_t>(entry.size, LZMA_DICT_SIZE_MIN));
    // The size is known, so the decoder stops there; an end marker may follow.
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    lzma->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    // The 64-bit size is passed in two halves: 5 GiB, 0x140000000, becomes low 0x40000000 and high
    // 1.
    lzma->ext_size_low = static_cast<uint32_t>(entry.size);
    lzma->ext_size_high = static_cast<uint32_t>(entry.size >> 32);

    lzma_stream ls = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&ls, filters) != LZMA_OK) return fail("cannot start the LZMA decoder");
    std::unique_ptr<lzma_stream, decltype(&lzma_end)> guard(&ls, lzma_end);
    ls.next_in = chunk.data();
    ls.avail_in = chunk.size();
    lzma_action action = LZMA_RUN;
    while (true) {
        // After the input has ended, the action stays LZMA_FINISH and nothing more is read. The
        // decoder may still have output to deliver, so an empty chunk alone is not treated as
        // truncation.
        if (ls.avail_in == 0 && action == LZMA_RUN) {
            chunk = TRY(in.next());
            ls.next_in = chunk.data();
            ls.avail_in = chunk.size();
            if (chunk.empty()) action = LZMA_FINISH;
        }
        ls.next_out = buf.data();
        ls.avail_out = buf.size();
        const lzma_ret rc = lzma_code(&ls, action);
        TRY_STATUS(out.put(buf.data(), buf.size() - ls.avail_out));
        if (rc == LZMA_STREAM_END) return {};
        // With the input finished, no further progress means that the stream was cut off. This
        // must come before the general test, which would report it as corrupt.
        if (rc == LZMA_BUF_ERROR && action == LZMA_FINISH) return fail(kTruncated);
        if (rc != LZMA_OK) return fail(fmt::format("corrupt LZMA data (error {})", static_cast<int>(rc)));
    }
}

Status decode_zstd(Input& in, Output& out, std::vector<uint8_t>& buf) {
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!ctx) return fail("cannot start the Zstandard decoder");
    ZSTD_DCtx_setParameter(ctx.get(), ZSTD_d_windowLogMax, 27);  // at most 128 MiB of window
    // Starts at 1 so that an entry without any compressed bytes counts as truncated. Input after a
    // completed frame starts the next one, so several frames in a row decode as one entry.
    size_t pending = 1;                                          // 0 once a frame was completely decoded and flushed
    while (true) {
        auto chunk = TRY(in.next());
        if (chunk.empty()) {
            if (pending != 0) return fail(kTruncated);
            return {};
        }
        // The library advances input.pos as it takes bytes, so one chunk can fill the output
        // buffer several times.
        ZSTD_inBuffer input{chunk.data(), chunk.size(), 0};
        while (input.pos < input.size) {
            ZSTD_outBuffer output{buf.data(), buf.size(), 0};
            pending = ZSTD_decompressStream(ctx.get(), &output, &input);
            if (ZSTD_isError(pending))
                return fail(fmt::format("corrupt Zstandard data: {}", ZSTD_getErrorName(pending)));
            TRY_STATUS(out.put(buf.data(), output.pos));
        }
        // The decoder may still hold output for input it has already taken.
        while (pending != 0) {
            // Called without input to flush what is held back. A full output buffer suggests there
            // is more; a partly filled one means that the next chunk is needed.
            ZSTD_inBuffer none{nullptr, 0, 0};
            ZSTD_outBuffer output{buf.data(), buf.size(), 0};
            pending = ZSTD_decompressStream(ctx.get(), &output, &none);
            if (ZSTD_isError(pending))
                return fail(fmt::format("corrupt Zstandard data: {}", ZSTD_getErrorName(pending)));
            TRY_STATUS(out.put(buf.data(), output.pos));
            if (output.pos < output.size) break;  // needs more input
        }
    }
}

}  // namespace

EntryDecoder::EntryDecoder() : in_(kInChunk), out_(kOutChunk) {}

// Input and Output are made anew for each entry, so the position, byte count and checksum start
// fresh while the buffers are kept. An unknown method fails before anything is read.
Status EntryDecoder::decode(const Source& source, const Entry& entry, const EntryData& data, Sink& sink) {
    Input in(source, data, in_);
    Output out(entry, sink);
    switch (entry.method) {
        case method::stored: TRY_STATUS(copy_stored(in, out)); break;
        case method::deflate: TRY_STATUS(inflate_deflate(in, out, out_)); break;
        case method::deflate64: TRY_STATUS(inflate_deflate64(in, out)); break;
        case method::bzip2: TRY_STATUS(decode_bzip2(in, out, out_)); break;
        case method::lzma: TRY_STATUS(decode_lzma(in, out, entry, out_)); break;
        case method::zstd: TRY_STATUS(decode_zstd(in, out, out_)); break;
        default: return fail(fmt::format("unsupported compression method {}", entry.method));
    }
    return out.finish();
}

}  // namespace thelib::zip
