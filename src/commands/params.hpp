#pragma once
// Parameter helpers shared by the command families.
#include <initializer_list>
#include <string>
#include <string_view>

#include "commands/command_result.hpp"
#include "base/error.hpp"

namespace commands {

// The parsed parameter object of one call; any JSON value (a non-object has no keys).
using CommandParams = Json;

// Reads a text parameter under the first of `keys` whose value is present and not
// null. Fails "Missing parameter: {first key}", "Invalid parameter: {key}" (not a
// string) or "Missing value for parameter: {key}" (empty string).
Result<std::string> get_param_value(std::initializer_list<std::string_view> keys, const CommandParams& params);

// The value under `key`, or nullptr when params is not an object or lacks it.
const Json* find_param(const CommandParams& params, std::string_view key);

// A required text looked up directly: "`{key}` is required" when absent,
// "`{key}` must be a string" for any other type, null included.
Result<std::string> require_string(const CommandParams& params, std::string_view key);

// The parameters of a file-to-file conversion. Extensions are lower-cased and
// without the dot; nothing here checks that the paths exist.
struct FileConversionParams {
    std::string input_file;
    bool is_bulk = false;
    std::string output_file;
    std::string output_dir;
    std::string src_ext;
    std::string target_ext;
    std::string actual_output_file;

    // FileConversionParams {input_file: "..", is_bulk: false, ...}
    std::string debug_form() const;
};

// input_file | input_path, then output_file | output_path; the first failure of
// get_param_value is returned unchanged.
Result<FileConversionParams> parse_file_conversion_params(const CommandParams& params);

// The rejection value of an IPC call: the JSON string holding the text.
Json error_to_json(std::string text);

}  // namespace commands
