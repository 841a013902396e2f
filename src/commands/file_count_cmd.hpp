#pragma once
// The two commands that walk folder trees: "file.count_files" and "files.clear".
#include "commands/command_router.hpp"

namespace commands {

Result<CommandResult> file_count_files(const CommandParams& params);
Result<CommandResult> files_clear(const CommandParams& params);

void register_file_count_commands(Router& router);

}  // namespace commands
