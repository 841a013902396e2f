#pragma once
// The "file." commands that cut a file into numbered parts and join them back:
// "file.binary.split" and "file.binary.join".
#include "commands/command_router.hpp"

namespace commands {

Result<CommandResult> file_binary_split(const CommandParams& params);
Result<CommandResult> file_binary_join(const CommandParams& params);

void register_file_binary_commands(Router& router);

}  // namespace commands
