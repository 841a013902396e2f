#include "app/startup.hpp"

#include "config/caller.hpp"

namespace app {

void start_backend() { config::load_user_configs(); }

void store_app_version() {}

}  // namespace app
