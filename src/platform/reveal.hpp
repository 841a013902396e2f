#pragma once
// Showing a path in the desktop's file manager.
#include <string>

#include "base/error.hpp"

namespace platform {

// Shows `path` selected in the desktop's file manager (FileManager1.ShowItems
// over D-Bus), else opens its folder with the default handler. Fails, with
// both reasons, only when neither worked.
Status reveal_in_file_manager(const std::string& path);

}  // namespace platform
