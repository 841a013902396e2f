/*
 * Pulls the name records out of a font through a few ranged reads. Both convenience forms, memory
 * and descriptor, wrap their source in a ReadRange and hand it to the general read_name_records,
 * which reads through Bounded. From there the path is fixed: find face zero's offset table, search
 * its directory for the name table, then load that table once and decode its records. Damage in
 * the font ends as Kind::parse, while a failure of the source keeps the kind it came with.
 */
#include "thelib/font_names.hpp"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/error.hpp"

namespace thelib::font_names {
namespace {

// The array size admits exactly four characters plus the terminator. The first lands in the top
// byte, matching what u32 reads from the file: "ttcf" becomes 0x74746366.
constexpr uint32_t tag(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
           uint32_t(uint8_t(text[3]));
}

constexpr uint32_t kCollection = tag("ttcf");
constexpr uint32_t kNameTable = tag("name");
constexpr size_t kOffsetTableSize = 12;
constexpr size_t kTableRecordSize = 16;
constexpr size_t kNameHeaderSize = 6;
constexpr size_t kNameRecordSize = 12;

bool is_sfnt_version(uint32_t version) {
    return version == 0x00010000 || version == tag("OTTO") || version == tag("true") || version == tag("typ1");
}

std::unexpected<FontError> parse_error(std::string message) {
    return std::unexpected(FontError{FontError::Kind::parse, std::move(message)});
}

// Big-endian, with no bounds check: the caller must have at + 1 inside the bytes.
uint16_t u16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]));
}

uint32_t u32(std::string_view bytes, size_t at) { return (uint32_t(u16(bytes, at)) << 16) | u16(bytes, at + 2); }

// Reads only ranges that lie inside the font; a range that does not is the
// font's damage, reported with `what`.
class Bounded {
public:
    // Keeps a reference to the reader, so the ReadRange must outlive this object.
    Bounded(uint64_t size, const ReadRange& read) : size_(size), read_(read) {}

    FontResult<std::string> read(uint64_t offset, uint64_t length, std::string_view what) const {
        // The offset is tested first so that the subtraction cannot wrap, and no sum is formed
        // that could overflow. With size 100, offset 90 and length 20, 20 exceeds the 10 left and
        // is refused.
        if (offset > size_ || length > size_ - offset) return parse_error(std::string(what));
        auto bytes = read_(offset, static_cast<size_t>(length));
        if (!bytes) return bytes;
        // A source that gives fewer bytes than asked, such as a file that shrank, counts as damage
        // here; callers index fixed positions and rely on the full length.
        if (bytes->size() != length) return parse_error(std::string(what));
        return bytes;
    }
    uint64_t size() const { return size_; }

private:
    uint64_t size_;
    const ReadRange& read_;
};

// UTF-16 big-endian to UTF-8; an odd last byte is ignored; an unpaired
// surrogate makes the whole text undecodable (empty).
std::string utf16be_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t units = bytes.size() / 2;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = u16(bytes, 2 * i);
        if (c >= 0xDC00 && c <= 0xDFFF) return {};
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= units) return {};
            uint32_t low = u16(bytes, 2 * (i + 1));
            if (low < 0xDC00 || low > 0xDFFF) return {};
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool is_utf16_text(uint16_t platform, uint16_t encoding) {
    return platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1));
}

// Where face 0's offset table starts: 0 for a single font, the first entry of
// a collection's offset list otherwise.
FontResult<uint64_t> face_zero_offset(const Bounded& font) {
    std::string head = TRY(font.read(0, 4, "the file is too short for a font"));
    if (u32(head, 0) != kCollection) return 0;
    std::string header = TRY(font.read(0, 12, "the collection header is truncated"));
    if (u32(header, 8) == 0) return parse_error("the collection holds no font");
    std::string first = TRY(font.read(12, 4, "the collection header is truncated"));
    return u32(first, 0);
}

struct TableSpan {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// The table count has 16 bits, so the directory read stays below 65536 * 16 bytes, 1 MiB. The
// first matching entry wins, and a font without one gives an empty optional rather than an error.
FontResult<std::optional<TableSpan>> find_name_table(const Bounded& font, uint64_t face) {
    std::string offsets = TRY(font.read(face, kOffsetTableSize, "the font's offset table is truncated"));
    if (!is_sfnt_version(u32(offsets, 0))) return parse_error("not a TrueType or OpenType font");
    uint16_t tables = u16(offsets, 4);
    std::string directory = TRY(
        font.read(face + kOffsetTableSize, uint64_t{tables} * kTableRecordSize, "the table directory is truncated"));
    for (size_t i = 0; i < tables; ++i) {
        size_t at = i * kTableRecordSize;
        // Table offsets count from the start of the file, not from the face, so a collection needs
        // no adjustment.
        if (u32(directory, at) == kNameTable) return TableSpan{u32(directory, at + 8), u32(directory, at + 12)};
    }
    return std::optional<TableSpan>{};
}

}  // namespace

FontResult<std::vector<NameRecord>> read_name_records(uint64_t size, const ReadRange& read) {
    Bounded font(size, read);
    uint64_t face = TRY(face_zero_offset(font));
    auto span = TRY(find_name_table(font, face));
    std::vector<NameRecord> records;
    if (!span) return records;
    // Checked for the whole table, since the read further down may cover only its front part.
    if (span->offset > size || span->length > size - span->offset)
        return parse_error("the name table lies outside the file");
    if (span->length < kNameHeaderSize) {
        if (span->length == 0) return records;
        return parse_error("the name table is truncated");
    }
    std::string header = TRY(font.read(span->offset, kNameHeaderSize, "the name table is truncated"));
    uint16_t count = u16(header, 2);
    uint64_t storage = u16(header, 4);
    uint64_t records_end = kNameHeaderSize + uint64_t{count} * kNameRecordSize;
    if (records_end > span->length) return parse_error("the name table is truncated");
    // Texts lie at most two 16-bit distances past the storage's start.
    uint64_t wanted = std::min<uint64_t>(span->length, std::max(records_end, storage + 2 * 0xFFFF));
    // One read covers records and texts. With storage at 42 in a very large table, it stops at 42
    // + 131070 = 131112 bytes.
    std::string table = TRY(font.read(span->offset, wanted, "the name table is truncated"));
    for (size_t i = 0; i < count; ++i) {
        size_t at = kNameHeaderSize + i * kNameRecordSize;
        NameRecord record{u16(table, at), u16(table, at + 2), u16(table, at + 4), u16(table, at + 6), {}};
        uint64_t length = u16(table, at + 8);
        uint64_t start = storage + u16(table, at + 10);
        // A text past the table drops its record instead of failing the font. The test also keeps
        // substr inside `table`: distance and length are 16-bit values, so their end cannot pass
        // `wanted` either.
        if (record.platform_id > 4 || start + length > span->length) continue;
        if (is_utf16_text(record.platform_id, record.encoding_id))
            record.name = utf16be_to_utf8(std::string_view(table).substr(start, length));
        records.push_back(std::move(record));
    }
    return records;
}

FontResult<std::vector<NameRecord>> read_name_records(std::string_view font) {
    ReadRange read = [font](uint64_t offset, size_t length) -> FontResult<std::string> {
        // substr throws for an offset past the end, which Bounded has refused by then.
        return std::string(font.substr(offset, length));
    };
    return read_name_records(font.size(), read);
}

FontResult<std::vector<NameRecord>> read_name_records_from_fd(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::unexpected(FontError{FontError::Kind::read, ::strerror(errno)});
    ReadRange read = [fd](uint64_t offset, size_t length) -> FontResult<std::string> {
        std::string bytes(length, '\0');
        size_t filled = 0;
        while (filled < length) {
            // pread leaves the descriptor's own position alone and may give less than asked, hence
            // the loop.
            ssize_t got = ::pread(fd, bytes.data() + filled, length - filled, static_cast<off_t>(offset + filled));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::unexpected(FontError{FontError::Kind::read, ::strerror(errno)});
            if (got == 0) break;  // the file shrank: the caller sees a short range
            filled += static_cast<size_t>(got);
        }
        bytes.resize(filled);
        return bytes;
    };
    return read_name_records(static_cast<uint64_t>(st.st_size), read);
}

}  // namespace thelib::font_names
