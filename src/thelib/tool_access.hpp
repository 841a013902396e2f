#pragma once
// The tool registry as seen from thelib. The commands pass the process-wide
// registry; keeping it a parameter keeps thelib below functions.
#include <functional>
#include <string>

#include "base/error.hpp"

namespace thelib {

struct ToolAccess {
    std::function<Result<bool>(const std::string& id)> is_available;
    std::function<Result<std::string>(const std::string& id)> bin_path;
};

}  // namespace thelib
