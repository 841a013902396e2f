#pragma once
// The one place where a command name becomes work: a table of exact names filled
// by each command family's register_* function, plus the "shell.", "tool.exe."
// and "tool.model." prefix routes.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "commands/command_result.hpp"
#include "commands/params.hpp"

namespace commands {

using Handler = std::function<Result<CommandResult>(const CommandParams&)>;

class Router {
public:
    // Registers an exact, case-sensitive name. A later registration replaces an earlier one.
    void add(std::string name, Handler handler);
    bool knows(std::string_view name) const;

    Result<CommandResult> route(std::string_view command, const CommandParams& params) const;

private:
    std::unordered_map<std::string, Handler> handlers_;
};

// The process-wide table, filled on first use by register_all_commands.
const Router& router();

// route() on the process-wide table.
Result<CommandResult> route(std::string_view command, const CommandParams& params);

// "tool.model." answer once the tool check has passed: "--version"/"-v" as the
// first of "arguments" answers "is_exists"; no arguments answers status "error".
CommandResult tool_model_call(const CommandParams& params);

}  // namespace commands
