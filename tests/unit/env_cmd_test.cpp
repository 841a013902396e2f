#include "commands/env_cmd.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using thelib::Json;

TEST(EnvCommands, Answers) {
    setenv("XDG_DATA_HOME", "/tmp/bw-env-data", 1);
    setenv("HOME", "/tmp/bw-env-home", 1);
    struct Case {
        const char* command;
        Json content;
    };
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
    setenv("HOME", "/tmp/bw-env-home", 1);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(commands::env_app_data_dir(Json::object())->content, "/tmp/bw-env-home/.local/share/Brambleway");
    setenv("XDG_DATA_HOME", "relative/not/used", 1);
    EXPECT_EQ(commands::env_app_data_dir(Json::object())->content, "/tmp/bw-env-home/.local/share/Brambleway");
    setenv("HOME", "/tmp/other-home", 1);
    EXPECT_EQ(commands::env_home_dir(Json::object())->content, "/tmp/other-home");
}

}  // namespace
