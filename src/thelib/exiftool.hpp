#pragma once
// Runs the metadata program on one path and reads its JSON answer.
#include <chrono>
#include <functional>
#include <string>

#include "base/error.hpp"
#include "thelib/json_fwd.hpp"
#include "thelib/tool_access.hpp"

namespace thelib {

inline constexpr const char* kExiftoolId = "tool.exe.exiftool";

// A program that reads a damaged or huge file for longer than this is stopped.
inline constexpr std::chrono::seconds kMetadataTimeLimit{60};

// The first record the program prints for the path when run with "-j", "-g"
// and the path; {} for empty output, null for an empty array or a non-array.
Result<Json> read_metadata(const std::string& path, const ToolAccess& tools,
                           std::chrono::milliseconds time_limit = kMetadataTimeLimit);

}  // namespace thelib
