/*
 * Picks the code that answers a command by its name: a shell. or tool.exe. prefix leads to a
 * program, tool.model. to a fixed answer, and any other name to a handler from a table. router()
 * fills the shared table once, and it is only read afterwards. kind_of() and route() test the
 * prefixes separately, so a new prefix that runs programs has to be added to both.
 */
#include "commands/command_router.hpp"

#include "commands/register_all.hpp"
#include "commands/shell_cmd.hpp"
#include "functions/registry.hpp"
#include "thelib/log.hpp"
#include "thelib/log_params.hpp"

namespace commands {
namespace {

constexpr std::string_view kTarget = "project::commands::command_router";

// Drops each occurrence, not just a leading one: "shell.a.shell.b" without "shell." is "a.b".
// `piece` must not be empty, or the search would never advance.
std::string remove_all(std::string_view text, std::string_view piece) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(piece, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        pos = hit + piece.size();
    }
    out.append(text.substr(pos));
    return out;
}

// The whole command, prefix included, is the tool's id in the registry.
Result<CommandResult> route_tool(std::string_view command, const CommandParams& params) {
    std::string id(command);
    bool available = TRY(functions::is_tool_available(id));
    if (!available) {
        LOG_ERROR(kTarget, "Tool `{}` not available.", id);
        return base::fail(fmt::format("Tool `{}` not available, please install it first.", id));
    }
    std::string bin_path = TRY(functions::get_tool_bin_path(id));
    if (command.starts_with("tool.exe.")) return run_shell_command(bin_path, params);
    return tool_model_call(params);
}

}  // namespace

// Adding a name again replaces its earlier handler and kind. Nothing is locked here, so a table
// must be filled before threads share it.
void Router::add(std::string name, Handler handler, CallKind kind) {
    handlers_[std::move(name)] = Entry{std::move(handler), kind};
}

bool Router::knows(std::string_view name) const { return handlers_.contains(std::string(name)); }

CallKind Router::kind_of(std::string_view command) const {
    if (command.starts_with("shell.") || command.starts_with("tool.exe.")) return CallKind::long_running;
    auto it = handlers_.find(std::string(command));
    // An unknown name counts as quick; route() is what refuses it.
    return it == handlers_.end() ? CallKind::quick : it->second.kind;
}

Result<CommandResult> Router::route(std::string_view command, const CommandParams& params) const {
    LOG_DEBUG(kTarget, "route - command: {}, params: {}", command,
              thelib::cut_for_log(thelib::debug_notation(thelib::params_for_log(params))));
    // Prefixes are tested before the table, so a handler added under such a name would never run.
    if (command.starts_with("shell.")) return run_shell_command(remove_all(command, "shell."), params);
    if (command.starts_with("tool.exe.") || command.starts_with("tool.model.")) return route_tool(command, params);
    auto it = handlers_.find(std::string(command));
    if (it == handlers_.end()) return base::fail(fmt::format("Unknown command: {}", command));
    return it->second.handler(params);
}

const Router& router() {
    // The language runs this initializer once even when threads race to the first call.
    // Registration must not call router() itself, as that would re-enter the unfinished
    // initialization.
    static const Router table = [] {
        Router r;
        register_all_commands(r);
        return r;
    }();
    return table;
}

Result<CommandResult> route(std::string_view command, const CommandParams& params) {
    return router().route(command, params);
}

// Runs no program. Missing arguments give an answer with status "error" rather than a failed
// Result, and a first argument other than the two version flags gives "ok" with null content.
CommandResult tool_model_call(const CommandParams& params) {
    const Json* arguments = find_param(params, "arguments");
    if (!arguments || !arguments->is_array() || arguments->empty())
        return CommandResult::with_status("error", "No arguments provided.");
    CommandResult result = CommandResult::ok();
    const Json& first = arguments->front();
    if (first == "--version" || first == "-v") result.content = "is_exists";
    return result;
}

}  // namespace commands
