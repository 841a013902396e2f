#pragma once
// "semver.compare": compare_semver for the interface and function scripts.
#include "commands/command_router.hpp"

namespace commands {

// Reads "version1", "version2" and "operator" (texts, in that order); the content
// is the comparison's boolean.
Result<CommandResult> semver_compare(const CommandParams& params);

void register_semver_commands(Router& router);

}  // namespace commands
