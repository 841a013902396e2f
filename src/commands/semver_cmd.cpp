/*
 * Answers a version comparison as a boolean, passing any missing parameter or failed comparison
 * back as the call's error.
 */
#include "commands/semver_cmd.hpp"

#include "thelib/version.hpp"

namespace commands {

Result<CommandResult> semver_compare(const CommandParams& params) {
    std::string version1 = TRY(require_string(params, "version1"));
    std::string version2 = TRY(require_string(params, "version2"));
    std::string op = TRY(require_string(params, "operator"));
    // The operator goes between the versions here, unlike the order they are read in.
    bool answer = TRY(thelib::compare_semver(version1, op, version2));
    return CommandResult::ok().with_content(answer);
}

void register_semver_commands(Router& router) { router.add("semver.compare", semver_compare, CallKind::instant); }

}  // namespace commands
