#pragma once
// The "template." commands: read access for function scripts to the template
// tree (scope / category / template / content files) of the pack in use.
#include "commands/command_router.hpp"

namespace commands {

// "template.list_templates": the templates of one category, each
// {"meta", "name", "preview"}, sorted by name.
Result<CommandResult> list_templates(const CommandParams& params);

// "template.get_template_content": the text of one content file of one template.
Result<CommandResult> load_template(const CommandParams& params);

void register_template_commands(Router& router);

}  // namespace commands
