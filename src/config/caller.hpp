#pragma once
// config_call: read or write one of the two settings documents ("ui",
// "file_function"), and their loading at start-up.
#include <string>

#include "thelib/error.hpp"

namespace config {

// Answers JSON text, or the error text the call is rejected with. Never throws.
thelib::Result<std::string> config_call(const std::string& scope, const std::string& action,
                                        const std::string& params);

// Loads "ui" then "file_function" at start-up; logs its own failures, never fails.
void load_user_configs();

}  // namespace config
