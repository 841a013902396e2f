#pragma once
// The window-independent steps of start-up and exit, shared by the program and bw-ipc.
#include <string_view>

namespace app {

// Logger set-up, "main start", the platform line (naming the window shell and
// its version) and the settings load, in that order.
void start_backend(std::string_view shell_label, std::string_view shell_version);

// The setup hook's first half: stores the package version in APP_STATUS.
void store_app_version();

// The exit listener's work once the window is destroyed: logs and force-kills
// every direct child process of this process (never grandchildren).
void kill_child_processes();

}  // namespace app
