// "tool_data.get_all_tools" and "tool_data.get_bin_path".
#include "commands/tools_cmd.hpp"

#include <gtest/gtest.h>

#include "app/actions.hpp"
#include "functions/registry.hpp"
#include "pack_fixture.hpp"

namespace {

using thelib::Json;

// Puts a tool straight into the registry that the commands read, with no pack on disk. An entry
// with the same id is replaced. It stays for later tests in the same process until something
// clears it.
void register_tool(const std::string& id, const std::string& type, const std::string& bin) {
    functions::ToolFunction tool;
    tool.name = id;
    tool.func_type = type;
    tool.bin_path = bin;
    (*functions::init_tool_functions().lock())[id] = tool;
}

// Keeps two kinds of failure apart: a call that fails gives "failed: " and the message, while an
// unknown tool is an ordinary answer with status "error". `params` must be valid JSON, since the
// parse result is used unchecked.
std::string bin_path_answer(const char* params) {
    auto got = commands::route("tool_data.get_bin_path", *thelib::parse_json(params));
    return got ? thelib::to_json_text(got->to_json()) : "failed: " + got.error().message;
}

// Tests that compare the full lists call this first, because the registry outlives a single test
// and entries left by another one would show up.
void clear_registry() { functions::init_tool_functions().lock()->clear(); }

TEST(ToolData, EmptyRegistry) {
    clear_registry();
    auto all = commands::route("tool_data.get_all_tools", Json::object());
    ASSERT_TRUE(all);
    EXPECT_EQ(thelib::to_json_text(all->to_json()),
              R"({"content":{"exe_names":[],"items":{},"model_names":[]},"message":"","output_paths":[],"status":"ok"})");
    EXPECT_EQ(bin_path_answer(R"({"tool_name":"tool.exe.exiftool"})"),
              R"({"content":null,"message":"Tool `tool.exe.exiftool` not found.","output_paths":[],"status":"error"})");
}

// Names are sorted by byte, so "Zip" (0x5A) comes before "zip" (0x7A). Of the five tools two are
// programs, two are models, and one is in neither list.
TEST(ToolData, GroupsByTypeInByteOrder) {
    clear_registry();
    register_tool("tool.exe.zip", "tool.exe", "zip");
    register_tool("tool.exe.Zip", "tool.exe", "Zip");
    register_tool("tool.exe.as_model", "tool.model", "m");  // kind follows the type, not the id
    register_tool("tool.model.b", "tool.model", "b");
    register_tool("tool.model.odd", "other", "o");           // listed in items only
    auto all = commands::tool_data_get_all_tools(Json::object());
    ASSERT_TRUE(all);
    const Json& content = all->content;
    EXPECT_EQ(content["exe_names"], Json({"tool.exe.Zip", "tool.exe.zip"}));
    EXPECT_EQ(content["model_names"], Json({"tool.exe.as_model", "tool.model.b"}));
    EXPECT_EQ(content["items"].size(), 5u);
    EXPECT_EQ(content["items"]["tool.model.odd"]["func_type"], "other");
    EXPECT_EQ(content["items"]["tool.exe.zip"]["available"], false);
}

// The registry is not cleared, as lookups by exact id are not disturbed by other entries.
// `tool_name` wins over `name`, and a null `tool_name` counts as absent, so `name` is used. A
// missing key, a wrong type and an empty text each have their own message.
TEST(ToolData, BinPathParameters) {
    register_tool("tool.exe.a", "tool.exe", "/opt/a");
    register_tool("tool.exe.b", "tool.exe", "b");
    struct Case {
        const char* params;
        std::string want;
    };
    const Case cases[] = {
        {R"({"tool_name":"tool.exe.a","name":"tool.exe.b"})", R"({"content":"/opt/a","message":"","output_paths":[],"status":"ok"})"},
        {R"({"name":"tool.exe.b"})", R"({"content":"b","message":"","output_paths":[],"status":"ok"})"},
        {R"({"tool_name":null,"name":"tool.exe.b"})", R"({"content":"b","message":"","output_paths":[],"status":"ok"})"},
        {R"({"tool_name":"tool.exe.A"})", R"({"content":null,"message":"Tool `tool.exe.A` not found.","output_paths":[],"status":"error"})"},
        {R"({})", "failed: Missing parameter: tool_name"},
        {R"({"tool_name":3})", "failed: Invalid parameter: tool_name"},
        {R"({"tool_name":""})", "failed: Missing value for parameter: tool_name"},
    };
    for (const auto& c : cases) EXPECT_EQ(bin_path_answer(c.params), c.want) << c.params;
}

// What the interface does at start: load, then list.
TEST(ToolData, ListsTheInstalledPackThroughActionCall) {
    bwtest::DataFolder data;
    data.install_fixture_pack();
    // action_call answers JSON text, so the expected value includes the quotes. The pack has to be
    // installed before this call, and the listing below depends on what it loads.
    ASSERT_EQ(app::action_call("load.tools", "{}"), std::string("\"ok\""));
    auto answer = app::action_call("tool_data.get_all_tools", "{}");
    ASSERT_TRUE(answer);
    Json content = thelib::parse_json(*answer)->at("content");
    EXPECT_EQ(content["exe_names"], Json({"tool.exe.coreutils", "tool.exe.failing", "tool.exe.missing", "tool.exe.tar"}));
    EXPECT_EQ(content["model_names"], Json({"tool.model.tiny_model"}));
    EXPECT_EQ(content["items"]["tool.exe.tar"]["required_bin_version"], Json({{"max", "1.20"}, {"min", "1.0"}}));
}

TEST(ToolDataDeathTest, PoisonedRegistry) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Poisoning happens in the child process, so the registry of the other tests stays usable. The
    // child ends with 0 when both commands report the lock error; testing `!all` first keeps
    // error() from being read on a success.
    EXPECT_EXIT(
        {
            functions::init_tool_functions().poison();
            auto all = commands::tool_data_get_all_tools(Json::object());
            auto path = commands::tool_data_get_bin_path(Json{{"name", "tool.exe.a"}});
            bool ok = !all && all.error().message == "Failed to acquire lock TOOL_FUNCTIONS";
            ok = ok && !path && path.error().message == "Failed to acquire lock TOOL_FUNCTIONS";
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
