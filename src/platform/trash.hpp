#pragma once
// The desktop's trash (freedesktop.org trash through GIO). There is no
// fallback to deleting: a path the trash refuses stays where it is.
#include <filesystem>

#include "base/error.hpp"

namespace platform {

// Moves one path (a link itself, not what it points to) to the trash; fails
// with the trash service's text.
Status move_to_trash(const std::filesystem::path& path);

}  // namespace platform
