#pragma once
// "font.list_system_fonts": the font files of the user's font folder (or the
// system's) with the names their name tables give.
#include <filesystem>
#include <optional>
#include <string>

#include "commands/command_router.hpp"

namespace commands {

Result<CommandResult> font_list_system_fonts(const CommandParams& params);

// $XDG_DATA_HOME/fonts (the user data folder's "fonts") when it is a folder,
// else the system folder when that is one, else none.
std::optional<std::filesystem::path> find_font_dir(const std::filesystem::path& system_fonts = "/usr/share/fonts");

// The listing of one folder tree, as "font.list_system_fonts" answers it.
Result<Json> list_fonts_in(const std::filesystem::path& folder, const Json* exts);

// The FontInfo object of one file, or nullopt after an error-level log line
// when the file cannot be opened, read or parsed.
std::optional<Json> read_font_info(const std::string& path, const std::string& extension);

void register_font_commands(Router& router);

}  // namespace commands
