/*
 * Tests reading metadata through an external program, with a shell script standing in for
 * exiftool. ToolAccess tells the reader whether the tool is usable and where it is, so most tests
 * hand in their own callbacks, and STUB_MODE picks what the script prints. Two layers are covered:
 * `read_metadata` reports a failure, while `get_metadata` logs it and still succeeds with an empty
 * tree or what the program can read itself. The last tests go through the router and the
 * registered tool instead.
 */
#include "thelib/exiftool.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "commands/command_router.hpp"
#include "functions/registry.hpp"
#include "image_fixture.hpp"
#include "image_samples.hpp"
#include "pack_fixture.hpp"
#include "test_support.hpp"
#include "thelib/file_attribute.hpp"

namespace {

namespace fs = std::filesystem;
using thelib::Json;
using thelib::ToolAccess;

// A metadata program whose answer is chosen by STUB_MODE; without it, it
// prints nothing (which also passes a version check).
constexpr const char* kStub = R"(#!/bin/sh
case "$STUB_MODE" in
  blank) printf '  \n\t\n' ;;
  garbage) echo '[{"File":{}}] trailing' ;;
  first) echo '[{"File":{"FileName":"a"},"EXIF":{"Make":"X"}},{"File":{"FileName":"b"}}]' ;;
  empty) echo '[]' ;;
  object) echo '{"File":{}}' ;;
  fail) echo '  bad input ' >&2; exit 1 ;;
  args) printf '[{"args":["%s","%s","%s"],"count":%d}]' "$1" "$2" "$3" "$#" ;;
  slow) sleep 30 ;;
esac
)";

// Gives each test a data folder with the script and a text file named as a photo, and captures the
// log from before the first call until TearDown.
class Metadata : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = bwtest::LogCapture::install();
        stub_ = data_.write_file("bin/fake-exiftool", kStub);
        // The script is started as a program of its own, so it needs the execute bit.
        chmod(stub_.c_str(), 0755);
        target_ = data_.write_file("photo.jpg", "not really a photo");
    }
    void TearDown() override { thelib::log::uninstall(); }
    // The first callback says the tool is usable, the second gives its path. The second holds
    // `this`, so the value must not outlive the fixture.
    ToolAccess stub_tool() const {
        return {[](const std::string&) -> base::Result<bool> { return true; },
                [this](const std::string&) -> base::Result<std::string> { return stub_; }};
    }
    // An error line of the metadata reader that begins with `message`.
    bool logged(const std::string& message) const {
        // Compares only the start of a line, so the JSON parser's message need not be spelled out
        // with its position and details.
        for (const auto& line : log_->lines())
            if (line.starts_with("ERROR project::thelib::file_attribute: Failed to get metadata by exiftool: " + message))
                return true;
        return false;
    }

    bwtest::DataFolder data_;
    std::shared_ptr<bwtest::LogCapture> log_;
    std::string stub_;
    std::string target_;
};

TEST_F(Metadata, EachOutputOfTheProgram) {
    struct Case {
        const char* mode;
        const char* want;
        const char* logged;  // the failure's text, or nullptr for no log line
    };
    // Blank output is an empty tree and no error, unlike output that is not JSON. Of an array the
    // first element is taken, and its keys come out sorted, EXIF before File. An empty array or a
    // bare object has no first element to take and gives null, also without a log line.
    const Case cases[] = {
        {"blank", "{}", nullptr},
        {"garbage", "{}", "[json.exception.parse_error"},
        {"first", R"({"EXIF":{"Make":"X"},"File":{"FileName":"a"}})", nullptr},
        {"empty", "null", nullptr},
        {"object", "null", nullptr},
        {"fail", "{}", "bad input"},
    };
    for (const auto& c : cases) {
        bwtest::ScopedEnv mode("STUB_MODE", c.mode);
        auto got = thelib::get_metadata(target_, stub_tool());
        ASSERT_TRUE(got) << c.mode;
        EXPECT_EQ(thelib::to_json_text(*got), c.want) << c.mode;
        if (c.logged) {
            EXPECT_TRUE(logged(c.logged)) << c.mode;
        }
    }
    // Only the failing cases wrote a line.
    size_t lines = 0;
    // The loop looks only for lines that must exist. This count covers the rows with nullptr: one
    // line from `garbage`, one from `fail`, and nothing from the rest.
    for (const auto& line : log_->lines()) lines += line.starts_with("ERROR project::thelib::file_attribute") ? 1 : 0;
    EXPECT_EQ(lines, 2u);
}

TEST_F(Metadata, UnusableToolGivesAnEmptyTree) {
    // No path callback is given, so this also requires that the path is not asked for once the
    // tool is reported unusable.
    ToolAccess missing{[](const std::string&) -> base::Result<bool> { return false; }, nullptr};
    auto got = thelib::get_metadata(target_, missing);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, Json::object());
    const std::string message = "Tool `tool.exe.exiftool` not available, please install it first.";
    EXPECT_TRUE(log_->has("ERROR project::thelib::exiftool: " + message));
    EXPECT_TRUE(logged(message));

    // Here the availability check itself fails. Its message carries the id it was given, which
    // shows the reader asks for tool.exe.exiftool.
    ToolAccess broken{[](const std::string& id) -> base::Result<bool> { return base::fail("Unknown tool type: " + id); },
                      nullptr};
    EXPECT_EQ(thelib::get_metadata(target_, broken), Json::object());
    EXPECT_TRUE(logged("Unknown tool type: tool.exe.exiftool"));

    // The tool is reported usable but cannot be started, which must end in an empty tree as well.
    ToolAccess gone{[](const std::string&) -> base::Result<bool> { return true; },
                    [](const std::string&) -> base::Result<std::string> { return "/nonexistent/exiftool"; }};
    EXPECT_EQ(thelib::get_metadata(target_, gone), Json::object());
}

TEST_F(Metadata, UnusableToolGivesWhatTheProgramReadsItself) {
    ToolAccess missing{[](const std::string&) -> base::Result<bool> { return false; }, nullptr};
    const std::string exif = bwtest::jpeg_with(bwtest::exif_tiff(0x9003, "2016:05:04 03:02:01"));
    const std::string frame = bwtest::make_jpeg(4, 2, 1, bwtest::counting_bytes(8));
    // Joins two JPEGs into one that has both a date and a size: the frame's two-byte start marker,
    // then the Exif file less two bytes at each end, where a JPEG has its start and end markers,
    // then the rest of the frame. An end marker left in the middle would close the picture before
    // its size is reached.
    const std::string photo =
        data_.write_file("taken.jpg", frame.substr(0, 2) + exif.substr(2, exif.size() - 4) + frame.substr(2));
    const std::string picture = data_.write_file("drawn.png", bwtest::plain_png());
    struct Case {
        std::string path;
        const char* want;
    };
    const Case cases[] = {
        {photo,
         R"({"EXIF":{"DateTimeOriginal":"2016:05:04 03:02:01"},"File":{"FileType":"JPEG","FileTypeExtension":"jpg","ImageHeight":2,"ImageWidth":4,"MIMEType":"image/jpeg"}})"},
        {picture,
         R"({"File":{"FileType":"PNG","FileTypeExtension":"png","ImageHeight":1,"ImageWidth":1,"MIMEType":"image/png"}})"},
        {target_, "{}"},  // named as a photo, but text
    };
    for (const auto& c : cases) {
        auto got = thelib::get_metadata(c.path, missing);
        ASSERT_TRUE(got) << c.path;
        EXPECT_EQ(thelib::to_json_text(*got), c.want) << c.path;
    }
    // A usable program's answer is never replaced, even when it is empty.
    bwtest::ScopedEnv mode("STUB_MODE", "blank");
    EXPECT_EQ(thelib::get_metadata(photo, stub_tool()), Json::object());
}

TEST_F(Metadata, MissingPathRunsNothing) {
    int asked = 0;
    // Counts how often availability is asked. The path is checked first, and a missing path is an
    // error for the caller, not an empty tree as with an unusable tool.
    ToolAccess counting{[&](const std::string&) -> base::Result<bool> { return ++asked, true; },
                        [this](const std::string&) -> base::Result<std::string> { return stub_; }};
    auto got = thelib::get_metadata(data_.root() / "missing.jpg", counting);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "Path not exist");
    EXPECT_EQ(asked, 0);
}

TEST_F(Metadata, PathIsNeverAnOption) {
    // In this mode the script prints its first three arguments and their number, so the parsed
    // answer is the command line it received.
    bwtest::ScopedEnv mode("STUB_MODE", "args");
    // The name "-@" is relative and only leads to the file from inside this folder.
    bwtest::ScopedWorkingDir inside(data_.root());
    ASSERT_TRUE(inside.entered());
    data_.write_file("-@", "x");  // "-@ FILE" would make the program read arguments from FILE
    auto dashed = thelib::read_metadata("-@", stub_tool());
    ASSERT_TRUE(dashed) << dashed.error().message;
    // A leading "./" turns the name into a plain path, and the count of 3 shows nothing else was
    // added.
    EXPECT_EQ(*dashed, Json::parse(R"({"args":["-j","-g","./-@"],"count":3})"));
    auto plain = thelib::read_metadata(target_, stub_tool());
    ASSERT_TRUE(plain);
    // A path that does not begin with a dash is passed unchanged.
    EXPECT_EQ((*plain)["args"][2], target_);
}

TEST_F(Metadata, SlowProgramIsStopped) {
    bwtest::ScopedEnv mode("STUB_MODE", "slow");
    auto started = std::chrono::steady_clock::now();
    auto got = thelib::read_metadata(target_, stub_tool(), std::chrono::milliseconds(300));
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "The metadata program was stopped after 300 ms");
    // The script would sleep for 30 seconds. Ten is loose enough for a busy machine, yet still
    // tells a stop from a wait, including one where the shell has ended but its `sleep` holds the
    // output open.
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(Metadata, CommandUsesTheRegisteredTool) {
    // The definition has to be in the folder before `load_tool_functions` runs, since the command
    // finds the script through the registry and not through a ToolAccess.
    data_.add_definition("executables", "exiftool",
                         Json{{"type", "tool.exe"},
                              {"profile", Json::object()},
                              {"matches", {{"platforms", {"*"}}}},
                              {"bin", {{"path", {{"*", stub_}}}, {"version_arguments", {"-ver"}}}}});
    ASSERT_TRUE(functions::load_tool_functions());
    bwtest::ScopedEnv mode("STUB_MODE", "first");
    auto got = commands::route("file.info.metadata", Json{{"input_path", target_}});
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->status, "ok");
    EXPECT_EQ(got->content["File"]["FileName"], "a");

    auto missing = commands::route("file.info.metadata", Json{{"input_file", target_ + ".gone"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Path not exist");
}

// Debian's own exiftool, found through the pack shipped beside the executable.
TEST_F(Metadata, RealExiftool) {
    // Skips where the real program cannot be executed, so the suite also runs on machines without
    // it.
    if (access("/usr/bin/exiftool", X_OK) != 0) GTEST_SKIP() << "libimage-exiftool-perl is not installed";
    ASSERT_TRUE(functions::load_tool_functions());
    std::string photo = data_.write_file("real.jpg", bwtest::jpeg_with(bwtest::exif_tiff(0x9003, "2016:05:04 03:02:01")));
    auto got = commands::route("file.info.metadata", Json{{"input_file", photo}});
    ASSERT_TRUE(got) << got.error().message;
    const Json& tree = got->content;
    ASSERT_TRUE(tree.is_object()) << tree.dump();
    EXPECT_EQ(tree["SourceFile"], photo);
    EXPECT_EQ(tree["File"]["FileName"], "real.jpg");
    // The date keeps the colons stored in the file; only file.exif.get rewrites them with dashes.
    EXPECT_EQ(tree["EXIF"]["DateTimeOriginal"], "2016:05:04 03:02:01");
}

}  // namespace
