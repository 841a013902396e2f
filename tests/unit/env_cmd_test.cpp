/*
 * Checks the environment commands against variables the tests set themselves: once through the
 * router, comparing whole replies, and once by calling the command functions directly. The scoped
 * variables must be in place before a command runs, because the expected folders are built from
 * their values.
 */
#include "commands/env_cmd.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using thelib::Json;

TEST(EnvCommands, Answers) {
    bwtest::ScopedEnv data_home("XDG_DATA_HOME", "/tmp/bw-env-data");
    bwtest::ScopedEnv home("HOME", "/tmp/bw-env-home");
    struct Case {
        const char* command;
        Json content;
    };
    // The first three rows are fixed, so the table holds only on x86_64 Linux where the debug
    // answer is false.
    const Case cases[] = {
        {"env.platform", "linux"},
        {"env.arch", "x86_64"},
        {"env.is_debug", false},
        {"env.app_data_dir", "/tmp/bw-env-data/Brambleway"},
        {"env.home_dir", "/tmp/bw-env-home"},
    };
    for (const auto& c : cases) {
        auto got = commands::route(c.command, Json::object());
        ASSERT_TRUE(got) << c.command << ": " << got.error().message;
        EXPECT_EQ(got->to_json(), Json({{"content", c.content}, {"message", ""}, {"output_paths", Json::array()},
                                        {"status", "ok"}}))
            << c.command;
    }
}

TEST(EnvCommands, FoldersFollowTheEnvironmentOnEachCall) {
    bwtest::ScopedEnv home("HOME", "/tmp/bw-env-home");
    {
        bwtest::ScopedEnv data_home("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(commands::env_app_data_dir(Json::object())->content, "/tmp/bw-env-home/.local/share/Brambleway");
    }
    {
        // A relative value counts as none: the answer is again HOME plus .local/share.
        bwtest::ScopedEnv data_home("XDG_DATA_HOME", "relative/not/used");
        EXPECT_EQ(commands::env_app_data_dir(Json::object())->content, "/tmp/bw-env-home/.local/share/Brambleway");
    }
    // Shadows the first HOME while both objects live; an answer remembered from earlier calls
    // would fail here.
    bwtest::ScopedEnv other_home("HOME", "/tmp/other-home");
    EXPECT_EQ(commands::env_home_dir(Json::object())->content, "/tmp/other-home");
}

}  // namespace
