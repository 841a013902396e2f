#pragma once
// "array.get": one element of an array, counted from either end.
#include "commands/command_router.hpp"

namespace commands {

Result<CommandResult> array_get(const CommandParams& params);

void register_array_commands(Router& router);

}  // namespace commands
