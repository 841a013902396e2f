#pragma once
// The shell commands ("plugin:<plugin>|<command>") the page may call.
#include <span>
#include <string_view>

namespace shell {

struct CallOrigin {
    std::string_view window_label;  // "main" for the program's window
    bool app_origin;                // the page is served from app://localhost
};

// Every allowed command name, sorted.
std::span<const std::string_view> allowed_commands();

// True when `command` (the full name) may run for a page of `origin`: it is in
// the table, the page is local and the window is labelled "main".
bool command_allowed(std::string_view command, const CallOrigin& origin);

}  // namespace shell
