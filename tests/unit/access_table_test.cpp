/*
 * Checks the command table and the decisions of command_allowed. One test looks at the table
 * itself: its size, order, uniqueness and prefix. The others ask about single commands, first
 * varying the name for one accepted caller, then keeping an accepted name and varying the caller.
 */
#include "shell/access_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using shell::CallOrigin;
using shell::command_allowed;

const CallOrigin kMain{"main", true};

TEST(AccessTable, HoldsEachOfTheNinetySevenCommandsOnceInOrder) {
    auto all = shell::allowed_commands();
    EXPECT_EQ(all.size(), 97u);
    // is_sorted accepts equal neighbours, so a duplicate is caught by the set's size below.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(std::set<std::string_view>(all.begin(), all.end()).size(), all.size());
    for (auto name : all) EXPECT_TRUE(name.starts_with("plugin:")) << name;
}

TEST(AccessTable, AllowsWhatTheInterfaceCalls) {
    for (const char* name : {"plugin:app|version", "plugin:app|name", "plugin:process|restart", "plugin:dialog|open",
                             "plugin:dialog|save", "plugin:event|listen", "plugin:updater|check",
                             "plugin:updater|download_and_install", "plugin:window|title",
                             "plugin:window|inner_size", "plugin:window|internal_toggle_maximize",
                             "plugin:os|platform", "plugin:webview|internal_toggle_devtools"})
        EXPECT_TRUE(command_allowed(name, kMain)) << name;
}

TEST(AccessTable, RefusesWhatTheGrantLeavesOut) {
    // The last four names probe exact matching: a bare plugin prefix, "plugin:" alone, a name
    // without the prefix, and an allowed name with a trailing space.
    for (const char* name :
         {"plugin:dialog|message", "plugin:dialog|ask", "plugin:dialog|confirm", "plugin:os|hostname",
          "plugin:process|exit", "plugin:clipboard-manager|write_text", "plugin:clipboard-manager|read_text",
          "plugin:window|set_title", "plugin:window|set_size", "plugin:window|close", "plugin:window|hide",
          "plugin:window|maximize", "plugin:app|", "plugin:", "action_call", "plugin:app|version "})
        EXPECT_FALSE(command_allowed(name, kMain)) << name;
}

TEST(AccessTable, OnlyTheMainWindowOfTheAppOrigin) {
    // kMain may call this command, so each refusal comes from the caller: a false flag, another
    // label, an empty label.
    EXPECT_FALSE(command_allowed("plugin:app|version", CallOrigin{"main", false}));
    EXPECT_FALSE(command_allowed("plugin:app|version", CallOrigin{"other", true}));
    EXPECT_FALSE(command_allowed("plugin:app|version", CallOrigin{"", true}));
}

}  // namespace
