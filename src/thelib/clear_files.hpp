#pragma once
// Deleting the chosen files below a folder without ever leaving it. Each folder
// is opened relative to the open folder that holds it, with O_NOFOLLOW, and
// every file is looked up and removed relative to its open folder: a folder of
// the tree swapped for a link while the walk runs leads nowhere, and what the
// walk deletes is always inside the folders it opened.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/folder_walk.hpp"

namespace thelib {

struct ClearOptions {
    // Whether the file `name`, at the walk's path text `path`, is deleted.
    std::function<bool(const std::string& path, std::string_view name)> chosen;
    // Counts the chosen files without deleting them: the count a real run would answer.
    bool dry_run = false;
    // Told of a folder that cannot be opened (WalkFailure::open) or whose
    // listing broke off (WalkFailure::read); the walk goes on without it.
    std::function<void(const platform::WalkError&)> on_error = nullptr;
    // Called with a folder's path text once it is listed, before any of its
    // entries is looked up (tests change the tree there).
    std::function<void(const std::string& folder)> listed = nullptr;
};

// Deletes the chosen files at or below `path`, depth first in listing order,
// and answers how many it deleted. `path` itself is followed if it is a link;
// below it a link is a file when it leads to one (the link itself is deleted)
// and is otherwise passed over, so a link to a folder is never walked into.
// Folders are never deleted. A path that cannot be looked up, an entry that
// cannot, and anything but files and folders are passed over. A deletion that
// fails ends the walk with the system's text.
Result<uint64_t> clear_files(const std::string& path, const ClearOptions& options);

}  // namespace thelib
