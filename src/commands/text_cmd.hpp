#pragma once
// The "text." commands that function scripts use to transform texts: table
// replacement (plain and whole-word), the regular-expression trio, splitting,
// and taking a date-and-time text apart.
#include <string>
#include <string_view>

#include "commands/command_router.hpp"

namespace commands {

Result<CommandResult> text_replace(const CommandParams& params);
Result<CommandResult> text_replace_words(const CommandParams& params);
Result<CommandResult> text_regex_extract(const CommandParams& params);
Result<CommandResult> text_regex_find_all(const CommandParams& params);
Result<CommandResult> text_regex_match(const CommandParams& params);
Result<CommandResult> text_split(const CommandParams& params);
Result<CommandResult> text_datetime_split(const CommandParams& params);

// "pattern error: " and the engine's compile error, with a word on what the
// engine does not offer when the pattern used it.
std::string pattern_error_text(std::string_view pattern, std::string_view engine_error);

void register_text_commands(Router& router);

}  // namespace commands
