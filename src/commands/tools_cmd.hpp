#pragma once
// The "tool_data." commands: read the tool registry.
#include "commands/command_router.hpp"

namespace commands {

Result<CommandResult> tool_data_get_all_tools(const CommandParams& params);
Result<CommandResult> tool_data_get_bin_path(const CommandParams& params);

void register_tools_commands(Router& router);

}  // namespace commands
