#pragma once
// "file.exif.get": selected EXIF fields of an image, read in-process.
#include "commands/command_router.hpp"

namespace commands {

Result<CommandResult> file_exif_get(const CommandParams& params);

void register_exif_commands(Router& router);

}  // namespace commands
