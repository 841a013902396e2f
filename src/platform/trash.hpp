#pragma once
// The desktop's trash (freedesktop.org trash through GIO). There is no
// fallback to deleting: a path the trash refuses stays where it is.
#include <filesystem>
#include <string>

namespace platform {

// Moves one path (a link itself, not what it points to) to the trash. On
// failure answers false and sets `error` to the trash service's text.
bool move_to_trash(const std::filesystem::path& path, std::string& error);

}  // namespace platform
