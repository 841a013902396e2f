#pragma once
// The "shell." and "tool.exe." commands: run a program with the call's arguments.
#include <string>

#include "commands/utils.hpp"

namespace commands {

Result<CommandResult> run_shell_command(const std::string& program, const CommandParams& params);

}  // namespace commands
