#pragma once
// The "path." commands and "dir.list": questions about paths, building paths,
// one-level listings, showing paths in the file manager and deleting them.
#include <string>
#include <vector>

#include "commands/command_router.hpp"

namespace commands {

void register_path_commands(Router& router);

Result<CommandResult> path_exists(const CommandParams& params);
Result<CommandResult> path_relative_with_home_dir(const CommandParams& params);
Result<CommandResult> path_absolute_with_home_dir(const CommandParams& params);
Result<CommandResult> path_split(const CommandParams& params);
Result<CommandResult> path_read(const CommandParams& params);
Result<CommandResult> path_make_unused_path(const CommandParams& params);
Result<CommandResult> path_locate(const CommandParams& params);
Result<CommandResult> path_locate_app_data_dir(const CommandParams& params);
Result<CommandResult> path_join(const CommandParams& params);
Result<CommandResult> dir_list(const CommandParams& params);
Result<CommandResult> path_new_temp_file_path(const CommandParams& params);
Result<CommandResult> path_delete(const CommandParams& params);

// The selection as the Process screen builds a task from it: one entry per
// distinct path, the selection's tokens, the file functions that fit them, and
// whether it holds several files or folders.
Result<CommandResult> path_parse_for_task(const CommandParams& params);

// The paths "path.locate" shows: the text elements of "input_paths" that are
// not empty, home markers expanded, that exist. Fails "Missing input_paths".
Result<std::vector<std::string>> paths_to_locate(const CommandParams& params);

}  // namespace commands
