// libFuzzer target: the zip container reader and every entry decoder on
// arbitrary bytes. Output is counted, never stored, and capped per input so
// that highly compressed entries cannot make one run slow.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "thelib/compress.hpp"
#include "thelib/zip_decode.hpp"
#include "thelib/zip_reader.hpp"

namespace {

class CappedSink : public thelib::zip::Sink {
public:
    Status write(const uint8_t*, size_t size) override {
        total_ += size;
        if (total_ > (size_t{8} << 20)) return fail("output cap reached");
        return {};
    }
    bool spent() const { return total_ > (size_t{8} << 20); }

private:
    size_t total_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const thelib::zip::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
    auto archive = thelib::zip::Archive::read(source);
    if (!archive) return 0;
    thelib::zip::EntryDecoder decoder;
    CappedSink sink;
    for (const auto& entry : archive->entries()) {
        (void)thelib::compress::sanitize_entry_name(entry.name);
        auto opened = archive->open(source, entry);
        if (!opened) continue;
        (void)decoder.decode(source, entry, *opened, sink);
        if (sink.spent()) break;
    }
    return 0;
}
