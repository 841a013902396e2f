#pragma once
// A tool: an external program ("tool.exe") or a model file ("tool.model") that
// function scripts rely on.
#include <string>
#include <vector>

#include "functions/common.hpp"

namespace functions {

struct ToolFunction {
    std::string name;       // the folder's kind ("tool.exe" / "tool.model") + "." + folder name
    std::string func_type;  // from the definition's "type"; never compared with the id
    FunctionProfile profile;
    FunctionMatches matches;
    std::string worker_file;
    std::string worker_utils_file;
    std::string bin_path;
    std::vector<std::string> bin_version_args;
    // Carried for the interface, which compares them with what the tool reports.
    std::string required_bin_version_min;
    std::string required_bin_version_max;
    std::string version;  // always empty here
    Json installation;
    bool available = false;  // set only by a successful availability check
};

base::Result<ToolFunction> parse_tool_function(const std::string& id, const Json& config, const std::string& worker_file,
                                                 const std::string& worker_utils_file);

Json tool_function_to_json(const ToolFunction& tool);

ToolFunction clone_tool_function(const ToolFunction& tool);

}  // namespace functions
