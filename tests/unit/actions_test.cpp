/*
 * Drives two entry points that take a command name and JSON text and return either answer text or
 * an error: action_call for the app's own actions, file_function_command_invoke for commands run
 * on behalf of file functions. The table tests flatten both outcomes into one string, so order of
 * checks and wording are compared together. The later tests chain calls over a temporary folder,
 * feeding names from one answer into the next request, and end with a stub program placed on PATH
 * before the tool functions are loaded.
 */
#include "app/actions.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "functions/registry.hpp"
#include "pack_fixture.hpp"
#include "test_support.hpp"
#include "thelib/json.hpp"

namespace {

using app::action_call;
using app::file_function_command_invoke;
using thelib::Json;

// The prefix keeps an error apart from a successful answer with the same text, so one expected
// column covers both outcomes.
std::string answer(const base::Result<std::string>& result) {
    return result ? *result : "rejected: " + result.error().message;
}

TEST(ActionCall, BuiltInAnswers) {
    struct Case {
        const char* action;
        const char* params;
        const char* want;
    };
    // Answers are JSON text, which is why "ok" carries its own quotes while false does not. An
    // array for log.error and null for open.dev_tools still give {}, so neither action insists on
    // an object.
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
    // An empty string is not JSON, so even is.dev, which answers false to {} above, fails before
    // its name matters.
    auto got = action_call("is.dev", "");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message.starts_with("Failed to unpack action_params: ")) << got.error().message;
    // 200 nested arrays are well-formed JSON, so it is the limit of 128 levels that refuses them
    // and not a syntax error.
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
    // The first row pairs an empty name with unparsable parameters and gets the name error: here
    // the name is checked before parsing, the reverse of action_call. The shell prefix is matched
    // by case, so Shell.ls is merely unknown, and is.dev exists for action_call only.
    const Case cases[] = {
        {"", "not json", "rejected: file function's command caller name is empty"},
        {"shell.ls", "{}", "rejected: shell command is not allowed"},
        {"shell.xattr.x", "{}", "rejected: shell command is not allowed"},
        {"Shell.ls", "{}", "rejected: Unknown command: Shell.ls"},
        {"is.dev", "{}", "rejected: Unknown command: is.dev"},
    };
    for (const auto& c : cases) EXPECT_EQ(answer(file_function_command_invoke(c.command, c.params)), c.want) << c.command;
    // path.exists passes the name guards, so the broken JSON is what gets reported.
    auto bad = file_function_command_invoke("path.exists", "{");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("Failed to unpack command_params: "));
}

// A name that is not UTF-8 is answered with "\udcXX" escapes, as a page's
// script writes it back, and that text reaches the same entry again.
TEST(FileFunctionCommandInvoke, NamesThatAreNotTextComeBackAsTheSameBytes) {
    bwtest::TempDir dir;
    dir.write("odd/\xff.txt", "ff");
    dir.write("odd/caf\xe9/in.txt", "e9");
    const std::string odd = dir.at("odd");
    auto call = [](const char* command, const Json& params) {
        // Names taken from an answer hold raw bytes such as 0xff, so the request is written with
        // to_json_text, which has to turn them back into escapes.
        auto got = file_function_command_invoke(command, thelib::to_json_text(params));
        EXPECT_TRUE(got) << command << ": " << got.error().message;
        return got ? thelib::parse_json(*got).value().at("content") : Json();
    };

    const std::string listed = *file_function_command_invoke("dir.list", Json{{"input_dir", odd}}.dump());
    EXPECT_NE(listed.find(R"("\udcff.txt")"), std::string::npos) << listed;
    EXPECT_NE(listed.find(R"("caf\udce9")"), std::string::npos) << listed;

    // What a page's script sends back, written out by hand.
    auto read = file_function_command_invoke("file.read", R"({"input_file":")" + odd + R"(/\udcff.txt"})");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(thelib::parse_json(*read)->at("content"), "ff");

    // Each full path from the listing goes straight back in. The file is read directly; the folder
    // is entered one level further through its only sub path, in.txt.
    for (const auto& name : call("dir.list", {{"input_dir", odd}, {"is_full_path", true}})) {
        const Json entry = call("path.read", {{"path", name}, {"list_sub_paths", true}});
        EXPECT_TRUE(entry["is_exists"]) << thelib::debug_quote(name.get<std::string>());
        if (entry["is_file"]) EXPECT_EQ(call("file.read", {{"input_file", name}}), "ff");
        if (entry["is_dir"]) {
            EXPECT_EQ(entry["file_name"], "caf\xe9");
            EXPECT_EQ(call("file.read", {{"input_file", entry["sub_paths"][0]}}), "e9");
        }
    }
    // The input folder counts too: odd and the folder inside it make 2, and the two text files
    // make the other 2.
    const Json counted = call("file.count_files", {{"input_paths", {odd}}});
    EXPECT_EQ(counted["total"]["dir_quantity"], 2);
    EXPECT_EQ(counted["total"]["file_quantity"], 2);
}

TEST(FileFunctionCommandInvoke, XattrReachesTheRouter) {
    // The router hands it to the process runner, whatever that answers.
    auto got = file_function_command_invoke("shell.xattr", "{}");
    // Either outcome passes as long as it is not the guard's refusal, so the exact name
    // shell.xattr is exempt while shell.xattr.x is refused above.
    if (!got) {
        EXPECT_NE(got.error().message, "shell command is not allowed");
    }
}

// The shipped pack's metadata program, here one found first on PATH that prints
// its arguments one a line: what a file function passes reaches it unchanged,
// an option that would run code does not reach it at all.
TEST(FileFunctionCommandInvoke, MetadataProgramTakesArgumentsButNoCode) {
    bwtest::DataFolder data;
    const std::string program = data.write_file("bin/exiftool", "#!/bin/sh\nprintf '%s\\n' \"$@\"\n");
    ::chmod(program.c_str(), 0755);
    // The stub's folder goes in front of the existing PATH so that it wins over an installed
    // exiftool, while sh and other programs stay reachable.
    bwtest::ScopedEnv path("PATH", (data.root() / "bin").string() + ":" + std::getenv("PATH"));
    ASSERT_TRUE(functions::load_tool_functions());

    // The arguments with which "file.strip_metadata" writes a copy.
    const Json shipped =
        Json::array({"-all=", "-tagsfromfile", "@", "-icc_profile", "-exif:orientation", "-o", "./out.jpg", "in.jpg"});
    auto ran = file_function_command_invoke("tool.exe.exiftool", Json{{"arguments", shipped}}.dump());
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(thelib::parse_json(*ran)->at("content"),
              "-all=\n-tagsfromfile\n@\n-icc_profile\n-exif:orientation\n-o\n./out.jpg\nin.jpg");

    // The refused option sits in a nested list, so the check has to look inside nested arguments.
    // The error names -if and not the -j before it.
    const Json code = {"-j", {"-if", "print `id`"}, "in.jpg"};
    EXPECT_EQ(answer(file_function_command_invoke("tool.exe.exiftool", Json{{"arguments", code}}.dump())),
              "rejected: Option -if is not allowed");
}

}  // namespace
