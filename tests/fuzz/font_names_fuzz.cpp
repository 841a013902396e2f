// libFuzzer target: the sfnt name-table reader over arbitrary bytes. Every
// outcome is a list of records or a failure; reads stay inside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "thelib/font_names.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view font(reinterpret_cast<const char*>(data), size);
    auto records = thelib::font_names::read_name_records(font);
    if (!records) return 0;
    // A decoded text comes from stored bytes inside the input, widened at most by half.
    for (const auto& record : *records)
        if (record.name.size() > size + size / 2) __builtin_trap();
    return 0;
}
