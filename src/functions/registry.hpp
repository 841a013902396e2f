#pragma once
// The process-wide registries of file functions and tools, filled from the
// function pack in use by "load.file.functions" and "load.tools".
#include <map>
#include <string>

#include "functions/file.hpp"
#include "functions/tool.hpp"
#include "base/error.hpp"
#include "thelib/poison_mutex.hpp"

namespace functions {

using FileFunctions = std::map<std::string, FileFunction>;
using ToolFunctions = std::map<std::string, ToolFunction>;

// FILE_FUNCTIONS and TOOL_FUNCTIONS: created empty on first use, kept until exit.
thelib::PoisonMutex<FileFunctions>& init_file_functions();
thelib::PoisonMutex<ToolFunctions>& init_tool_functions();

// Replace the registry's content with the pack's definitions; a bad definition
// is logged and skipped. Fail only when the pack folder cannot be determined or
// the registry's lock is poisoned.
base::Status load_file_functions();
base::Status load_tool_functions();
base::Status load_tool_folder(const std::string& folder, const std::string& kind);

// A copy of every tool, taken under the lock. A poisoned lock is retried every
// 10 ms for 200 ms, then fails "Failed to acquire lock TOOL_FUNCTIONS".
base::Result<ToolFunctions> copy_tool_functions();

base::Result<std::string> get_tool_bin_path(const std::string& id);
// An executable tool is available when its version arguments run with exit
// code 0, a model tool when its file exists. Only a success is remembered,
// until the next "load.tools".
base::Result<bool> is_tool_available(const std::string& id);

}  // namespace functions
