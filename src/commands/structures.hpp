#pragma once
// The answer of every routed command.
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

    static CommandResult ok() { return {}; }

    CommandResult& with_content(Json value) {
        content = std::move(value);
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
};

}  // namespace commands
