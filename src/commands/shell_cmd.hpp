#pragma once
// The "shell." and "tool.exe." commands: run a program with the call's arguments.
#include <string>
#include <vector>

#include "commands/params.hpp"

namespace commands {

Result<CommandResult> run_shell_command(const std::string& program, const CommandParams& params);

// Flattens the elements of an "arguments" array into one text per argument:
// texts as they are, numbers in decimal without exponent, arrays to any depth.
// null, booleans and objects are refused.
Result<std::vector<std::string>> shell_args_from_json(const std::vector<Json>& values);
base::Status push_shell_arg(const Json& value, std::vector<std::string>& args);

}  // namespace commands
