#pragma once
// Where the user's folders are on Linux. Each call reads the environment afresh.
#include <filesystem>
#include <optional>

namespace platform {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
std::optional<std::filesystem::path> user_data_dir();

// $HOME when set and not empty, else the password database's entry.
std::optional<std::filesystem::path> home_dir();

// The running executable's full path (/proc/self/exe); `error` gets the
// system's reason when there is none.
std::optional<std::filesystem::path> exe_path();
std::optional<std::filesystem::path> exe_path(std::error_code& error);

}  // namespace platform
