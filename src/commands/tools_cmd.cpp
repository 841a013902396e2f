/*
 * Answers two read-only queries about the registered tools. Each call works on its own copy of the
 * registry, so nothing done here changes the shared one.
 */
#include "commands/tools_cmd.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "functions/registry.hpp"

namespace commands {

Result<CommandResult> tool_data_get_all_tools(const CommandParams&) {
    functions::ToolFunctions tools = TRY(functions::copy_tool_functions());
    Json exe_names = Json::array();
    Json model_names = Json::array();
    Json items = Json::object();
    // The copy is a map keyed by id, so both lists come out in byte order.
    for (const auto& [id, tool] : tools) {
        // A tool of another func_type enters neither name list but still appears in items, so
        // items can hold more ids than both lists together.
        if (tool.func_type == "tool.exe") exe_names.push_back(id);
        else if (tool.func_type == "tool.model") model_names.push_back(id);
        items[id] = functions::tool_function_to_json(tool);
    }
    return CommandResult::ok().with_content(
        Json{{"exe_names", std::move(exe_names)}, {"items", std::move(items)}, {"model_names", std::move(model_names)}});
}

Result<CommandResult> tool_data_get_bin_path(const CommandParams& params) {
    std::string id = TRY(get_param_value({"tool_name", "name"}, params));
    functions::ToolFunctions tools = TRY(functions::copy_tool_functions());
    auto it = tools.find(id);
    // An unknown id is an answer with status "error", not a failed Result; only a bad parameter or
    // a failed registry copy takes that path.
    if (it == tools.end()) return CommandResult::with_status("error", fmt::format("Tool `{}` not found.", id));
    return CommandResult::ok().with_content(it->second.bin_path);
}

void register_tools_commands(Router& router) {
    router.add("tool_data.get_all_tools", tool_data_get_all_tools);
    router.add("tool_data.get_bin_path", tool_data_get_bin_path);
}

}  // namespace commands
