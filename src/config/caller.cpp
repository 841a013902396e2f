#include "config/caller.hpp"

namespace config {

// Placeholder until the settings documents land.
thelib::Result<std::string> config_call(const std::string&, const std::string&, const std::string&) {
    return thelib::fail("settings are not available yet");
}

void load_user_configs() {}

}  // namespace config
