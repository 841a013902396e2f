#include "app/actions.hpp"

#include <gtest/gtest.h>

namespace {

using app::action_call;
using app::file_function_command_invoke;

std::string answer(const base::Result<std::string>& result) {
    return result ? *result : "rejected: " + result.error().message;
}

TEST(ActionCall, BuiltInAnswers) {
    struct Case {
        const char* action;
        const char* params;
        const char* want;
    };
    const Case cases[] = {
        {"is.dev", "{}", "false"},
        {"log.info", R"({"msg":"x"})", "{}"},
        {"log.error", "[1]", "{}"},
        {"open.dev_tools", "null", "{}"},
        {"load.tools", "{}", "\"ok\""},
        {"load.file.functions", "{}", "\"ok\""},
        {"no.such", "{}", "rejected: Unknown command: no.such"},
    };
    for (const auto& c : cases) EXPECT_EQ(answer(action_call(c.action, c.params)), c.want) << c.action;
}

TEST(ActionCall, ParamsAreParsedBeforeTheName) {
    auto got = action_call("is.dev", "");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message.starts_with("Failed to unpack action_params: ")) << got.error().message;
    auto deep = action_call("is.dev", std::string(200, '[') + std::string(200, ']'));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "Failed to unpack action_params: nesting deeper than 128 levels");
}

TEST(FileFunctionCommandInvoke, Guards) {
    struct Case {
        const char* command;
        const char* params;
        const char* want;
    };
    const Case cases[] = {
        {"", "not json", "rejected: file function's command caller name is empty"},
        {"shell.ls", "{}", "rejected: shell command is not allowed"},
        {"shell.xattr.x", "{}", "rejected: shell command is not allowed"},
        {"Shell.ls", "{}", "rejected: Unknown command: Shell.ls"},
        {"is.dev", "{}", "rejected: Unknown command: is.dev"},
    };
    for (const auto& c : cases) EXPECT_EQ(answer(file_function_command_invoke(c.command, c.params)), c.want) << c.command;
    auto bad = file_function_command_invoke("path.exists", "{");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("Failed to unpack command_params: "));
}

TEST(FileFunctionCommandInvoke, XattrReachesTheRouter) {
    // The router hands it to the process runner, whatever that answers.
    auto got = file_function_command_invoke("shell.xattr", "{}");
    if (!got) {
        EXPECT_NE(got.error().message, "shell command is not allowed");
    }
}

}  // namespace
