/*
 * A static initialiser does the work once: it creates the folder, redirects XDG_DATA_HOME and HOME
 * to it, then registers its removal.
 */
#include "fuzz_support.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace bwfuzz {

const std::filesystem::path& private_data_home() {
    static const std::filesystem::path home = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "bw-fuzz-XXXXXX").string();
        // mkdtemp fills in the X's in place, so pattern holds the real path from here on.
        if (!::mkdtemp(pattern.data())) std::abort();
        ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        ::setenv("HOME", pattern.c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(::getenv("XDG_DATA_HOME"), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return home;
}

}  // namespace bwfuzz
