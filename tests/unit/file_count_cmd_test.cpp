/*
 * Checks file.count_files and files.clear through the command router, on a small tree that SetUp
 * writes for each test. The clear command gets start paths and name or path patterns, deletes the
 * files that match, and reports their number both as message and as content, so "3 3" stands for
 * three files. Besides that answer the tests look at the disk, since what must stay matters as
 * much as what must go. Links, dry runs, invalid patterns and the precedence of the path keys each
 * have a test.
 */
#include "commands/file_count_cmd.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using commands::route;
using thelib::Json;

// Joins message and content with a space, so one string covers both places where the number is
// reported. Errors get a leading "!".
std::string answer(const base::Result<commands::CommandResult>& got) {
    if (!got) return "!" + got.error().message;
    return got->message + " " + thelib::to_json_text(got->content);
}

class TreeCommands : public ::testing::Test {
protected:
    // Three files under "top" match \.tmp$. The others are near misses: x.TMP differs in case,
    // c.tmp.txt goes on after the match, and outside/d.tmp lies in another folder. The expected
    // numbers below rest on this list, so a file added here changes them.
    void SetUp() override {
        for (const char* name : {"top/a.tmp", "top/keep.txt", "top/sub/b.tmp", "top/sub/deeper/c.tmp",
                                 "top/sub/deeper/c.tmp.txt", "top/x.TMP", "outside/d.tmp"})
            temp_.write(name, "x");
    }
    std::string at(const std::string& relative) const { return temp_.at(relative); }
    // symlink_status does not follow links, so this answers for the link itself. Plain fs::exists
    // would answer for its target.
    bool exists(const std::string& relative) const { return fs::exists(fs::symlink_status(root_ / relative)); }
    // The patterns arrive as JSON text, so a row can also pass entries that are not strings, such
    // as 1.5 or null.
    Json clear_params(const char* names, const char* paths = "[]") const {
        return Json{{"input_paths", {at("top")}},
                    {"includes", {{"name_patterns", Json::parse(names)}, {"path_patterns", Json::parse(paths)}}}};
    }

    // Must stay declared before root_, which is initialized from it; members are built in the
    // order of declaration.
    bwtest::TempDir temp_;
    const fs::path root_ = temp_.path();
};

TEST_F(TreeCommands, CountParameters) {
    EXPECT_EQ(answer(route("file.count_files", Json::object())), "!`input_paths` is required");
    EXPECT_EQ(answer(route("file.count_files", Json{{"input_paths", nullptr}})), "!`input_paths` must be an array");
    // Entries that are not strings, and the empty string, are skipped without an error, which
    // leaves one file to count.
    auto got = route("file.count_files", Json{{"input_paths", {1, "", nullptr, at("top/keep.txt")}}});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->message, "");
    EXPECT_EQ(got->content["total"]["file_quantity"], 1);
    EXPECT_TRUE(got->content.contains(at("top/keep.txt")));
}

TEST_F(TreeCommands, ClearByNamePattern) {
    EXPECT_EQ(answer(route("files.clear", clear_params(R"(["\\.tmp$"])"))), "3 3");
    EXPECT_FALSE(exists("top/a.tmp"));
    EXPECT_FALSE(exists("top/sub/deeper/c.tmp"));
    for (const char* kept : {"top/keep.txt", "top/x.TMP", "top/sub/deeper/c.tmp.txt", "top/sub/deeper", "outside/d.tmp"})
        EXPECT_TRUE(exists(kept)) << kept;
}

TEST_F(TreeCommands, DryRunCountsWhatARunDeletes) {
    fs::create_directory_symlink(at("outside"), at("top/out-link"));
    fs::create_symlink(at("outside/d.tmp"), at("top/file-link.tmp"));
    Json counted = clear_params(R"(["\\.tmp$"])");
    counted["dry_run"] = true;
    // The three plain matches plus the file link make 4. The d.tmp behind out-link is not counted,
    // because the walk does not enter folder links it meets.
    EXPECT_EQ(answer(route("files.clear", counted)), "4 4");
    // A dry run on a single file given directly. The unanchored "tmp" matches anywhere in its
    // name.
    Json direct = {{"input_file", at("top/a.tmp")}, {"dry_run", true}, {"includes", {{"name_patterns", {"tmp"}}}}};
    EXPECT_EQ(answer(route("files.clear", direct)), "1 1");
    for (const char* kept : {"top/a.tmp", "top/sub/deeper/c.tmp", "top/file-link.tmp", "outside/d.tmp"})
        EXPECT_TRUE(exists(kept)) << kept;

    // Only true asks for a dry run; the run then deletes the files it counted.
    counted["dry_run"] = "yes";
    EXPECT_EQ(answer(route("files.clear", counted)), "4 4");
    for (const char* gone : {"top/a.tmp", "top/sub/deeper/c.tmp", "top/file-link.tmp"})
        EXPECT_FALSE(exists(gone)) << gone;
    EXPECT_TRUE(exists("outside/d.tmp"));
}

// Names that are not UTF-8 are walked into and chosen like any other.
TEST_F(TreeCommands, ClearReachesNamesThatAreNotText) {
    temp_.write("top/\xff.tmp", "x");
    temp_.write("top/caf\xe9/e.tmp", "x");
    // The three files from SetUp plus the two written here, one with an invalid byte in its own
    // name and one below a folder with such a name.
    EXPECT_EQ(answer(route("files.clear", clear_params(R"(["\\.tmp$"])"))), "5 5");
    EXPECT_FALSE(exists("top/\xff.tmp"));
    EXPECT_FALSE(exists("top/caf\xe9/e.tmp"));
    EXPECT_TRUE(exists("top/keep.txt"));
}

TEST_F(TreeCommands, PatternRules) {
    struct Case {
        const char* names;
        const char* paths;
        const char* want;
    };
    // The (?i) row adds x.TMP to the three lower-case matches. "^/" takes all six files under
    // "top" because the walked paths are absolute. A file is chosen when any one pattern matches:
    // "^c\.tmp$" and "^keep" each find one file, which gives 2.
    const Case cases[] = {
        {"[]", "[]", "0 0"},                                   // no pattern deletes nothing
        {R"(["(?i)\\.tmp$"])", "[]", "4 4"},                   // the pattern chooses its case rules
        {"[]", R"(["/sub/deeper/"])", "2 2"},                  // path patterns see the walk's whole path text
        {"[]", R"(["^/"])", "6 6"},                            // ... which begins with the given folder
        {R"(["^c\\.tmp$", "^keep"])", "[]", "2 2"},            // names, never paths, for name patterns
        {R"(["(?<stem>\\w+)\\.TMP"])", "[]", "1 1"},           // named groups and Unicode classes
    };
    for (const auto& c : cases) {
        // Restores the files the previous row deleted, in the same temporary folder. TearDown is
        // not overridden here, so the work is done by SetUp.
        TearDown();
        SetUp();
        EXPECT_EQ(answer(route("files.clear", clear_params(c.names, c.paths))), c.want) << c.names << " " << c.paths;
    }
}

TEST_F(TreeCommands, ClassesAreUnicode) {
    for (const char* name : {"top/\u0663.log", "top/7.log", "top/x.log", "top/a\u00A0b.log", "top/a-b.log"})
        std::ofstream(root_ / name) << "x";
    // \d takes the Arabic-Indic digit U+0663 as well as 7, hence two files.
    EXPECT_EQ(answer(route("files.clear", clear_params(R"(["^\\d\\.log$"])"))), "2 2");
    // The no-break space U+00A0 counts as \s, and x.log matches the second pattern. The order of
    // the runs matters: had the digit names not been deleted just before, [\w] would match them
    // too.
    EXPECT_EQ(answer(route("files.clear", clear_params(R"(["^a\\sb", "^[\\w]\\.log$"])"))), "2 2");
    EXPECT_EQ(answer(route("files.clear", clear_params(R"(["^\\W"])"))), "0 0");
    EXPECT_TRUE(exists("top/a-b.log"));
}

TEST_F(TreeCommands, BadPatternsDeleteNothing) {
    struct Case {
        const char* names;
        const char* paths;
        const char* want;
    };
    // In the first row a valid pattern precedes the bad one, so a.tmp surviving shows that the
    // whole list is checked before anything is deleted. In the rows with a bad path pattern the
    // name pattern is valid, and the run must still stop. The error names the list at fault and
    // prints the entry with its JSON type.
    const Case cases[] = {
        {R"(["\\.tmp$", ""])", "[]", R"(!Invalid include name patterns:String(""))"},
        {R"(["\\.tmp$"])", "[1.5]", "!Invalid include path patterns:Number(1.5)"},
        {R"(["\\.tmp$"])", "[null]", "!Invalid include path patterns:Null"},
        {R"(["a(b"])", "[]", R"(!Invalid include name patterns:String("a(b"),error:"missing ): a(b")"},
        {R"(["\\.tmp$"])", R"re(["(?=x)"])re", R"re(!Invalid include path patterns:String("(?=x)"),error:"invalid perl operator: (?=")re"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer(route("files.clear", clear_params(c.names, c.paths))), c.want) << c.names << " " << c.paths;
        EXPECT_TRUE(exists("top/a.tmp"));
    }
}

TEST_F(TreeCommands, ClearPathKeys) {
    const Json names = {{"name_patterns", {"^a\\.tmp$", "^d\\.tmp$"}}};
    struct Case {
        Json params;
        const char* want;
    };
    // A key with a usable list decides alone: input_paths holding just 7 or a missing path finds
    // nothing, and input_dir beside the 7 is not tried. An empty input_paths falls through to the
    // next key, which is how "paths": 3 gets reported. Null does not fall through; it is an error.
    const Case cases[] = {
        {Json{{"includes", names}}, "!Missing parameter `input_paths`"},
        {Json{{"input_paths", "x"}, {"includes", names}}, "!input_paths must be an array"},
        {Json{{"input_paths", nullptr}, {"paths", {at("top")}}}, "!input_paths must be an array"},
        {Json{{"input_paths", Json::array()}, {"paths", 3}}, "!paths must be an array"},
        {Json{{"input_paths", {7}}, {"input_dir", at("top")}, {"includes", names}}, "0 0"},
        {Json{{"input_paths", {at("missing")}}, {"includes", names}}, "0 0"},
        {Json{{"input_paths", Json::array()}, {"input_dir", at("top")}, {"includes", names}}, "1 1"},
        {Json{{"paths", {at("outside")}}, {"input_file", at("top")}, {"includes", names}}, "1 1"},
    };
    // The rows share one tree and run in order. The row with 7 must find nothing while a.tmp still
    // exists, and only a later row deletes it through input_dir.
    for (const auto& c : cases) EXPECT_EQ(answer(route("files.clear", c.params)), c.want) << c.params.dump();
    EXPECT_FALSE(exists("top/a.tmp"));
    EXPECT_FALSE(exists("outside/d.tmp"));

    // A file given directly is matched by its own name.
    Json direct = {{"input_file", at("top/keep.txt")}, {"includes", {{"name_patterns", {"^keep"}}}}};
    EXPECT_EQ(answer(route("files.clear", direct)), "1 1");
    EXPECT_FALSE(exists("top/keep.txt"));
}

TEST_F(TreeCommands, ClearStaysInsideTheTree) {
    fs::create_directory_symlink(at("outside"), at("top/out-link"));  // a folder link out of the tree
    fs::create_directory_symlink(at("top"), at("top/sub/loop"));      // and one back up
    fs::create_symlink(at("outside/d.tmp"), at("top/file-link.tmp"));  // a file link is removed, not its target
    // a.tmp, b.tmp, c.tmp and the file link. Entering out-link would add d.tmp to the number.
    EXPECT_EQ(answer(route("files.clear", clear_params(R"(["\\.tmp$"])"))), "4 4");
    EXPECT_TRUE(exists("outside/d.tmp"));
    EXPECT_FALSE(exists("top/file-link.tmp"));
    EXPECT_TRUE(exists("top/out-link"));

    // A folder link named by the caller is followed.
    EXPECT_EQ(answer(route("files.clear", Json{{"input_paths", {at("top/out-link")}},
                                               {"includes", {{"name_patterns", {"\\.tmp$"}}}}})),
              "1 1");
    EXPECT_FALSE(exists("outside/d.tmp"));
}

}  // namespace
