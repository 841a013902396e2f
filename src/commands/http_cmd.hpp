#pragma once
// The "http." command: one file downloaded over HTTP(S).
#include "commands/command_router.hpp"

namespace commands {

// "http.download_file": {"url", "output_file" | "output_path", "resume", "headers"}.
// Answers the output path as content and as the only output path.
Result<CommandResult> http_download_file(const CommandParams& params);

void register_http_commands(Router& router);

}  // namespace commands
