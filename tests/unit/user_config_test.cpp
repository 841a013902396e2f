/*
 * Exercises `UserConfig` against real files in a temporary data folder. Each test either puts a
 * file in place and loads it, or sets `data` in memory and looks at what a save leaves on disk.
 * Together they pin down that a failed load changes neither side, that `set` merges and `set_all`
 * replaces, and that a failed write leaves the earlier file whole. Expected messages are compared
 * word for word, so rewording one breaks a test.
 */
#include "config/user_config.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using config::UserConfig;
using thelib::Json;

class UserConfigTest : public ::testing::Test {
protected:
    // Spelled out here rather than asked of `UserConfig`, so a change in where settings are stored
    // fails the tests.
    fs::path user_folder() const { return root_ / "Brambleway" / "settings" / "user"; }
    fs::path ui_file() const { return user_folder() / "ui.json"; }
    void write_ui_file(const std::string& text) {
        fs::create_directories(user_folder());
        bwtest::write_file(ui_file(), text);
    }
    static std::string read(const fs::path& path) { return bwtest::read_file(path); }

    bwtest::TempDir temp_;
    const fs::path root_ = temp_.path();
    bwtest::ScopedEnv data_home_{"XDG_DATA_HOME", root_};
};

TEST_F(UserConfigTest, FirstLoadCreatesFoldersAndAnEmptyObject) {
    UserConfig config("user", "ui");
    // Data from before the load must be gone afterwards, even though there was no file to read.
    config.data = Json{{"stale", 1}};
    ASSERT_TRUE(config.load());
    EXPECT_EQ(config.data, Json::object());
    EXPECT_EQ(read(ui_file()), "{}");
    auto path = config.file_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, ui_file());
}

TEST_F(UserConfigTest, LoadTakesAnyJsonValue) {
    for (const char* text : {"[1,2]", " \n{\"a\": {\"b\": null}}\n", "7", "null"}) {
        write_ui_file(text);
        UserConfig config("user", "ui");
        ASSERT_TRUE(config.load()) << text;
        EXPECT_EQ(config.data, Json::parse(text)) << text;
    }
}

TEST_F(UserConfigTest, FailedLoadKeepsDataAndFile) {
    // In turn: a truncated object, two documents in one file, an empty file, and a string holding
    // a byte that is not valid UTF-8. An empty file is an error; only a missing one is started as
    // `{}`.
    const char* bad[] = {"{\"a\":", "{} {}", "", "\"\xff\""};
    for (const char* text : bad) {
        write_ui_file(text);
        UserConfig config("user", "ui");
        config.data = Json{{"kept", true}};
        EXPECT_FALSE(config.load()) << text;
        EXPECT_EQ(config.data, Json({{"kept", true}}));
        EXPECT_EQ(read(ui_file()), text);
    }
    // A directory under the file's name is a read error with the system's text, not a missing file
    // to be created.
    fs::remove(ui_file());
    fs::create_directory(ui_file());
    UserConfig config("user", "ui");
    auto folder = config.load();
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message, "Is a directory");
}

TEST_F(UserConfigTest, SavedFileFormat) {
    struct Case {
        Json data;
        const char* file;
    };
    // Two spaces of indent, no newline at the end, and empty containers kept on one line. Keys are
    // sorted by byte value, so `B` comes before `a`. Text beyond ASCII is written as it is, while
    // control characters are escaped.
    const Case cases[] = {
        {Json::parse(R"({"b":[1,2],"a":{}})"), "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2\n  ]\n}"},
        {Json::object(), "{}"},
        {Json::array(), "[]"},
        {Json::parse(R"({"a":"é \"q\" \\ \u0001","B":true})"),
         "{\n  \"B\": true,\n  \"a\": \"é \\\"q\\\" \\\\ \\u0001\"\n}"},
    };
    for (const auto& c : cases) {
        UserConfig config("user", "ui");
        config.data = c.data;
        ASSERT_TRUE(config.save());
        EXPECT_EQ(read(ui_file()), c.file);
    }
}

TEST_F(UserConfigTest, Get) {
    UserConfig config("user", "ui");
    config.data = Json{{"a", 1}};
    // The number 5 is skipped, the repeated `a` gives one key, and the absent `b` is answered with
    // null.
    auto got = config.get(Json::parse(R"(["a", 5, "b", "a"])"));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, Json::parse(R"({"a":1,"b":null})"));
    auto refused = config.get(Json::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Invalid args, require an array");
    // Names looked up in a document that is not an object give null, not an error.
    config.data = Json::array({1});
    EXPECT_EQ(*config.get(Json::array({"a"})), Json::parse(R"({"a":null})"));
    // Reading values must not create the settings file.
    EXPECT_FALSE(fs::exists(ui_file()));
}

TEST_F(UserConfigTest, SetMergesAndRewritesTheFile) {
    UserConfig config("user", "ui");
    config.data = Json{{"keep", 1}, {"x", 2}};
    // A null is stored as a value and does not delete the key. The answer holds just the
    // arguments, without the untouched `keep`.
    auto answer = config.set(Json::parse(R"({"x":null,"y":[true]})"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, Json::parse(R"({"x":null,"y":[true]})"));
    EXPECT_EQ(config.data, Json::parse(R"({"keep":1,"x":null,"y":[true]})"));
    EXPECT_EQ(Json::parse(read(ui_file())), config.data);

    // The file is rewritten from memory without being read again, so outside changes are lost, and
    // even an empty merge writes.
    write_ui_file("changed elsewhere");
    ASSERT_TRUE(config.set(Json::object()));
    EXPECT_EQ(Json::parse(read(ui_file())), config.data);

    // A null document counts as an empty object here, unlike the arrays and scalars that
    // `SetRefusals` covers.
    config.data = nullptr;
    ASSERT_TRUE(config.set(Json{{"k", "v"}}));
    EXPECT_EQ(config.data, Json({{"k", "v"}}));
}

// The settings file is the program's own: one the user keeps elsewhere and
// links in is written through, and the link stays.
TEST_F(UserConfigTest, ASettingsFileLinkedInIsWrittenThrough) {
    const fs::path kept = root_ / "dotfiles" / "ui.json";
    fs::create_directories(kept.parent_path());
    bwtest::write_file(kept, "{}");
    fs::create_directories(user_folder());
    fs::create_symlink(kept, ui_file());
    UserConfig config("user", "ui");
    ASSERT_TRUE(config.load());
    ASSERT_TRUE(config.set(Json{{"k", "v"}}));
    // A save that renamed its new file over the link's own name would fail this check.
    EXPECT_TRUE(fs::is_symlink(ui_file()));
    EXPECT_EQ(Json::parse(read(kept)), Json({{"k", "v"}}));
}

TEST_F(UserConfigTest, SetRefusals) {
    UserConfig config("user", "ui");
    auto not_object = config.set(Json::array());
    ASSERT_FALSE(not_object);
    EXPECT_EQ(not_object.error().message, "Invalid args, require an object");

    // A document that is an array or a scalar is refused, not merged into.
    for (Json data : {Json::array({1}), Json("text"), Json(3)}) {
        // This text is not JSON, so no save could have produced it; finding it again proves that
        // nothing was written.
        write_ui_file("kept");
        config.data = data;
        auto refused = config.set(Json{{"a", 1}});
        ASSERT_FALSE(refused) << data;
        EXPECT_EQ(refused.error().message, "The settings document is not an object");
        EXPECT_EQ(config.data, data);
        EXPECT_EQ(read(ui_file()), "kept");
    }
}

TEST_F(UserConfigTest, SetAllReplacesWithAnyValue) {
    UserConfig config("user", "ui");
    config.data = Json{{"a", 1}};
    auto answer = config.set_all(Json::array());
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, Json::parse(R"({"all":"ok"})"));
    EXPECT_EQ(config.get_all(), Json::array());
    EXPECT_EQ(read(ui_file()), "[]");
}

// A write cut short (here by the file-size limit, which holds even for root)
// must leave the earlier file whole and no temporary file behind.
TEST_F(UserConfigTest, FailedSaveLeavesTheOldFileWhole) {
    const std::string old_text = "{\n  \"old\": 1\n}";
    write_ui_file(old_text);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the code under test can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Only the soft limit is lowered, so it can be raised again without privileges. The old text
    // has 14 bytes and fits into 64; the 4096-byte value does not.
    rlimit limit{64, old_limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    UserConfig config("user", "ui");
    ASSERT_TRUE(config.load());
    auto saved = config.set(Json{{"new", std::string(4096, 'x')}});
    // Restored before the result is checked, because a failing ASSERT returns from the test at
    // once.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "File too large");
    EXPECT_TRUE(config.data.contains("new"));  // memory keeps the new values
    EXPECT_EQ(read(ui_file()), old_text);
    // One entry means that `ui.json` is alone and the unfinished temporary file was removed.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(user_folder())) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(UserConfigTest, SaveReportsAFolderThatCannotBeMade) {
    fs::create_directories(user_folder().parent_path());
    // A regular file holds the folder's name, so the folder cannot be created, and both save and
    // load have to report that.
    std::ofstream(user_folder()) << "a file where the folder belongs";
    UserConfig config("user", "ui");
    auto saved = config.save();
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().message.empty());
    auto loaded = config.load();
    EXPECT_FALSE(loaded);
}

}  // namespace
