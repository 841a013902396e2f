#pragma once
// The "zip." command: one archive extracted into a folder.
#include "commands/command_router.hpp"

namespace commands {

// "zip.unzip_file": {"input_file" | "input_path", "output_dir"}; answers the
// output folder as content and as the only output path.
Result<CommandResult> zip_unzip_file(const CommandParams& params);

void register_zip_commands(Router& router);

}  // namespace commands
