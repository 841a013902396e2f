/*
 * Reads a zip archive's directory and locates the data of its entries, from a file or from memory.
 * Archive::read finds the end record by searching backwards, takes the ZIP64 record instead when
 * there is one, then parses the directory and gives each entry a limit that its data may not
 * cross. Archive::open later reads an entry's local header and returns the range of its compressed
 * bytes, checked against that limit. It needs entries prepared by Archive::read, whose offsets are
 * already positions in the source, and the same source. Every access goes through Source::read_at,
 * which refuses ranges outside the source.
 */
#include "thelib/zip_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "thelib/regular_file.hpp"
#include "thelib/unicode_text.hpp"

namespace thelib::zip {
namespace {

// Compared with little-endian reads, so 0x04034b50 stands in the file as the bytes 50 4B 03 04.
constexpr uint32_t kLocalHeaderSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
// Sizes of the fixed part of each record; names, extra fields and comments come on top.
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kMethodAes = 99;

// Indexed by the byte minus 0x80, so byte 0x80 takes the first entry. The lower half needs no
// table because it is taken as ASCII.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Little-endian fields of a record held in memory, bounds-checked by the caller.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The upper half is made unsigned before the shift; as a promoted int, a value of 0x8000 or more
// would be shifted into the sign bit.
uint32_t u32(const uint8_t* p) { return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16; }
uint64_t u64(const uint8_t* p) { return u32(p) | static_cast<uint64_t>(u32(p + 4)) << 32; }

// a + b <= limit, without overflow.
bool fits(uint64_t a, uint64_t b, uint64_t limit) { return a <= limit && b <= limit - a; }

struct EndRecord {
    // The directory is taken to end exactly here, which lets Archive::read work out where it
    // really starts.
    uint64_t position = 0;  // of the record that gave the directory's place
    uint64_t entries = 0;
    uint64_t dir_size = 0;
    // As recorded in the archive, so it may be too small when other bytes stand before the
    // archive.
    uint64_t dir_offset = 0;
};

// Returns the record's position in the source, not in `tail`, which is only the caller's scratch
// buffer.
Result<uint64_t> find_end_record(const Source& source, std::vector<uint8_t>& tail) {
    const uint64_t size = source.size();
    if (size < kEndSize) return fail("not a zip archive: too short");
    // The comment's length is a 16-bit field, so the record starts at most 22 + 65535 = 65557
    // bytes before the end.
    const uint64_t span = std::min<uint64_t>(size, kEndSize + 0xFFFF);
    tail.resize(span);
    TRY_STATUS(source.read_at(size - span, tail.data(), span));
    std::optional<uint64_t> loose;
    // Runs backwards from the last place where a whole record fits. With a span of 100, i starts
    // at 79 and the decrement makes the first place tried 78, whose 22 bytes end at 100.
    for (uint64_t i = span - kEndSize + 1; i-- > 0;) {
        if (u32(&tail[i]) != kEndSig) continue;
        const uint64_t end = i + kEndSize + u16(&tail[i + 20]);
        if (end == span) return size - span + i;  // the comment reaches the end exactly
        // A record followed by extra bytes is kept as second choice, the one nearest the end. The
        // search goes on because an earlier record may reach the end exactly, in which case this
        // signature was merely part of its comment.
        if (end < span && !loose) loose = size - span + i;
    }
    if (loose) return *loose;
    return fail("not a zip archive: no end of central directory record");
}

Result<EndRecord> read_end_records(const Source& source) {
    std::vector<uint8_t> tail;
    const uint64_t pos = TRY(find_end_record(source, tail));
    uint8_t rec[kEndSize];
    TRY_STATUS(source.read_at(pos, rec, kEndSize));
    const uint16_t disk = u16(rec + 4), dir_disk = u16(rec + 6);
    EndRecord end{pos, u16(rec + 10), u32(rec + 12), u32(rec + 16)};

    bool zip64 = false;
    // The ZIP64 locator, if there is one, stands directly before the end record; its signature
    // alone decides whether the ZIP64 values are used.
    if (pos >= kZip64LocatorSize) {
        uint8_t loc[kZip64LocatorSize];
        TRY_STATUS(source.read_at(pos - kZip64LocatorSize, loc, sizeof loc));
        zip64 = u32(loc) == kZip64LocatorSig;
        if (zip64) {
            // The locator's offset, else the place right before it (data may precede the archive).
            uint64_t at = u64(loc + 8);
            uint8_t rec64[kZip64EndSize];
            const uint64_t fallback =
                pos - kZip64LocatorSize >= kZip64EndSize ? pos - kZip64LocatorSize - kZip64EndSize : 0;
            // The range test comes first, then the read, then the signature. A failed read here is
            // not an error yet; it only leads to the second place.
            bool found =
                fits(at, kZip64EndSize, pos) && source.read_at(at, rec64, sizeof rec64) && u32(rec64) == kZip64EndSig;
            if (!found) {
                at = fallback;
                found = fits(at, kZip64EndSize, pos) && source.read_at(at, rec64, sizeof rec64) &&
                        u32(rec64) == kZip64EndSig;
            }
            if (!found) return fail("invalid ZIP64 end of central directory record");
            if (u32(rec64 + 16) != 0 || u32(rec64 + 20) != 0) return fail("multi-disk archives are not supported");
            // The position becomes that of the ZIP64 record, since the directory ends before this
            // record and not before the older one.
            end = EndRecord{at, u64(rec64 + 32), u64(rec64 + 40), u64(rec64 + 48)};
        }
    }
    if (!zip64 && (disk != 0 || dir_disk != 0)) return fail("multi-disk archives are not supported");
    return end;
}

// Writes at most three bytes, enough for code points up to 0xFFFF and so for the whole table.
// 0x20A7 becomes E2 82 A7.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The ZIP64 extra field: each 64-bit value is present only when its 32-bit
// field in the directory record holds the marker 0xFFFFFFFF.
Status apply_zip64_extra(const uint8_t* extra, size_t len, Entry& entry, bool size_max, bool csize_max,
                         bool offset_max) {
    // Walks blocks made of a 2-byte id, a 2-byte length and the content; fewer than four bytes at
    // the end are ignored.
    size_t i = 0;
    while (i + 4 <= len) {
        const uint16_t id = u16(extra + i);
        const uint16_t field_len = u16(extra + i + 2);
        if (i + 4 + field_len > len) break;  // a damaged extra field is ignored, as its tail
        if (id == 0x0001) {
            const uint8_t* p = extra + i + 4;
            size_t left = field_len;
            // Each call consumes the next eight bytes, so the order of the calls below is the
            // order of the format. If only the offset is marked, the first eight bytes are the
            // offset, not the size.
            auto take = [&](uint64_t& value) -> Status {
                if (left < 8) return fail("invalid ZIP64 extra field");
                value = u64(p);
                p += 8;
                left -= 8;
                return {};
            };
            if (size_max) TRY_STATUS(take(entry.size));
            if (csize_max) TRY_STATUS(take(entry.compressed_size));
            if (offset_max) TRY_STATUS(take(entry.header_offset));
            return {};
        }
        i += 4 + field_len;
    }
    // Reached when no ZIP64 block was found. A marked field would then still hold 0xFFFFFFFF,
    // which is a marker and not a value.
    if (size_max || csize_max || offset_max) return fail("missing ZIP64 extra field");
    return {};
}

}  // namespace

Result<std::unique_ptr<FileSource>> FileSource::open(const std::filesystem::path& path) {
    // A FIFO or a device would hold the read for ever or never end.
    UniqueFd fd = TRY(open_regular_file(path));
    // The size is taken once, on the opened descriptor rather than the path, and bounds all later
    // reads.
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // release() hands the descriptor to the FileSource, whose destructor closes it.
    return std::unique_ptr<FileSource>(new FileSource(fd.release(), size));
}

FileSource::~FileSource() { ::close(fd_); }

// Small reads are served from a 64 KiB window, so that going through many headers does not cost
// one system call each. Reads above 16 KiB go directly to the caller's buffer. The window changes
// even though the method is const, so threads must not share one FileSource without a lock.
Status FileSource::read_at(uint64_t offset, void* out, size_t size) const {
    constexpr size_t kWindow = 64 * 1024;
    if (!fits(offset, size, size_)) return fail("unexpected end of archive");
    if (size > kWindow / 4) return read_exactly(offset, out, size);
    // The first test guards the subtraction in the second, which would wrap for an offset before
    // the window.
    if (offset < window_start_ || offset - window_start_ + size > window_.size()) {
        // Cut off at the end of the file. It still covers the request, which was checked against
        // the file size and is at most 16 KiB.
        window_.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, size_ - offset)));
        window_start_ = offset;
        if (auto read = read_exactly(offset, window_.data(), window_.size()); !read) {
            // The buffer may be partly filled; emptying it keeps a later read from taking those
            // bytes for file data.
            window_.clear();
            return read;
        }
    }
    if (size > 0) std::memcpy(out, window_.data() + (offset - window_start_), size);
    return {};
}

Status FileSource::read_exactly(uint64_t offset, void* out, size_t size) const {
    auto* p = static_cast<char*>(out);
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped, and an
    // interrupted call is simply repeated.
    while (size > 0) {
        ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::error_code(errno, std::generic_category()).message());
        }
        // Can occur although the range was checked, when the file has become shorter since it was
        // opened.
        if (n == 0) return fail("unexpected end of archive");
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return {};
}

Status MemorySource::read_at(uint64_t offset, void* out, size_t size) const {
    if (!fits(offset, size, bytes_.size())) return fail("unexpected end of archive");
    // Skipped for size 0, because memcpy must not be given a null pointer even for no bytes.
    if (size > 0) std::memcpy(out, bytes_.data() + offset, size);
    return {};
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) append_utf8(out, c < 0x80 ? c : kCp437High[c - 0x80]);
    return out;
}

Result<Archive> Archive::read(const Source& source) {
    const EndRecord end = TRY(read_end_records(source));
    if (end.dir_size > end.position) return fail("invalid central directory size");
    // Worked out from the end, not from the recorded offset. With the end record at 6500, a
    // directory of 500 bytes and a recorded offset of 5000, the directory starts at 6000 and the
    // shift is 1000.
    const uint64_t dir_start = end.position - end.dir_size;
    if (dir_start < end.dir_offset) return fail("invalid central directory offset");
    // Bytes before the archive proper (a self-extractor's program) shift every offset.
    const uint64_t shift = dir_start - end.dir_offset;
    // Each entry takes at least 46 bytes of directory, so a false count is refused before memory
    // is reserved for it.
    if (end.entries > end.dir_size / kCentralSize) return fail("invalid number of entries");

    std::vector<uint8_t> dir(end.dir_size);
    TRY_STATUS(source.read_at(dir_start, dir.data(), dir.size()));
    Archive archive;
    archive.entries_.reserve(end.entries);
    size_t at = 0;
    for (uint64_t n = 0; n < end.entries; ++n) {
        if (at + kCentralSize > dir.size() || u32(&dir[at]) != kCentralSig) return fail("invalid central directory");
        const uint8_t* rec = &dir[at];
        const size_t name_len = u16(rec + 28), extra_len = u16(rec + 30), comment_len = u16(rec + 32);
        // Checked before the name and the extra field are touched, as both lie behind the fixed
        // part.
        if (at + kCentralSize + name_len + extra_len + comment_len > dir.size())
            return fail("invalid central directory");
        Entry entry;
        entry.flags = u16(rec + 8);
        entry.method = u16(rec + 10);
        entry.crc32 = u32(rec + 16);
        entry.compressed_size = u32(rec + 20);
        entry.size = u32(rec + 24);
        entry.header_offset = u32(rec + 42);
        // The three flags are computed from the 32-bit fields before the call, which then replaces
        // the marked fields in the entry.
        TRY_STATUS(apply_zip64_extra(rec + kCentralSize + name_len, extra_len, entry, entry.size == 0xFFFFFFFF,
                                     entry.compressed_size == 0xFFFFFFFF, entry.header_offset == 0xFFFFFFFF));
        const std::string_view raw(reinterpret_cast<const char*>(rec + kCentralSize), name_len);
        // Without the UTF-8 flag the name is read as CP437, where every byte has a character, so
        // the conversion cannot fail.
        entry.name = entry.flags & kFlagUtf8 ? to_utf8_lossy(raw) : cp437_to_utf8(raw);
        // Tested after the ZIP64 values are in place and before the shift is added, so the sum
        // cannot overflow or pass the directory's start.
        if (!fits(entry.header_offset, shift, dir_start)) return fail("invalid local header offset");
        entry.header_offset += shift;
        archive.entries_.push_back(std::move(entry));
        at += kCentralSize + name_len + extra_len + comment_len;
    }

    // Each entry owns the bytes from its local header to the next header (or the
    // directory). Shared or crowded headers mean overlapping data.
    std::vector<uint64_t> starts;
    starts.reserve(archive.entries_.size());
    for (const auto& e : archive.entries_) starts.push_back(e.header_offset);
    std::sort(starts.begin(), starts.end());
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        if (starts[i + 1] - starts[i] < kLocalSize) return fail("entries overlap (a zip bomb form)");
    for (auto& e : archive.entries_) {
        // Finds the first start beyond this entry's own. Headers at 0 and 100 with the directory
        // at 250 give the limits 100 and 250. The entries keep their directory order; only
        // `starts` is sorted.
        auto next = std::upper_bound(starts.begin(), starts.end(), e.header_offset);
        e.data_limit = next == starts.end() ? dir_start : *next;
        // Neighbouring headers were compared above, so this can fail only for the last one, when
        // it is too close to the directory.
        if (e.data_limit - e.header_offset < kLocalSize) return fail("invalid local header offset");
    }
    return archive;
}

Result<EntryData> Archive::open(const Source& source, const Entry& entry) const {
    uint8_t rec[kLocalSize];
    TRY_STATUS(source.read_at(entry.header_offset, rec, sizeof rec));
    if (u32(rec) != kLocalHeaderSig) return fail("invalid local file header");
    const uint16_t local_flags = u16(rec + 6);
    // A flag set in either header is enough to refuse the entry.
    if ((entry.flags | local_flags) & (kFlagEncrypted | kFlagStrongEncryption) || entry.method == kMethodAes)
        return fail("encrypted entries are not supported (no password can be given)");
    switch (entry.method) {
        case method::stored:
        case method::deflate:
        case method::deflate64:
        case method::bzip2:
        case method::lzma:
        case method::zstd: break;
        default: return fail(fmt::format("unsupported compression method {}", entry.method));
    }
    // The name and extra lengths come from the local header, since they may differ from the
    // directory's. The compressed size is taken from the directory entry.
    const uint64_t data = entry.header_offset + kLocalSize + u16(rec + 26) + u16(rec + 28);
    if (!fits(data, entry.compressed_size, entry.data_limit))
        return fail("entry data overlaps another entry or lies outside the archive");
    return EntryData{data, entry.compressed_size};
}

}  // namespace thelib::zip
