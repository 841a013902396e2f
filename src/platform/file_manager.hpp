#pragma once
// Showing a path in the desktop's file manager.
#include <filesystem>

namespace platform {

// Asks the file manager (org.freedesktop.FileManager1.ShowItems on the session
// bus) to open the path's folder with the path selected; when no file manager
// answers, opens the parent folder with its default application. The outcome
// is not reported: there is nothing a caller could do about it.
void show_in_file_manager(const std::filesystem::path& path);

}  // namespace platform
