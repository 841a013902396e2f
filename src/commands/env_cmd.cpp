#include "commands/env_cmd.hpp"

#include "platform/folders.hpp"
#include "thelib/sys.hpp"

namespace commands {

Result<CommandResult> env_platform(const CommandParams&) {
    return CommandResult::ok().with_content(thelib::get_os_name());
}

Result<CommandResult> env_arch(const CommandParams&) { return CommandResult::ok().with_content("x86_64"); }

// Scripts use this to pick behaviour; a debug build must not make them act differently.
Result<CommandResult> env_is_debug(const CommandParams&) { return CommandResult::ok().with_content(false); }

// A path that is not valid UTF-8 is answered with replacement characters by the
// JSON writer rather than failing.
Result<CommandResult> env_app_data_dir(const CommandParams&) {
    auto folder = TRY(thelib::get_app_data_dir());
    return CommandResult::ok().with_content(folder.string());
}

Result<CommandResult> env_home_dir(const CommandParams&) {
    auto home = platform::home_dir();
    if (!home) return base::fail("Cannot get user's home directory");
    return CommandResult::ok().with_content(home->string());
}

void register_env_commands(Router& router) {
    router.add("env.platform", env_platform, CallKind::instant);
    router.add("env.arch", env_arch, CallKind::instant);
    router.add("env.is_debug", env_is_debug, CallKind::instant);
    router.add("env.app_data_dir", env_app_data_dir);
    router.add("env.home_dir", env_home_dir);
}

}  // namespace commands
