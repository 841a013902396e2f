/*
 * Looks up and checks request parameters for the command handlers. The text readers and the
 * conversion parser all go through one lookup that tolerates a non-object, so a malformed request
 * ends as an ordinary error result.
 */
#include "commands/params.hpp"

#include <fmt/format.h>

#include "thelib/file_path.hpp"
#include "thelib/log.hpp"
#include "thelib/unicode_text.hpp"

namespace commands {
namespace {

constexpr std::string_view kTarget = "project::commands::utils";

std::string lower_extension(std::string_view path) {
    return thelib::to_lower_unicode(thelib::file_path::split_path(path).extension);
}

}  // namespace

// The pointer refers into params, so it is valid only while params lives and is not changed. A key
// holding null is found and gives a non-null pointer.
const Json* find_param(const CommandParams& params, std::string_view key) {
    if (!params.is_object()) return nullptr;
    auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
}

Result<std::string> get_param_value(std::initializer_list<std::string_view> keys, const CommandParams& params) {
    for (std::string_view key : keys) {
        const Json* value = find_param(params, key);
        if (!value || value->is_null()) continue;
        // A wrong type or an empty text ends the search at once: {"input_file": "", "input_path":
        // "/a"} fails on input_file and never reaches input_path.
        if (!value->is_string()) return base::fail(fmt::format("Invalid parameter: {}", key));
        const auto& text = value->get_ref<const std::string&>();
        if (text.empty()) return base::fail(fmt::format("Missing value for parameter: {}", key));
        return text;
    }
    // Names the first key even when several were tried, so the key list must not be empty.
    return base::fail(fmt::format("Missing parameter: {}", *keys.begin()));
}

Result<std::string> require_string(const CommandParams& params, std::string_view key) {
    const Json* value = find_param(params, key);
    if (!value) return base::fail(fmt::format("`{}` is required", key));
    if (!value->is_string()) return base::fail(fmt::format("`{}` must be a string", key));
    return value->get<std::string>();
}

std::string FileConversionParams::debug_form() const {
    using thelib::debug_quote;
    return fmt::format(
        "FileConversionParams {{input_file: {}, is_bulk: {}, output_file: {}, output_dir: {}, src_ext: {}, "
        "target_ext: {}, actual_output_file: {}}}",
        debug_quote(input_file), is_bulk, debug_quote(output_file), debug_quote(output_dir), debug_quote(src_ext),
        debug_quote(target_ext), debug_quote(actual_output_file));
}

// Both extensions come from the path texts alone: "/a/Photo.JPG" gives "jpg". The fields is_bulk
// and output_dir are not read from the request and keep their defaults.
Result<FileConversionParams> parse_file_conversion_params(const CommandParams& params) {
    FileConversionParams parsed;
    parsed.input_file = TRY(get_param_value({"input_file", "input_path"}, params));
    parsed.src_ext = lower_extension(parsed.input_file);
    parsed.output_file = TRY(get_param_value({"output_file", "output_path"}, params));
    parsed.target_ext = lower_extension(parsed.output_file);
    // Starts equal to output_file; callers write to this field and use it in their answers.
    parsed.actual_output_file = parsed.output_file;
    LOG_DEBUG(kTarget, "Parsed FileConversionParams: {}", parsed.debug_form());
    return parsed;
}

Json error_to_json(std::string text) { return Json(std::move(text)); }

}  // namespace commands
