/*
 * Sends command names and parameters to a router and checks which names reach a handler, what the
 * handler gets and how other names are refused. The echoing handler answers with its own
 * parameters, so the content shows what was handed over. A name without a handler makes route fail
 * with an error, whereas tool_model_call, tested directly, reports a refusal through the status
 * and message of an ordinary result.
 */
#include "commands/command_router.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "thelib/json.hpp"

namespace {

using commands::CommandResult;
using commands::Router;
using thelib::Json;

Router echo_router() {
    Router router;
    router.add("path.rename", [](const Json& p) { return CommandResult::ok().with_content(p); });
    return router;
}

TEST(Router, ExactNamesOnly) {
    Router router = echo_router();
    EXPECT_TRUE(router.route("path.rename", Json::object()));
    // Without a second dot, "tool.exe" and "tool.modelx" are plain unknown names and don't get the
    // install hint that "tool.exe." gets below.
    const char* unknown[] = {"Path.rename", "path.rename ", "", "shell", "shellx.ls", "tool.exe", "tool.modelx"};
    for (const char* name : unknown) {
        auto got = router.route(name, Json::object());
        ASSERT_FALSE(got) << name;
        EXPECT_EQ(got.error().message, std::string("Unknown command: ") + name);
    }
}

TEST(Router, HandsParamsUnchanged) {
    auto params = Json::parse(R"({"a":[1,2],"b":null})");
    auto got = echo_router().route("path.rename", params);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->content, params);
}

TEST(Router, UnavailableToolIsRefusedWithItsWholeName) {
    Router router;
    for (const char* name : {"tool.exe.", "tool.exe.nothere", "tool.model.nothere"}) {
        auto got = router.route(name, Json::object());
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message, fmt::format("Tool `{}` not available, please install it first.", name));
    }
}

TEST(ToolModelCall, Arguments) {
    struct Case {
        const char* params;
        const char* status;
        Json content;
    };
    // An argument need not be a string: [3] passes with null content, while an empty list, a bare
    // string and a missing key share one refusal.
    const Case cases[] = {
        {R"({"arguments":["--version"]})", "ok", "is_exists"},
        {R"({"arguments":["-v","x"]})", "ok", "is_exists"},
        {R"({"arguments":["--help"]})", "ok", nullptr},
        {R"({"arguments":[3]})", "ok", nullptr},
        {R"({"arguments":[]})", "error", nullptr},
        {R"({"arguments":"--version"})", "error", nullptr},
        {R"({})", "error", nullptr},
    };
    for (const auto& c : cases) {
        auto result = commands::tool_model_call(Json::parse(c.params));
        EXPECT_EQ(result.status, c.status) << c.params;
        EXPECT_EQ(result.content, c.content) << c.params;
        if (result.status == "error") {
            EXPECT_EQ(result.message, "No arguments provided.");
        }
    }
}

}  // namespace
