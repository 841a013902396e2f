#pragma once
// "file.info.basic" and "file.info.metadata": what the View screen shows of a path.
#include "commands/command_router.hpp"

namespace commands {

Result<CommandResult> file_info_basic(const CommandParams& params);
Result<CommandResult> file_info_metadata(const CommandParams& params);

void register_file_info_commands(Router& router);

}  // namespace commands
