#include "commands/shell_cmd.hpp"

namespace commands {

// Placeholder until the process runner lands.
Result<CommandResult> run_shell_command(const std::string& program, const CommandParams&) {
    return thelib::fail(fmt::format("Failed to run command `{}`: the process runner is not built", program));
}

}  // namespace commands
