#pragma once
// The "i18n." commands: the language list and one language's texts, read from
// the language pack in use at every request.
#include "commands/command_router.hpp"

namespace commands {

// "i18n.load.languages": the pack's "languages.json", parsed, as content.
Result<CommandResult> i18n_load_languages(const CommandParams& params);

// "i18n.load.translation": {"app", "file-info", "raw"} of the folder named by
// "lang_code", each key present only when its file exists.
Result<CommandResult> load_translation(const CommandParams& params);

void register_i18n_commands(Router& router);

}  // namespace commands
