#include "functions/registry.hpp"

#include <fmt/format.h>

namespace functions {

// Placeholders until the definition loaders land: both registries stay empty.
thelib::Status load_file_functions() { return {}; }
thelib::Status load_tool_functions() { return {}; }
thelib::Result<bool> is_tool_available(const std::string&) { return false; }
thelib::Result<std::string> get_tool_bin_path(const std::string& id) {
    return thelib::fail(fmt::format("Tool `{}` not found", id));
}

}  // namespace functions
