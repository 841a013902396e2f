#pragma once
// Decompression of one zip entry (stored, Deflate, Deflate64, bzip2, LZMA,
// Zstandard) into a sink, streamed: the entry may produce at most the size its
// directory record declares, must produce exactly that many bytes, and must
// match its CRC-32.
#include <cstdint>
#include <vector>

#include "base/error.hpp"
#include "thelib/zip_reader.hpp"

namespace thelib::zip {

class Sink {
public:
    virtual ~Sink() = default;
    virtual Status write(const uint8_t* data, size_t size) = 0;
};

// Keeps its buffers between entries; one per extraction (not shared between threads).
class EntryDecoder {
public:
    EntryDecoder();
    Status decode(const Source& source, const Entry& entry, const EntryData& data, Sink& sink);

private:
    std::vector<uint8_t> in_;
    std::vector<uint8_t> out_;
};

}  // namespace thelib::zip
