// The definition loader: a "config.json" of a file function or a tool, read
// from a file as the loader reads it, then parsed both ways and written back.
#include <fstream>
#include <string>

#include "functions/common.hpp"
#include "functions/file.hpp"
#include "functions/tool.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path config = bwfuzz::private_data_home() / "config.json";
    std::ofstream(config, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto loaded = functions::load_json_file(config);
    if (!loaded) return 0;
    if (auto file = functions::parse_file_function("file.x", *loaded, "w.js", "u.js"))
        (void)functions::file_function_to_json(*file);
    if (auto tool = functions::parse_tool_function("tool.exe.x", *loaded, "w.js", "u.js"))
        (void)functions::tool_function_to_json(functions::clone_tool_function(*tool));
    return 0;
}
