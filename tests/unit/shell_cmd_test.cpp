// The "shell." and "tool.exe." commands: argument flattening, failures and
// "ignore_error", and which IPC command may run them.
#include "commands/shell_cmd.hpp"

#include <gtest/gtest.h>

#include "app/actions.hpp"
#include "commands/command_router.hpp"
#include "pack_fixture.hpp"

namespace {

using thelib::Json;

// The text has to be valid JSON with an array on top. Its items are handed over one by one, so
// deeper nesting is left to shell_args_from_json.
std::string flattened(const char* arguments) {
    Json values = *thelib::parse_json(arguments);
    auto got = commands::shell_args_from_json(std::vector<Json>(values.begin(), values.end()));
    if (!got) return "failed: " + got.error().message;
    return Json(*got).dump();
}

TEST(ShellArgs, Flattening) {
    struct Case {
        const char* arguments;
        const char* want;
    };
    // Nested arrays dissolve in order and empty ones vanish, while an empty string stays an
    // argument. The largest unsigned 64-bit number keeps its digits, but -9007199254740993 comes
    // out ending in 992, the nearest value a double can hold. One bad item fails the whole list,
    // and the message shows that inner item: false, not ["x",[false]].
    const Case cases[] = {
        {R"([["-a"], ["-b"], 3, -5, 2.5])", R"(["-a","-b","3","-5","2.5"])"},
        {R"([1e21, 2.0, 0.1, -0.0, 1e-7, 100])", R"(["1000000000000000000000","2","0.1","-0","0.0000001","100"])"},
        {R"([18446744073709551615, -9007199254740993, -2.5e-3])", R"(["18446744073709551615","-9007199254740992","-0.0025"])"},
        {R"([[[["deep"]], []], "", "text with blanks"])", R"(["deep","","text with blanks"])"},
        {R"(["a", null])", "failed: Invalid type of command argument : null"},
        {R"([true])", "failed: Invalid type of command argument : true"},
        {R"([["x", [false]]])", "failed: Invalid type of command argument : false"},
        {R"([{"k": [1, "v"]}])", R"(failed: Invalid type of command argument : {"k":[1,"v"]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(flattened(c.arguments), c.want) << c.arguments;
    // Shortest digits, padded: not the exact binary expansion of the double.
    EXPECT_EQ(flattened("[1.5e300]"), "[\"15" + std::string(299, '0') + "\"]");
}

std::string run(const std::string& program, const char* params) {
    auto got = commands::run_shell_command(program, *thelib::parse_json(params));
    return got ? thelib::to_json_text(got->to_json()) : "failed: " + got.error().message;
}

// Builds the expected text with the same result type and serializer as run(), so the rows state
// just the content.
std::string ok_with(const std::string& content) {
    return thelib::to_json_text(commands::CommandResult::ok().with_content(content).to_json());
}

TEST(ShellCommand, RunsAndAnswers) {
    struct Case {
        const char* program;
        const char* params;
        std::string want;
    };
    // sh takes the argument after the script as $0, so "x" is not printed and "$@" starts at 1.
    // Error text is trimmed. The presence of ignore_error decides, not its value: false, null and
    // 0 also turn a failed run or a program that cannot start into an ok answer with the error
    // text as content. A bad argument fails even then, since no program could be run with it.
    const Case cases[] = {
        {"sh", R"({"arguments": ["-c", "printf '%s,' \"$@\"", "x", [1, [2.0]], 1e21]})", ok_with("1,2,1000000000000000000000,")},
        {"sh", R"({"arguments": "-c"})", ok_with("")},  // not an array: no arguments, sh reads /dev/null
        {"sh", R"({"arguments": ["-c", "echo '  oops  ' >&2; exit 4"]})", "failed: oops"},
        {"sh", R"({"arguments": ["-c", "echo '  oops  ' >&2; exit 4"], "ignore_error": false})", ok_with("oops")},
        {"sh", R"({"arguments": ["-c", "exit 4"], "ignore_error": null})", ok_with("")},
        {"sh", R"({"arguments": [{"a": 1}], "ignore_error": true})", R"(failed: Invalid type of command argument : {"a":1})"},
        {"brambleway-no-such-program", R"({})", "failed: No such file or directory (os error 2)"},
        {"brambleway-no-such-program", R"({"ignore_error": 0})", ok_with("No such file or directory (os error 2)")},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.program, c.params), c.want) << c.params;
}

TEST(ShellCommand, LogLines) {
    auto log = bwtest::LogCapture::install();
    // One failure leaves two error lines, one from the shell layer and one from the command; with
    // ignore_error the command's line becomes a warning.
    run("sh", R"({"arguments": ["-c", "echo bad >&2; exit 1"]})");
    EXPECT_TRUE(log->has("ERROR project::thelib::shell: exec command failed: bad"));
    EXPECT_TRUE(log->has("ERROR project::commands::shell_cmd: Failed to executing command: bad"));
    run("sh", R"({"arguments": ["-c", "echo worse >&2; exit 1"], "ignore_error": 1})");
    EXPECT_TRUE(log->has("WARN project::commands::shell_cmd: Ignoring error: worse"));
    run("sh", R"({"arguments": [[null]]})");
    // The logged wording has no blank before the colon, unlike the returned message, "argument :
    // null".
    EXPECT_TRUE(log->has("ERROR project::commands::shell_cmd: Invalid type of command argument: null"));
}

TEST(ShellCommand, ShellNamesRunForActionsOnly) {
    auto ran = app::action_call("shell.sh", R"({"arguments": ["-c", "echo ran"]})");
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(*ran, ok_with("ran"));
    auto refused = app::file_function_command_invoke("shell.sh", R"({"arguments": ["-c", "echo ran"]})");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "shell command is not allowed");
    // Every "shell." is taken out of the name: "shell.shell.sh" runs sh.
    EXPECT_EQ(app::action_call("shell.shell.sh", R"({"arguments": ["-c", "echo twice"]})"), ok_with("twice"));
    // Nothing is left of the name once the prefix is gone. With ignore_error the failed start
    // still answers ok, so the test looks for content that is not empty.
    auto empty = app::action_call("shell.", R"({"ignore_error": true})");
    ASSERT_TRUE(empty);
    EXPECT_NE(*empty, ok_with(""));
}

TEST(ShellCommand, ToolExeCommandsRunTheToolsProgram) {
    bwtest::DataFolder data;
    data.install_fixture_pack();
    // Tools are looked up by name among the loaded ones, so the pack has to be installed and
    // loaded before the calls below.
    ASSERT_TRUE(app::action_call("load.tools", "{}"));
    auto version = app::action_call("tool.exe.coreutils", R"({"arguments": ["--version"]})");
    ASSERT_TRUE(version) << version.error().message;
    EXPECT_TRUE(thelib::parse_json(*version)->at("content").get<std::string>().starts_with("ls (GNU coreutils)")) << *version;
    // A file function's script reaches tools too.
    EXPECT_TRUE(app::file_function_command_invoke("tool.exe.coreutils", R"({"arguments": ["--version"]})"));
    // The message repeats the full command name with its prefix, not the bare tool name.
    auto missing = app::action_call("tool.exe.missing", R"({"arguments": ["--version"]})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Tool `tool.exe.missing` not available, please install it first.");
}

}  // namespace
