/*
 * Turns one definition's JSON into a FileFunction, and a FileFunction into JSON for output. The
 * type gate comes first, then the shared gates of parse_common_parts; only a definition that
 * passes both becomes a record.
 */
#include "functions/file.hpp"

#include <fmt/format.h>

namespace functions {

base::Result<FileFunction> parse_file_function(const std::string& id, const Json& config, const std::string& worker_file,
                                                 const std::string& worker_utils_file) {
    // A missing or non-text type reads as empty and is refused like any other wrong type.
    std::string type = text_at(config, "type");
    if (type != "file") return base::fail(fmt::format("Ignore the function, type is not file: {}", type));
    CommonParts parts = TRY(parse_common_parts(config));
    // func_type is not set below; it keeps its default "file", which the gate has just confirmed.
    FileFunction out;
    out.name = id;
    out.profile = std::move(parts.profile);
    out.matches = std::move(parts.matches);
    out.worker_file = worker_file;
    out.worker_utils_file = worker_utils_file;
    out.variables = value_at(config, "variables");
    return out;
}

Json file_function_to_json(const FileFunction& function) {
    return Json{{"func_type", function.func_type},
                {"matches", function_matches_to_json(function.matches)},
                {"name", function.name},
                {"profile", function_profile_to_json(function.profile)},
                {"variables", function.variables},
                {"worker_file", function.worker_file},
                {"worker_utils_file", function.worker_utils_file}};
}

}  // namespace functions
