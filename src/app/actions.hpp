#pragma once
// The dispatchers behind the IPC commands action_call and
// file_function_command_invoke. Each answers the JSON text to resolve the call
// with, or the error text to reject it with. No exception escapes.
#include <string>

#include "base/error.hpp"

namespace app {

base::Result<std::string> action_call(const std::string& action, const std::string& params);

base::Result<std::string> file_function_command_invoke(const std::string& command, const std::string& params);

}  // namespace app
