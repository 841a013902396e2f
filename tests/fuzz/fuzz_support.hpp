#pragma once
// What the fuzz targets share. A target is one file tests/fuzz/<name>_fuzz.cpp
// defining LLVMFuzzerTestOneInput, with seed inputs in tests/fuzz/corpus/<name>/;
// cmake/fuzz.cmake and scripts/fuzz.sh find it by that name alone.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace bwfuzz {

// A data folder of the fuzzing process's own (XDG_DATA_HOME in a fresh
// temporary folder, removed at exit), made on the first call, so that no input
// can touch the user's files.
const std::filesystem::path& private_data_home();

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace bwfuzz
