/*
 * Finds folders from environment variables, with the password database behind HOME; user_data_dir
 * falls back on home_dir and has no value when that has none.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

std::optional<std::filesystem::path> home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives return code 0 and a null found, so both are checked.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        !*found->pw_dir)
        return std::nullopt;
    // pw_dir points into buffer, so the path must copy it before returning.
    return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> user_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg);
    auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / ".local" / "share";
}

Result<std::filesystem::path> exe_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail(error.message());
    return path;
}

}  // namespace platform
