#pragma once
// The process-wide registries of file functions and tools.
#include <string>

#include "thelib/error.hpp"

namespace functions {

// "load.file.functions" / "load.tools": (re)read the definitions of the pack in use.
thelib::Status load_file_functions();
thelib::Status load_tool_functions();

// An id without a registered tool is not available.
thelib::Result<bool> is_tool_available(const std::string& id);
thelib::Result<std::string> get_tool_bin_path(const std::string& id);

}  // namespace functions
