/*
 * Runs the i18n commands through the router and checks both the JSON they answer and the lines
 * they log. Each fixture test works on its own copy of the fixture pack, found through
 * XDG_DATA_HOME, so it may overwrite or delete pack files freely. SetUp has to place the pack and
 * install the log sink before a command is routed. The last test leaves the commands out and reads
 * the pack under resources/i18n directly.
 */
#include "commands/i18n_cmd.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "commands/command_router.hpp"
#include "test_support.hpp"
#include "thelib/log.hpp"
#include "thelib/sys.hpp"

namespace {

namespace fs = std::filesystem;
using commands::route;
using thelib::Json;

// Keeps each record as one line, such as "INFO Loading languages from: ...", so tests can compare
// whole lines.
struct Captured : thelib::log::Sink {
    std::vector<std::string> lines;
    void write(const thelib::log::Record& record) override {
        lines.push_back(std::string(thelib::log::level_name(record.level)) + " " + std::string(record.message));
    }
};

// A temporary data folder whose installed language pack is a copy of the fixture.
class I18nCmd : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "data");
        pack_ = *thelib::get_user_i18n_dir();
        // A recursive copy creates the pack folder itself but not its missing parents.
        fs::create_directories(pack_.parent_path());
        fs::copy(fs::path(BW_SOURCE_DIR) / "tests/fixtures/i18n", pack_, fs::copy_options::recursive);
        // Installed last, so the recorded lines start with what the command under test logs.
        log_ = std::make_shared<Captured>();
        thelib::log::install(log_, "info");
    }
    void TearDown() override { thelib::log::uninstall(); }
    // An error is recorded without stopping, as an ASSERT cannot be used in a function that
    // returns a value; the null Json then fails the caller's comparison too.
    Json content(const char* command, const Json& params) {
        auto got = route(command, params);
        EXPECT_TRUE(got) << (got ? "" : got.error().message);
        return got ? got->content : Json();
    }
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    // Declaration order matters: root_ is built from temp_, and the environment variable is set
    // from root_, all before SetUp asks for the pack's folder.
    bwtest::TempDir temp_;
    const fs::path root_ = temp_.path();
    bwtest::ScopedEnv data_home_{"XDG_DATA_HOME", root_ / "data"};
    fs::path pack_;
    std::shared_ptr<Captured> log_;
};

TEST_F(I18nCmd, LanguagesComeFromThePackInUse) {
    EXPECT_EQ(content("i18n.load.languages", Json::object()),
              Json::parse(R"([{"code":"en","name":"English"},{"code":"de","name":"Deutsch"}])"));
    ASSERT_FALSE(log_->lines.empty());
    EXPECT_EQ(log_->lines.front(), "INFO Loading languages from: " + (pack_ / "languages.json").string());

    // Any JSON value is answered as it is; its shape is the interface's affair.
    write(pack_ / "languages.json", R"({"en": "English"})");
    EXPECT_EQ(content("i18n.load.languages", Json::object()), Json::parse(R"({"en":"English"})"));
}

TEST_F(I18nCmd, BrokenOrMissingLanguageListFails) {
    write(pack_ / "languages.json", "[1,");
    auto broken = route("i18n.load.languages", Json::object());
    ASSERT_FALSE(broken);
    EXPECT_EQ(log_->lines.back(), "ERROR Failed to load languages: " + broken.error().message);

    fs::remove(pack_ / "languages.json");
    auto missing = route("i18n.load.languages", Json::object());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory");

    // Opening a folder for reading succeeds on Linux and the read then fails, so this takes
    // another path than the missing file.
    fs::create_directory(pack_ / "languages.json");
    auto folder = route("i18n.load.languages", Json::object());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message, "Is a directory");
}

TEST_F(I18nCmd, TranslationHoldsOneMemberPerExistingFile) {
    struct Case {
        const char* code;
        const char* want;
    };
    // A missing file leaves its member out instead of giving an empty object, as with "de"; an
    // unknown code such as "fr" is answered with an empty object and no error.
    const Case cases[] = {
        {"en", R"({"app":{"greeting":"Hello {0}","nav":{"process":"Process","view":"View"}},)"
               R"("file-info":{"FileSize":"Size"},"raw":{"View file metadata":"View file metadata"}})"},
        {"de", R"({"app":{"nav":{"view":"Ansicht"}}})"},
        {"fr", "{}"},
        {"", "{}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content("i18n.load.translation", {{"lang_code", c.code}}), Json::parse(c.want)) << c.code;
}

TEST_F(I18nCmd, BrokenFileGivesAnEmptyMemberAndOneErrorLine) {
    EXPECT_EQ(content("i18n.load.translation", {{"lang_code", "xx"}}),
              Json::parse(R"({"app":{"nav":{"view":"xx"}},"file-info":{"FileSize":"xx"},"raw":{}})"));
    int errors = 0;
    for (const auto& line : log_->lines) errors += line.starts_with("ERROR Failed to load language data: ");
    EXPECT_EQ(errors, 1);
}

TEST_F(I18nCmd, LanguageCodeParameter) {
    struct Case {
        Json params;
        const char* error;
    };
    const Case cases[] = {
        {Json::object(), "`lang_code` is required"},
        {Json::parse(R"({"lang_code": 5})"), "`lang_code` must be a string"},
        {Json::parse(R"({"lang_code": null})"), "`lang_code` must be a string"},
    };
    for (const auto& c : cases) {
        log_->lines.clear();
        auto got = route("i18n.load.translation", c.params);
        ASSERT_FALSE(got) << c.params.dump();
        EXPECT_EQ(got.error().message, c.error);
        // A null value counts as present: it gets the type error, and no log line is expected for
        // it.
        bool absent = !c.params.contains("lang_code");
        EXPECT_EQ(log_->lines, absent ? std::vector<std::string>{"ERROR fn load_translation: `lang_code` is required"}
                                      : std::vector<std::string>{});
    }
}

TEST_F(I18nCmd, CodesThatLeaveThePackReadNothing) {
    // A language folder beside the pack and one at an absolute place, both readable.
    fs::path beside = pack_.parent_path() / "outside";
    // If a code led to either file, the answer would hold an app member and differ from the empty
    // object.
    write(beside / "app.json", R"({"secret": 1})");
    write(root_ / "abs" / "app.json", R"({"secret": 2})");
    // Joining an absolute path in std::filesystem drops the left side, so such a code would
    // replace the pack's folder. "." and "en/.." resolve to the pack itself, which is no language
    // folder. The explicit length 4 keeps the NUL and the x; without it the string would be plain
    // "en" and would load.
    const std::string codes[] = {"../outside", "en/../../outside", (root_ / "abs").string(), "/", ".", "en/..",
                                 std::string("en\0x", 4)};
    for (const auto& code : codes)
        EXPECT_EQ(content("i18n.load.translation", {{"lang_code", code}}), Json::object()) << code;
    // Names that stay inside after resolving are still language folders.
    EXPECT_EQ(content("i18n.load.translation", {{"lang_code", "xx/../de"}}), Json::parse(R"({"app":{"nav":{"view":"Ansicht"}}})"));
}

TEST(I18nPack, ShippedPackIsComplete) {
    // Every listed language has a folder whose three files parse as objects.
    fs::path pack = fs::path(BW_SOURCE_DIR) / "resources/i18n";
    std::ifstream list(pack / "languages.json");
    Json languages = Json::parse(list);
    ASSERT_TRUE(languages.is_array());
    ASSERT_GE(languages.size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(pack / "version.txt"));
    for (const auto& language : languages) {
        std::string code = language.at("code");
        EXPECT_EQ(code.size(), 2u) << code;
        EXPECT_FALSE(language.at("name").get<std::string>().empty());
        for (const char* file : {"app.json", "file-info.json", "raw.json"}) {
            std::ifstream in(pack / code / file);
            // The stream is checked before parsing, so a missing file is reported by its name and
            // not as a parse failure.
            ASSERT_TRUE(in) << code << "/" << file;
            EXPECT_TRUE(Json::parse(in).is_object()) << code << "/" << file;
        }
    }
}

}  // namespace
