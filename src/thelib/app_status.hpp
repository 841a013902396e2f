#pragma once
// APP_STATUS: the application's version text, "unknown" until the setup hook
// stores the package version. Created once on first use, never freed.
#include <string>

#include "thelib/poison_mutex.hpp"

namespace thelib {

PoisonMutex<std::string>& app_status();

}  // namespace thelib
