#pragma once
// The "env." commands: facts about the running system for the interface and
// function scripts.
#include "commands/command_router.hpp"

namespace commands {

Result<CommandResult> env_platform(const CommandParams& params);      // "linux"
Result<CommandResult> env_arch(const CommandParams& params);          // "x86_64"
Result<CommandResult> env_is_debug(const CommandParams& params);      // false in every build
Result<CommandResult> env_app_data_dir(const CommandParams& params);  // the data folder
Result<CommandResult> env_home_dir(const CommandParams& params);      // the user's home folder

void register_env_commands(Router& router);

}  // namespace commands
