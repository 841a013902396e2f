#pragma once
// Where the user's folders are on Linux. Each call reads the environment afresh.
#include <filesystem>
#include <optional>

#include "base/error.hpp"

namespace platform {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
std::optional<std::filesystem::path> user_data_dir();

// $HOME when set and not empty, else the password database's entry.
std::optional<std::filesystem::path> home_dir();

// The running executable's full path (/proc/self/exe), or the system's reason.
Result<std::filesystem::path> exe_path();

}  // namespace platform
