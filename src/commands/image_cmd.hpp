#pragma once
// The image commands: "image.svg_to_png", "file.svg_to_png" and
// "file.image.png_optimize" (the background removal and the tracer add
// their own names to the same family).
#include "commands/command_router.hpp"

namespace commands {

// "svg" (a JSON text, required), "width" and "height" (see read_requested_side);
// content {"data": [PNG bytes], "height": h, "width": w}.
Result<CommandResult> image_svg_to_png(const CommandParams& params);

// "input_file" (an SVG file, read as UTF-8) and "output_file" (the PNG to
// write, parent folders not created), "width" and "height"; content null and
// output_paths the output path.
Result<CommandResult> file_svg_to_png(const CommandParams& params);

// "input_file"/"input_path" and "output_file"/"output_path": the PNG rewritten
// losslessly as small as it can be; content the output path.
Result<CommandResult> file_image_png_optimize(const CommandParams& params);

// A requested side: a JSON number written as a non-negative integer, narrowed
// to its low 32 bits; any other value (absent, negative, 64.0, "64") is 0.
uint32_t read_requested_side(const CommandParams& params, std::string_view key);

void register_image_commands(Router& router);

}  // namespace commands
