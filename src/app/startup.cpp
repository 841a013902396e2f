#include "app/startup.hpp"

#include "config/caller.hpp"

namespace app {

// Placeholders until the logger and start-up order land.
void start_backend(std::string_view, std::string_view) { config::load_user_configs(); }

void store_app_version() {}

void kill_child_processes() {}

}  // namespace app
