#pragma once
// A reader of the zip container (PKWARE's application note): the end records
// (ZIP64 included), the central directory, local headers and entry names
// (UTF-8 when flagged, else code page 437). Every offset and length read from
// the archive is checked against the archive's size before it is used.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace thelib::zip {

// Random access to the archive's bytes.
class Source {
public:
    virtual ~Source() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly `size` bytes at `offset`.
    virtual Status read_at(uint64_t offset, void* out, size_t size) const = 0;
};

// An open regular file; the error of open() carries the system's text, or
// "Not a regular file: {}" for a FIFO, a device or a socket. Small reads
// (local headers, the data of small entries) are served from a window of the
// file read at once, so an archive of many tiny entries costs a read for many
// entries rather than two for each. For one thread at a time.
class FileSource : public Source {
public:
    static Result<std::unique_ptr<FileSource>> open(const std::filesystem::path& path);
    ~FileSource() override;
    uint64_t size() const override { return size_; }
    Status read_at(uint64_t offset, void* out, size_t size) const override;

private:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    Status read_exactly(uint64_t offset, void* out, size_t size) const;

    int fd_;
    uint64_t size_;
    mutable std::vector<uint8_t> window_;  // the file's bytes from window_start_ on
    mutable uint64_t window_start_ = 0;
};

// Bytes held by the caller (fuzzing, tests).
class MemorySource : public Source {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    Status read_at(uint64_t offset, void* out, size_t size) const override;

private:
    std::string_view bytes_;
};

namespace method {
inline constexpr uint16_t stored = 0;
inline constexpr uint16_t deflate = 8;
inline constexpr uint16_t deflate64 = 9;
inline constexpr uint16_t bzip2 = 12;
inline constexpr uint16_t lzma = 14;
inline constexpr uint16_t zstd = 93;
}  // namespace method

struct Entry {
    std::string name;  // decoded to UTF-8 (NUL bytes kept; the extraction cuts there)
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint64_t compressed_size = 0;
    uint64_t size = 0;           // uncompressed
    uint64_t header_offset = 0;  // of the local header, in the source
    uint64_t data_limit = 0;     // the entry's bytes end at or before this offset

    // Its stored name ends with "/" or "\".
    bool is_dir() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

// Where an opened entry's compressed bytes lie.
struct EntryData {
    uint64_t offset = 0;
    uint64_t size = 0;
};

class Archive {
public:
    // Reads the end records and the central directory. Entries whose local
    // headers share an offset or crowd each other (a known bomb form) are refused.
    static Result<Archive> read(const Source& source);

    const std::vector<Entry>& entries() const { return entries_; }

    // Checks the entry's local header, that its data lies inside its own part
    // of the archive, that it is not encrypted and that its method is known.
    Result<EntryData> open(const Source& source, const Entry& entry) const;

private:
    std::vector<Entry> entries_;
};

// Code page 437 bytes as UTF-8 (bytes below 0x80 are ASCII).
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace thelib::zip
