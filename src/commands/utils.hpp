#pragma once
// Parameter helpers shared by the command families.
#include <fmt/format.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "commands/structures.hpp"
#include "thelib/error.hpp"

namespace commands {

using thelib::Error;
using thelib::Result;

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

// The rejection value of an IPC call: the JSON string holding the text.
Json error_to_json(std::string text);

}  // namespace commands
