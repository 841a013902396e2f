#pragma once
// The one place where a command name becomes work: a table of exact names filled
// by each command family's register_* function, plus the "shell.", "tool.exe."
// and "tool.model." prefix routes.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "commands/call_kind.hpp"
#include "commands/command_result.hpp"
#include "commands/params.hpp"

namespace commands {

using Handler = std::function<Result<CommandResult>(const CommandParams&)>;

class Router {
public:
    // Registers an exact, case-sensitive name. A later registration replaces an
    // earlier one. A family marks the commands that can take long (they run a
    // program, download, unpack, work on images, walk whole trees) as
    // CallKind::long_running, e.g. router.add("zip.unzip_file", unzip_file,
    // CallKind::long_running): those run where they cannot hold up quick calls.
    // Commands that answer from memory alone are CallKind::instant.
    void add(std::string name, Handler handler, CallKind kind = CallKind::quick);
    bool knows(std::string_view name) const;
    // How a call of `command` is scheduled: as registered; "shell." and
    // "tool.exe." calls run a program and are long-running; unknown names are quick.
    CallKind kind_of(std::string_view command) const;

    Result<CommandResult> route(std::string_view command, const CommandParams& params) const;

private:
    struct Entry {
        Handler handler;
        CallKind kind;
    };
    std::unordered_map<std::string, Entry> handlers_;
};

// The process-wide table, filled on first use by register_all_commands.
const Router& router();

// route() on the process-wide table.
Result<CommandResult> route(std::string_view command, const CommandParams& params);

// "tool.model." answer once the tool check has passed: "--version"/"-v" as the
// first of "arguments" answers "is_exists"; no arguments answers status "error".
CommandResult tool_model_call(const CommandParams& params);

}  // namespace commands
