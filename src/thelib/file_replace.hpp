#pragma once
// Writing, copying and moving files so that a failure never leaves a target
// half written: the new content goes to a temporary file in the target's
// folder, is flushed, and is renamed over the target in one step.
#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace thelib {

// Replaces the file's content (or creates it). A link at the target is itself
// replaced by the new file; the file it points to stays as it was. An existing
// file keeps its permissions and owner; a target that is not a regular file is
// refused. Fails with the system's text; the old content is then whole.
Status write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

// Copies a regular file's content and permissions over the target, in the same
// way. Copying a file onto itself (the same inode, by another hard link or
// path) is refused; a link at the target to the source is replaced by the copy.
Status copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& target);

// Renames in one step, replacing an existing file. Only across file systems
// does it fall back to copying and then deleting the source; any other failure
// of the rename is reported as it is.
Status move_path(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace thelib
