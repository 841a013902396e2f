#pragma once
// Removing a path below a folder without ever following a link: the folder is
// opened once, the way down is walked with openat(O_NOFOLLOW | O_DIRECTORY),
// and every removal is unlinkat relative to those descriptors. A folder on the
// way that is swapped for a link meanwhile stops the walk instead of leading
// it elsewhere, and a link inside a removed tree is removed, never followed.
#include <filesystem>

#include "base/error.hpp"

namespace thelib {

enum class Removed { removed, missing };

// Removes `folder`/`relative` (a file, a link or a whole tree). `relative` is
// one or more plain names ("a/b"; no "..", ".", or root). Fails with the
// system's text; what was removed before a failure stays removed.
Result<Removed> remove_below(const std::filesystem::path& folder, const std::filesystem::path& relative);

}  // namespace thelib
