#pragma once
// config_call: read or write one of the two settings documents ("ui",
// "file_function"), and their loading at start-up.
#include <string>

#include "base/error.hpp"
#include "thelib/poison_mutex.hpp"

namespace config {

struct UserConfig;

// The process-wide documents, made on first use and alive until the process ends.
thelib::PoisonMutex<UserConfig>& user_ui_config();     // USER_UI_CONFIG, scope "ui"
thelib::PoisonMutex<UserConfig>& user_zerth_config();  // USER_ZERTH_CONFIG, scope "file_function"

// Answers JSON text, or the error text the call is rejected with. Never throws.
base::Result<std::string> config_call(const std::string& scope, const std::string& action,
                                        const std::string& params);

// Loads "ui" then "file_function" at start-up; logs its own failures, never fails.
void load_user_configs();

}  // namespace config
