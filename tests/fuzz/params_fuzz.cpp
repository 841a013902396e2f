// The parameter readers the command families share, over any JSON value, and
// the router's pure commands with the same parameters.
#include <string>

#include "commands/command_router.hpp"
#include "commands/params.hpp"
#include "fuzz_support.hpp"
#include "thelib/json.hpp"
#include "thelib/log_params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Comes before any command runs, because it changes HOME and XDG_DATA_HOME for the whole
    // process.
    bwfuzz::private_data_home();
    // The log form takes the raw text, so it also runs on input that the parser then refuses.
    const std::string_view text = bwfuzz::as_text(data, size);
    (void)thelib::params_text_for_log(text);
    auto parsed = thelib::parse_json(text);
    if (!parsed) return 0;
    // The value need not be an object: the readers below must also cope with an array, a number or
    // null.
    const commands::CommandParams& params = *parsed;
    (void)commands::get_param_value({"input_file", "input_path"}, params);
    (void)commands::get_param_value({"output_file", "output_path"}, params);
    (void)commands::require_string(params, "version1");
    (void)commands::find_param(params, "format");
    if (auto conversion = commands::parse_file_conversion_params(params)) (void)conversion->debug_form();
    (void)thelib::debug_notation(thelib::params_for_log(params));
    (void)thelib::to_json_text(params);
    // The names are fixed and the input supplies just the parameters, so one parsed value goes
    // through all seven commands.
    for (const char* command : {"semver.compare", "path.split", "path.join", "file.get_name", "file.get_extension",
                                "path.relative.with_home_dir", "path.absolute.with_home_dir"}) {
        // A refusal is a normal outcome here; a success is also written out as JSON text.
        auto result = commands::route(command, params);
        if (result) (void)std::move(*result).to_json_text();
    }
    return 0;
}
