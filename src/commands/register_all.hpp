#pragma once
namespace commands {
class Router;
// Adds every command family's names to the table; each family registers its own.
void register_all_commands(Router& router);
}  // namespace commands
