/*
 * Runs a background removal from request to saved PNG: it opens the picture, passes it with the
 * tool lookup functions to the segmentation library, and encodes what comes back. The input pixels
 * are dropped between the last two steps so that both pictures are not held during encoding.
 */
#include "commands/image_rmbg_cmd.hpp"

#include <filesystem>

#include "functions/registry.hpp"
#include "thelib/file_path.hpp"
#include "thelib/image/open_image.hpp"
#include "thelib/image/png_encode.hpp"
#include "thelib/image_rmbg.hpp"

namespace commands {

Result<CommandResult> file_image_remove_background(const CommandParams& params) {
    FileConversionParams paths = TRY(parse_file_conversion_params(params));
    auto opened = TRY(thelib::image::open_image(paths.input_file, thelib::image_rmbg::remove_background_memory));
    thelib::ToolAccess tools{functions::is_tool_available, functions::get_tool_bin_path};
    thelib::image::Rgba8Image result = TRY(thelib::image_rmbg::remove_image_background(opened.image, tools));
    opened.image = {};  // let go before the encoding

    // The result is always a PNG: photo.jpeg gives photo.png, out gives out.png.
    std::filesystem::path output = paths.actual_output_file;
    output.replace_extension("png");
    // The folder is made only after the removal has succeeded, so a failed one leaves no new
    // folder behind.
    TRY_STATUS(thelib::file_path::ensure_parent_dir(output));
    TRY_STATUS(thelib::image::write_png_file(output, std::move(result)));
    CommandResult answer = CommandResult::ok();
    // The answer names the file really written, which differs from the requested path when its
    // extension was not png.
    answer.with_content(output.string()).add_output_path(output.string());
    return answer;
}

void register_image_rmbg_commands(Router& router) {
    router.add("file.image.remove_background", file_image_remove_background, CallKind::long_running);
}

}  // namespace commands
