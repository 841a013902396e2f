/*
 * Extracts an archive into a folder given by the caller; a bad parameter or a failed extraction
 * returns its error before any result is built.
 */
#include "commands/zip_cmd.hpp"

#include "thelib/compress.hpp"

namespace commands {

Result<CommandResult> zip_unzip_file(const CommandParams& params) {
    // When both names carry a value, input_file wins.
    const std::string archive = TRY(get_param_value({"input_file", "input_path"}, params));
    const std::string output_dir = TRY(get_param_value({"output_dir"}, params));
    TRY_STATUS(thelib::compress::unzip(archive, output_dir));
    CommandResult result = CommandResult::ok();
    result.message = "File unzipped successfully";
    return std::move(result.with_content(output_dir).add_output_path(output_dir));
}

void register_zip_commands(Router& router) { router.add("zip.unzip_file", zip_unzip_file, CallKind::long_running); }

}  // namespace commands
