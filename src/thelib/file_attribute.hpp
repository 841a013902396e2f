#pragma once
// What the View screen shows of one path: its basic attributes, and the
// metadata tree that the metadata program prints for it.
#include <string>

#include "base/error.hpp"
#include "thelib/exiftool.hpp"
#include "thelib/json_fwd.hpp"

namespace thelib {

// BasicFileInfo: "PathName", "PathType", and when they can be had "LinkTarget",
// "FileSize", "FileModifyDate", "FileCreateDate", "FileAccessDate", all texts.
// Fails "File not found" when the path (links followed) cannot be looked up.
Result<Json> get_basic_attributes(const std::string& path);

// The metadata tree of a path. When the metadata program cannot be used it
// logs an error line and answers what the program reads itself
// (read_own_metadata: {} for a file it knows nothing of), never a failure.
// Fails "Path not exist" for a missing path.
Result<Json> get_metadata(const std::string& path, const ToolAccess& tools);

// Objects merge key by key, recursively; anything else replaces the target.
void merge_json(Json& target, const Json& source);

}  // namespace thelib
