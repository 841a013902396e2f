#pragma once
// "file.image.remove_background": cuts the background out of a picture with
// the segmentation model and saves the result as a PNG with transparency.
#include "commands/command_router.hpp"

namespace commands {

Result<CommandResult> file_image_remove_background(const CommandParams& params);

void register_image_rmbg_commands(Router& router);

}  // namespace commands
