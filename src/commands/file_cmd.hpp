#pragma once
// The "file." commands that work on one file's content: read, write, copy,
// rename, name and extension, digest.
#include <string>

#include "commands/command_router.hpp"

namespace commands {

void register_file_commands(Router& router);

Result<CommandResult> file_read(const CommandParams& params);
Result<CommandResult> file_write(const CommandParams& params);
Result<CommandResult> file_copy(const CommandParams& params);
Result<CommandResult> file_rename(const CommandParams& params);
Result<CommandResult> file_get_name(const CommandParams& params);
Result<CommandResult> file_get_extension(const CommandParams& params);
Result<CommandResult> file_hash(const CommandParams& params);

// One byte per element: a non-negative integer gives its low eight bits,
// anything else 0. Never fails.
std::string json_array_to_bytes(const Json& array);

}  // namespace commands
