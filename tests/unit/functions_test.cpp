// Definitions of file functions and tools: refusals, gates, program paths and
// the JSON forms handed to the interface.
#include <gtest/gtest.h>

#include "functions/file.hpp"
#include "functions/tool.hpp"
#include "pack_fixture.hpp"

namespace {

using functions::parse_file_function;
using functions::parse_tool_function;
using thelib::Json;

// Dereferences the result unchecked, so the text must be valid JSON.
Json parse(const char* text) { return *thelib::parse_json(text); }

// Reduces a parse to one string, "accepted" or the refusal message, so that a row in a table can
// expect either.
std::string file_outcome(const char* config) {
    auto got = parse_file_function("file.x", parse(config), "/p/files/x/worker.js", "/p/_utils/file.js");
    return got ? "accepted" : got.error().message;
}

std::string tool_outcome(const char* config) {
    auto got = parse_tool_function("tool.exe.x", parse(config), "/p/executables/x/worker.js", "/p/_utils/tool.js");
    return got ? "accepted" : got.error().message;
}

// The expected messages fix the order of the checks: type, profile, matches, platforms, app
// version, and for tools then the program path and the version arguments. A config with several
// faults reports the first one. For example, {"type":"file"} lacks both profile and matches, and
// is refused for the profile.
TEST(Definitions, RefusalMessages) {
    // This version is the one the app bounds are compared with and the one quoted in the messages.
    bwtest::DataFolder data("0.7.3");
    // Null counts as missing for profile, matches and bin.path. The profile's own type is not
    // checked, so the text "x" passes, whereas matches given as text gets as far as the platform
    // check and fails there. Type and platform names are case-sensitive: "File" and "Linux" are
    // refused.
    struct Case {
        bool tool;
        const char* config;
        const char* want;
    };
    // A shorter version ranks below a longer one that starts the same: 0.7.3 passes a minimum of
    // 0.7 but exceeds a maximum of 0.7. A bound that is not text, such as 7, is ignored, while the
    // text "x.1" is an error. In bin.path the entry for the current platform wins over "*" even
    // when it is null, so that row is refused instead of using "y". For tool.exe,
    // version_arguments must be an array, whose items may be of another type than text; tool.model
    // does without it.
    const Case cases[] = {
        // type gates, exact comparison
        {false, R"([1])", "Ignore the function, type is not file: "},
        {false, R"("file")", "Ignore the function, type is not file: "},
        {false, R"({"type":"File"})", "Ignore the function, type is not file: File"},
        {false, R"({"type":7})", "Ignore the function, type is not file: "},
        {true, R"([1])", "Ignore the function, unknown type: "},
        {true, R"({"type":"tool.EXE"})", "Ignore the function, unknown type: tool.EXE"},
        {true, R"({"type":"file"})", "Ignore the function, unknown type: file"},
        // profile and matches
        {false, R"({"type":"file"})", "Not found `profile` key in config data"},
        {false, R"({"type":"file","profile":null,"matches":{}})", "Not found `profile` key in config data"},
        {false, R"({"type":"file","profile":{}})", "Not found `matches` key in config data"},
        {true, R"({"type":"tool.model","profile":{},"matches":null})", "Not found `matches` key in config data"},
        {false, R"({"type":"file","profile":"x","matches":{"platforms":["*"]}})", "accepted"},
        // platform gate
        {false, R"({"type":"file","profile":{},"matches":"x"})", "Ignore the function, not found platforms in matches"},
        {false, R"({"type":"file","profile":{},"matches":{}})", "Ignore the function, not found platforms in matches"},
        {false, R"({"type":"file","profile":{},"matches":{"platforms":[]}})", "Ignore the function, not found platforms in matches"},
        {false, R"({"type":"file","profile":{},"matches":{"platforms":"linux"}})", "Ignore the function, not found platforms in matches"},
        {false, R"({"type":"file","profile":{},"matches":{"platforms":["windows"]}})", "Ignore the function, not match current platform: linux"},
        {false, R"({"type":"file","profile":{},"matches":{"platforms":[1]}})", "Ignore the function, not match current platform: linux"},
        {false, R"({"type":"file","profile":{},"matches":{"platforms":["Linux"]}})", "Ignore the function, not match current platform: linux"},
        {false, R"({"type":"file","profile":{},"matches":{"platforms":["windows","*"]}})", "accepted"},
        {false, R"({"type":"file","profile":{},"matches":{"platforms":["linux"]}})", "accepted"},
        // application version gate (0.7.3)
        {false, R"({"type":"file","profile":{},"matches":{"platforms":["*"],"app":{"min":"0.7"}}})", "accepted"},
        {false, R"({"type":"file","profile":{},"matches":{"platforms":["*"],"app":{"min":"0.8"}}})",
         "Ignore the function, current app version is lower than min version: 0.7.3 < 0.8"},
        {false, R"({"type":"file","profile":{},"matches":{"platforms":["*"],"app":{"max":"0.7"}}})",
         "Ignore the function, current app version is higher than max version: 0.7.3 > 0.7"},
        {false, R"({"type":"file","profile":{},"matches":{"platforms":["*"],"app":{"min":"x.1"}}})", "Invalid version format"},
        {false, R"({"type":"file","profile":{},"matches":{"platforms":["*"],"app":{"min":7,"max":"0.7.3"}}})", "accepted"},
        {true, R"({"type":"tool.model","profile":{},"matches":{"platforms":["*"],"app":{"max":"0.6"}},"bin":{"path":{"*":"m"}}})",
         "Ignore the function, current app version is higher than max version: 0.7.3 > 0.6"},
        // program path and version arguments
        {true, R"({"type":"tool.exe","profile":{},"matches":{"platforms":["*"]}})", "Not found `bin.path` key in config data"},
        {true, R"({"type":"tool.exe","profile":{},"matches":{"platforms":["*"]},"bin":"x"})", "Not found `bin.path` key in config data"},
        {true, R"({"type":"tool.exe","profile":{},"matches":{"platforms":["*"]},"bin":{"path":null}})", "Not found `bin.path` key in config data"},
        {true, R"({"type":"tool.exe","profile":{},"matches":{"platforms":["*"]},"bin":{"path":"x"}})", "Not found bin path for current platform"},
        {true, R"({"type":"tool.exe","profile":{},"matches":{"platforms":["*"]},"bin":{"path":{"windows":"x"}}})", "Not found bin path for current platform"},
        {true, R"({"type":"tool.exe","profile":{},"matches":{"platforms":["*"]},"bin":{"path":{"linux":null,"*":"y"}}})", "Not found bin path for current platform"},
        {true, R"({"type":"tool.exe","profile":{},"matches":{"platforms":["*"]},"bin":{"path":{"*":"y"}}})",
         "Missing `version_arguments` in config data for tool.exe"},
        {true, R"({"type":"tool.exe","profile":{},"matches":{"platforms":["*"]},"bin":{"path":{"*":"y"},"version_arguments":"-v"}})",
         "Missing `version_arguments` in config data for tool.exe"},
        {true, R"({"type":"tool.exe","profile":{},"matches":{"platforms":["*"]},"bin":{"path":{"*":"y"},"version_arguments":[1]}})", "accepted"},
        {true, R"({"type":"tool.model","profile":{},"matches":{"platforms":["*"]},"bin":{"path":{"*":"y"}}})", "accepted"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.tool ? tool_outcome(c.config) : file_outcome(c.config), c.want) << c.config;
}

// An app version that cannot be parsed matters just when the config sets a bound: with a minimum
// the parse fails, and without bounds the version is never compared.
TEST(Definitions, VersionGateBeforeTheVersionIsKnown) {
    bwtest::DataFolder data("unknown");
    EXPECT_EQ(file_outcome(R"({"type":"file","profile":{},"matches":{"platforms":["*"],"app":{"min":"0.1"}}})"),
              "Invalid version format");
    EXPECT_EQ(file_outcome(R"({"type":"file","profile":{},"matches":{"platforms":["*"]}})"), "accepted");
}

TEST(Definitions, ProgramPaths) {
    bwtest::DataFolder data;
    struct Case {
        const char* path;
        std::string want;
    };
    const std::string base = data.data().string();
    // A relative path with a slash is joined to the data folder and normalized, so
    // "tools/../tools/./x" ends as tools/x below it. A name without a forward slash, such as
    // "exiftool" or the Windows path, stays as written, and so does an absolute path. A number
    // under the platform's key is accepted and gives an empty path, unlike null, which is refused.
    // "tools/.." is refused too, since it resolves to the data folder itself and not to something
    // inside it.
    const Case cases[] = {
        {R"({"linux":"tools/x/x.bin","*":"y"})", base + "/tools/x/x.bin"},
        {R"({"*":"tools//x"})", base + "/tools/x"},
        {R"({"*":"exiftool"})", "exiftool"},
        {R"({"*":"/usr/bin/env"})", "/usr/bin/env"},
        {R"({"*":"C:\\x.exe"})", "C:\\x.exe"},
        {R"({"linux":5})", ""},
        {R"({"*":"tools/../tools/./x"})", base + "/tools/x"},
        // A relative path that climbs out of the data folder is refused.
        {R"({"*":"../../bin/touch"})",
         "!Invalid bin path `../../bin/touch`: a relative path must stay inside the data folder"},
        {R"({"*":"tools/../../x"})",
         "!Invalid bin path `tools/../../x`: a relative path must stay inside the data folder"},
        {R"({"*":"tools/.."})", "!Invalid bin path `tools/..`: a relative path must stay inside the data folder"},
    };
    for (const auto& c : cases) {
        // The template already has version_arguments, so the path inserted next is the one thing
        // that can cause a refusal.
        Json config = parse(R"({"type":"tool.exe","profile":{},"matches":{"platforms":["*"]},"bin":{"version_arguments":["-v"]}})");
        config["bin"]["path"] = parse(c.path);
        auto tool = parse_tool_function("tool.exe.x", config, "w", "u");
        // A leading "!" marks an expected refusal. Such a row ends here, because there is no tool
        // whose path could be read.
        if (c.want.starts_with('!')) {
            ASSERT_FALSE(tool) << c.path;
            EXPECT_EQ("!" + tool.error().message, c.want);
            continue;
        }
        ASSERT_TRUE(tool) << c.path << ": " << tool.error().message;
        EXPECT_EQ(tool->bin_path, c.want) << c.path;
    }
}

TEST(Definitions, FileFunctionJsonForm) {
    bwtest::DataFolder data;
    // The config mixes duplicates, wrong types and unknown keys to show what survives parsing.
    auto function = parse_file_function("file.x", parse(R"({
        "type": "file",
        "profile": {"title": {"en": "T"}, "summary": "S", "version": 3, "website": "https://w", "extra": 1},
        "matches": {"platforms": ["*", "*"], "extensions": ["png", "png", 4], "app": {"min": "0.1"}},
        "variables": [{"name": "q", "type": "int"}],
        "unknown": true})"), "/p/files/x/worker.js", "/p/_utils/file.js");
    ASSERT_TRUE(function) << function.error().message;
    // Platforms and extensions come out sorted and without duplicates, and the number 4 turns into
    // an empty string: ["png","png",4] gives ["","png"]. The numeric version also becomes empty,
    // and the missing authors become null. Title, summary and variables keep their JSON as given,
    // while "extra" and "unknown" are dropped.
    EXPECT_EQ(thelib::to_json_text(functions::file_function_to_json(*function)),
              R"({"func_type":"file","matches":{"app":{"max":"","min":"0.1"},"extensions":["","png"],"platforms":["*"]},)"
              R"("name":"file.x","profile":{"authors":null,"summary":"S","title":{"en":"T"},"version":"","website":"https://w"},)"
              R"("variables":[{"name":"q","type":"int"}],"worker_file":"/p/files/x/worker.js","worker_utils_file":"/p/_utils/file.js"})");
}

TEST(Definitions, ToolJsonFormAndCopies) {
    bwtest::DataFolder data;
    // The name says tool.exe but the config says tool.model; the type is taken from the config.
    auto tool = parse_tool_function("tool.exe.x", parse(R"({
        "type": "tool.model",
        "profile": {},
        "matches": {"platforms": ["linux"]},
        "variables": [1],
        "bin": {"path": {"*": "m.onnx"}, "version_arguments": ["-v", null],
                "required_version": {"min": "1.0", "max": 2}, "installation": {"auto": false}}})"), "w", "u");
    ASSERT_TRUE(tool) << tool.error().message;
    EXPECT_EQ(tool->func_type, "tool.model");
    // Unlike the extensions above, the version arguments stay a list in their given order, with
    // null turned into an empty string. The variables are not part of this form. A freshly parsed
    // tool is not available and has an empty version.
    EXPECT_EQ(thelib::to_json_text(functions::tool_function_to_json(*tool)),
              R"({"available":false,"bin_path":"m.onnx","bin_version_args":["-v",""],"func_type":"tool.model",)"
              R"("installation":{"auto":false},"matches":{"app":{"max":"","min":""},"extensions":[],"platforms":["linux"]},)"
              R"("name":"tool.exe.x","profile":{"authors":null,"summary":null,"title":null,"version":"","website":""},)"
              R"("required_bin_version":{"max":"","min":"1.0"},"version":"","worker_file":"w","worker_utils_file":"u"})");
    // The copy must own its argument list: after the push_back below, the original still holds its
    // two entries, "-v" and the empty string.
    functions::ToolFunction copy = functions::clone_tool_function(*tool);
    copy.available = true;
    copy.bin_version_args.push_back("more");
    EXPECT_FALSE(tool->available);
    EXPECT_EQ(tool->bin_version_args.size(), 2u);
}

}  // namespace
