#include "shell/plugins.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "shell/access_table.hpp"

namespace {

// A command the access table allows always has a handler, and a handler is
// never for a command the table refuses.
TEST(PluginCommands, HandledNamesAreExactlyTheAllowedOnes) {
    std::set<std::string_view> handled;
    for (const auto& command : shell::plugin_commands()) {
        EXPECT_TRUE(handled.insert(command.name).second) << "twice: " << command.name;
        EXPECT_NE(command.run, nullptr) << command.name;
    }
    const auto allowed_list = shell::allowed_commands();
    const std::set<std::string_view> allowed(allowed_list.begin(), allowed_list.end());
    for (auto name : handled) EXPECT_TRUE(allowed.contains(name)) << "handled but not allowed: " << name;
    for (auto name : allowed) EXPECT_TRUE(handled.contains(name)) << "allowed but not handled: " << name;
    EXPECT_EQ(allowed.size(), 97u);
}

}  // namespace
