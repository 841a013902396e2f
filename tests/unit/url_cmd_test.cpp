/*
 * Checks which targets `url.open` accepts and how it reports the ones it turns down. No handler
 * exists for an accepted target, so both tests expect an error, and the message tells a refusal
 * from a failed launch. Refusals go through the command router, while accepted targets are passed
 * straight to `commands::url_open`.
 */
#include "commands/url_cmd.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using thelib::Json;

// Every desktop lookup is pointed at an empty folder, so no handler exists and
// no program can start.
class UrlOpenTest : public ::testing::Test {
protected:
    bwtest::TempDir temp_;
    // Stands between `temp_` and the environment overrides because members are initialised in the
    // order of their declaration.
    const fs::path root_ = temp_.path();
    bwtest::ScopedEnv data_home_{"XDG_DATA_HOME", root_};
    bwtest::ScopedEnv data_dirs_{"XDG_DATA_DIRS", root_};
    bwtest::ScopedEnv config_home_{"XDG_CONFIG_HOME", root_};
    bwtest::ScopedEnv config_dirs_{"XDG_CONFIG_DIRS", root_};
};

// An unexpected success comes out as the result's JSON, which differs from the wanted error text
// and shows up in the failure message.
std::string show(const base::Result<commands::CommandResult>& result) {
    if (!result) return "error: " + result.error().message;
    return result->to_json().dump();
}

std::string refusal(const std::string& text) {
    return "error: Cannot open `" + text + "`: only http, https and mailto addresses or existing files can be opened";
}

TEST_F(UrlOpenTest, Refusals) {
    fs::create_directory(root_ / "folder");
    struct Case {
        Json params;
        std::string want;
    };
    // A null `url` is a wrong type, not a missing value. The folder exists and is still refused,
    // since only files qualify.
    const Case cases[] = {
        {Json::object(), "error: `url` is required"},
        {Json{{"url", nullptr}}, "error: `url` must be a string"},
        {Json{{"url", 5}}, "error: `url` must be a string"},
        {Json{{"url", ""}}, refusal("")},
        {Json{{"url", "javascript:alert(1)"}}, refusal("javascript:alert(1)")},
        {Json{{"url", "file:///etc/passwd"}}, refusal("file:///etc/passwd")},
        {Json{{"url", "ftp://example.invalid/x"}}, refusal("ftp://example.invalid/x")},
        {Json{{"url", "x-scheme:run"}}, refusal("x-scheme:run")},
        {Json{{"url", "http"}}, refusal("http")},
        {Json{{"url", "sh -c 'touch /tmp/pwned'; ls"}}, refusal("sh -c 'touch /tmp/pwned'; ls")},
        {Json{{"url", (root_ / "no such file").string()}}, refusal((root_ / "no such file").string())},
        {Json{{"url", (root_ / "folder").string()}}, refusal((root_ / "folder").string())},
    };
    for (const auto& c : cases) EXPECT_EQ(show(commands::route("url.open", c.params)), c.want) << c.params;
}

TEST_F(UrlOpenTest, AllowedTargetsWithoutAHandlerFailWithTheSystemText) {
    fs::path file = root_ / "notes; \"quoted\" file.txt";
    std::ofstream(file) << "hello";
    for (std::string url : {file.string(), std::string("https://example.invalid/a b;c"), std::string("HTTP://x"),
                            std::string("mailto:someone@example.invalid")}) {
        auto got = commands::url_open(Json{{"url", url}});
        ASSERT_FALSE(got) << url;
        EXPECT_FALSE(got.error().message.empty()) << url;
        EXPECT_EQ(got.error().message.find("only http, https and mailto"), std::string::npos) << url;
    }
}

}  // namespace
