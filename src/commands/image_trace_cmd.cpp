/*
 * Turns a raster picture into SVG text and saves it: the request is parsed, the picture opened and
 * traced, and the text written in one atomic step. Folder and file are touched only after tracing
 * has succeeded.
 */
#include "commands/image_trace_cmd.hpp"

#include <fmt/format.h>

#include "thelib/atomic_file.hpp"
#include "thelib/file_path.hpp"
#include "thelib/image/open_image.hpp"
#include "thelib/trace/image_to_svg.hpp"

namespace commands {

Result<CommandResult> file_image_to_svg(const CommandParams& params) {
    FileConversionParams conversion = TRY(parse_file_conversion_params(params));
    // The extensions are already lower-cased, so a.PNG to b.png counts as the same format; the
    // call then ends with the status "ignored" before anything is opened or written.
    if (conversion.src_ext == conversion.target_ext)
        return CommandResult::with_status("ignored", "Source and target format are the same");
    const Json* colorful = find_param(params, "color_colorful");
    bool in_colour = colorful && colorful->is_boolean() && colorful->get<bool>();

    auto picture = TRY(thelib::image::open_image(conversion.input_file, thelib::trace::image_to_svg_memory));
    auto traced = thelib::trace::image_to_svg(picture.image, in_colour);
    // Tested by hand instead of with TRY so that the tracer's message gets a prefix.
    if (!traced) return fail(fmt::format("Failed to convert image to svg: {}", traced.error().message));

    TRY_STATUS(thelib::file_path::ensure_parent_dir(conversion.actual_output_file));
    TRY_STATUS(thelib::write_file_atomically(conversion.actual_output_file, traced->text));
    CommandResult result = CommandResult::ok();
    result.with_content(conversion.actual_output_file).add_output_path(conversion.actual_output_file);
    return result;
}

void register_image_trace_commands(Router& router) {
    router.add("file.image_to_svg", file_image_to_svg, CallKind::long_running);
}

}  // namespace commands
