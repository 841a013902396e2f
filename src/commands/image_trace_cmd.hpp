#pragma once
// "file.image_to_svg": a raster picture traced into an SVG file.
#include "commands/command_router.hpp"

namespace commands {

// Parameters: "input_file" | "input_path", "output_file" | "output_path",
// and "color_colorful" (the JSON value true traces in colour, anything else
// in black and white).
Result<CommandResult> file_image_to_svg(const CommandParams& params);

void register_image_trace_commands(Router& router);

}  // namespace commands
