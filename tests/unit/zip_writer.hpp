#pragma once
// Builds zip archives at test time, honest or damaged on purpose: every field
// the reader checks can be set by the test.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bwtest {

struct ZipEntrySpec {
    std::string name = {};
    std::string data = {};                                 // the uncompressed content
    uint16_t method = 0;                                   // 0 stored, 8, 9, 12, 14, 93
    uint16_t flags = 0;                                    // e.g. 0x0800 UTF-8 name, 0x0001 encrypted
    std::optional<uint32_t> crc = std::nullopt;            // else the content's CRC-32
    std::optional<uint64_t> declared_size = std::nullopt;  // else the content's size
    std::optional<std::string> compressed = std::nullopt;  // else compressed by `method`
    bool zip64 = false;                                    // sizes and offset in a ZIP64 extra field
    bool descriptor = false;                               // sizes in a data descriptor after the data
    uint32_t external_attributes = 0;                      // e.g. a link: (0120777u << 16)
    std::optional<uint64_t> header_offset = std::nullopt;  // else the place it was written (given: no local header)
    bool lzma_end_marker = true;                           // LZMA: end marker written (flag 0x0002)
};

struct ZipOptions {
    bool zip64_end = false;   // ZIP64 end record and locator
    std::string prefix = {};  // bytes before the archive (a self-extractor's program)
};

std::string make_zip(const std::vector<ZipEntrySpec>& entries, const ZipOptions& options = {});

// `data` compressed as zip's `method` stores it (Deflate64 by a fixed-code writer
// that uses the long distances and lengths of that format).
std::string compress_for_zip(uint16_t method, const std::string& data, bool lzma_end_marker = true);

uint32_t crc32_of(const std::string& data);

}  // namespace bwtest
