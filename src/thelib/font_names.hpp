#pragma once
// A reader of the `name` table of sfnt fonts (TrueType, OpenType, and the first
// face of a collection, .ttc/.otc). Every read is bounds-checked against the
// font's size: a damaged font gives a failure, never a read outside it. Only
// the table directory and the name table are read, not the whole file.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace thelib::font_names {

struct NameRecord {
    uint16_t platform_id = 0;
    uint16_t encoding_id = 0;
    uint16_t language_id = 0;
    uint16_t name_id = 0;
    std::string name;  // UTF-8; empty when the record's text cannot be decoded
};

struct FontError {
    enum class Kind { read, parse };
    Kind kind;
    std::string message;
};

template <class T>
using FontResult = std::expected<T, FontError>;

// Gives `length` bytes at `offset`; the reader only asks for ranges inside the
// size it was given. A failure is an input/output error (Kind::read).
using ReadRange = std::function<FontResult<std::string>(uint64_t offset, size_t length)>;

// The usable records of face 0's name table, in the table's order: records of
// platforms above 4 and records whose text lies outside the string storage are
// left out. Unicode (platform 0) and Windows (platform 3, encodings 0 and 1)
// texts are UTF-16 big-endian; every other record gets an empty name. A font
// without a name table gives no records.
FontResult<std::vector<NameRecord>> read_name_records(uint64_t size, const ReadRange& read);

// The same over a font held in memory.
FontResult<std::vector<NameRecord>> read_name_records(std::string_view font);

// The same over an open file, read with pread.
FontResult<std::vector<NameRecord>> read_name_records_from_fd(int fd);

}  // namespace thelib::font_names
