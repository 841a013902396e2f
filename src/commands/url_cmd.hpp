#pragma once
// "url.open": hands a web address or a file to the desktop's default handler.
#include "commands/command_router.hpp"

namespace commands {

// Opens "url" when it is an http, https or mailto address, or the path of an
// existing file; anything else is refused. The text is passed to the handler as
// one datum, never through a shell. The content is the text, unchanged.
Result<CommandResult> url_open(const CommandParams& params);

void register_url_commands(Router& router);

}  // namespace commands
