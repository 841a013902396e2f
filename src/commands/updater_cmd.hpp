#pragma once
// The "updater." commands: the function and language packs of the running
// version kept up to date from the signed releases, and the Windows installer
// of a newer application version downloaded (never run).
#include "commands/command_router.hpp"

namespace commands {

// No parameters. "ignored" with the installed version when the server's is not
// newer; "ok" with the new pack's version once it is installed.
Result<CommandResult> updater_update_functions(const CommandParams& params);
Result<CommandResult> updater_update_i18n(const CommandParams& params);

// {"version"}: the installer's local path as content.
Result<CommandResult> updater_download_app_windows_installer(const CommandParams& params);

void register_updater_commands(Router& router);

}  // namespace commands
