#pragma once
// The answer of every routed command.
#include <optional>
#include <string>
#include <vector>

#include "thelib/json.hpp"

namespace commands {

using thelib::Json;

struct CommandResult {
    std::string status = "ok";  // "ok", "error" or "ignored"
    std::string message;
    Json content;  // null by default
    std::vector<std::string> output_paths;
    // Content that is already JSON text, written in place of `content`: large
    // answers (a file's bytes) that would otherwise need a JSON node per item.
    std::optional<std::string> content_json;

    static CommandResult ok() { return {}; }

    CommandResult& with_content(Json value) {
        content = std::move(value);
        return *this;
    }
    // The caller vouches that the text is one well-formed JSON value.
    CommandResult& with_content_json(std::string json_text) {
        content_json = std::move(json_text);
        return *this;
    }
    CommandResult& add_output_path(std::string path) {
        output_paths.push_back(std::move(path));
        return *this;
    }
    // A status "error" or "ignored" is still an answer, not a failure.
    static CommandResult with_status(std::string status, std::string message) {
        CommandResult result;
        result.status = std::move(status);
        result.message = std::move(message);
        return result;
    }

    // {"content":..,"message":..,"output_paths":[..],"status":..}
    Json to_json() const;

    // The compact JSON text of to_json(), with content_json copied in unparsed.
    std::string to_json_text() const&;
    // The same, reusing content_json's storage instead of copying it.
    std::string to_json_text() &&;
};

}  // namespace commands
