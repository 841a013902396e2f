/*
 * Answers a path's attributes as JSON built by thelib, either the basic ones or the fuller
 * metadata, which may draw on installed tools.
 */
#include "commands/file_info_cmd.hpp"

#include "functions/registry.hpp"
#include "thelib/file_attribute.hpp"

namespace commands {

Result<CommandResult> file_info_basic(const CommandParams& params) {
    std::string path = TRY(get_param_value({"input_file", "input_path"}, params));
    Json info = TRY(thelib::get_basic_attributes(path));
    return CommandResult::ok().with_content(std::move(info));
}

Result<CommandResult> file_info_metadata(const CommandParams& params) {
    std::string path = TRY(get_param_value({"input_file", "input_path"}, params));
    // Hands get_metadata the registry's own lookups as functions it can call.
    thelib::ToolAccess tools{functions::is_tool_available, functions::get_tool_bin_path};
    Json tree = TRY(thelib::get_metadata(path, tools));
    return CommandResult::ok().with_content(std::move(tree));
}

// The basic call keeps the default kind, quick, so slow work added to it could hold up other quick
// calls.
void register_file_info_commands(Router& router) {
    router.add("file.info.basic", file_info_basic);
    router.add("file.info.metadata", file_info_metadata, CallKind::long_running);
}

}  // namespace commands
