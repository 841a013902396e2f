#pragma once
// The shell commands the page may call ("plugin:<plugin>|<command>"), as one
// table of handlers per plugin. The access table has admitted a call before
// its handler runs.
#include <span>
#include <string_view>

#include "shell/responder.hpp"
#include "thelib/json_fwd.hpp"

namespace shell {

class Shell;

struct PluginCall {
    Shell& shell;
    std::string_view name;  // in full: "plugin:app|name"
    const thelib::Json& args;
    Responder& respond;
};

using PluginHandler = void (*)(PluginCall& call);

struct PluginCommand {
    std::string_view name;
    PluginHandler run;
};

// Every command with its handler, plugin by plugin. Commands of the access
// table that this build does not carry have a handler that says so.
std::span<const PluginCommand> plugin_commands();

// Runs the command's handler; false when no handler has that name.
bool run_plugin_command(Shell& shell, std::string_view name, const thelib::Json& args, Responder& respond);

}  // namespace shell
