/*
 * Checks the font listing command against small fonts built in memory and written to a private
 * folder. The fixture points XDG_DATA_HOME and HOME at a temporary folder, so the command finds
 * that folder's fonts directory instead of the user's. Most tests add files, call listed(), which
 * goes through the command router, and compare the file names in answer order. Others call the
 * command or find_font_dir directly to check the full answer or the choice of folder.
 */
#include "commands/font_cmd.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "font_fixture.hpp"
#include "log_capture.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace fontfixture;
using bwtest::ScopedEnv;
using bwtest::TempDir;
using thelib::Json;

class FontListing : public ::testing::Test {
protected:
    // Has to stay ahead of data, home and fonts: members are initialised in declaration order, and
    // those three use its path.
    TempDir tmp;
    ScopedEnv data{"XDG_DATA_HOME", tmp.path()};
    ScopedEnv home{"HOME", tmp.path()};
    fs::path fonts = tmp / "fonts";

    void SetUp() override { fs::create_directories(fonts); }
    std::string add(const std::string& name, const std::string& bytes) const {
        return tmp.write("fonts/" + name, bytes);
    }
    // Name id 1 is the family and 4 the full name, which decides the answer's order.
    static std::string named(const std::string& full, const std::string& family = "Family") {
        return font({windows(1, family), windows(4, full)});
    }

    // The listed file names in answer order, or "!" and the error.
    std::vector<std::string> listed(const Json& params) const {
        auto result = commands::route("font.list_system_fonts", params);
        // An error becomes a single "!" line, so a table of cases can expect names or a failure in
        // the same form.
        if (!result) return {"!" + result.error().message};
        std::vector<std::string> names;
        for (const auto& info : result->content["fonts"])
            names.push_back(fs::path(info["path"].get<std::string>()).lexically_relative(fonts).string());
        return names;
    }
};

TEST_F(FontListing, AnswerShape) {
    // The record with language 2052 supplies local_name. The last one, on platform 1, keeps its
    // place and ids in the answer, but its name comes out empty.
    std::string path = add(
        "one.ttf", font({windows(1, "Fam"), windows(4, "Fam Regular"), windows(1, "Zh", 2052), {1, 0, 0, 4, "Mac"}}));
    auto result = commands::font_list_system_fonts(Json::object());
    ASSERT_TRUE(result) << result.error().message;
    Json want = {
        {"home_dir", tmp.path().string()},
        {"fonts",
         {{{"path", path},
           {"ext", "ttf"},
           {"full_name", "Fam Regular"},
           {"family_name", "Fam"},
           {"local_name", "Zh"},
           {"names",
            {{{"name", "Fam"}, {"language_id", "1033"}, {"encoding_id", "1"}, {"name_id", "1"}},
             {{"name", "Fam Regular"}, {"language_id", "1033"}, {"encoding_id", "1"}, {"name_id", "4"}},
             {{"name", "Zh"}, {"language_id", "2052"}, {"encoding_id", "1"}, {"name_id", "1"}},
             {{"name", ""}, {"language_id", "0"}, {"encoding_id", "0"}, {"name_id", "4"}}}}}}},
    };
    // Comparing the whole object makes an extra field fail as well as a missing one.
    EXPECT_EQ(result->content, want);
    EXPECT_EQ(result->status, "ok");
    EXPECT_TRUE(result->output_paths.empty());
}

TEST_F(FontListing, ExtensionFilter) {
    add("a.ttf", named("A"));
    add("b.TTF", named("B"));
    add("c", named("C"));
    add("sub/d.otf", named("D"));
    struct Case {
        Json params;
        std::vector<std::string> want;
    };
    // Matching is case-sensitive: "ttf" does not take b.TTF. An empty array filters nothing, while
    // null is an error. The non-string 5 acts like an empty extension and so lets in c, which has
    // none.
    const Case cases[] = {
        {Json::object(), {"a.ttf", "b.TTF", "c", "sub/d.otf"}},
        {{{"exts", Json::array()}}, {"a.ttf", "b.TTF", "c", "sub/d.otf"}},
        {{{"exts", {"ttf"}}}, {"a.ttf"}},
        {{{"exts", {"ttf", 5}}}, {"a.ttf", "c"}},
        {{{"exts", {"otf", "TTF"}}}, {"b.TTF", "sub/d.otf"}},
        {{{"exts", nullptr}}, {"!exts must be an array"}},
        {{{"exts", "ttf"}}, {"!exts must be an array"}},
    };
    for (const auto& c : cases) EXPECT_EQ(listed(c.params), c.want) << c.params.dump();
}

TEST_F(FontListing, SortedByFullNameStableInListingOrder) {
    add("z.ttf", named("Beta"));
    // Its only name is on platform 1 and comes out empty, so this file sorts ahead of the others.
    add("mac.ttf", font({{1, 0, 0, 4, "Mac Only"}}));
    add("x1.ttf", named("Alpha"));
    add("x2.ttf", named("Alpha"));
    add("y.ttf", named("Alpha Bold"));
    std::vector<std::string> alphas;  // the two equal names keep the folder's order
    // The folder's own order is not predictable, so it is read here, not assumed.
    for (const auto& entry : fs::directory_iterator(fonts)) {
        std::string name = entry.path().filename().string();
        if (name == "x1.ttf" || name == "x2.ttf") alphas.push_back(name);
    }
    EXPECT_EQ(listed(Json::object()), (std::vector<std::string>{"mac.ttf", alphas[0], alphas[1], "y.ttf", "z.ttf"}));
}

TEST_F(FontListing, UnreadableFilesAreLoggedAndLeftOut) {
    auto log = testing_support::capture_log("info");
    add("good.ttf", named("Good"));
    std::string notes = add("notes.ttf", "not a font at all\n");
    // Two faces, yet one line for the file. Its place fits the first face: "First" sorts before
    // "Good", "Second" would come after.
    add("collection.ttc",
        collection({{{"name", name_table({windows(4, "First")})}}, {{"name", name_table({windows(4, "Second")})}}}));
    // The name passes the extension filter, but a folder must not be listed as a font.
    fs::create_directory(fonts / "folder.ttf");
    auto names = listed({{"exts", {"ttf", "ttc"}}});
    thelib::log::uninstall();
    EXPECT_EQ(names, (std::vector<std::string>{"collection.ttc", "good.ttf"}));
    EXPECT_TRUE(log->has("ERROR project::commands::font_cmd: Unable to parse font file: " + notes +
                         ": not a TrueType or OpenType font"))
        << testing::PrintToString(log->lines());
}

TEST_F(FontListing, TreesAreWalkedOnceThroughLinks) {
    add("deep/er/one.ttf", named("One"));
    fs::create_directory_symlink(fonts, fonts / "deep" / "loop");
    fs::create_symlink(fonts / "deep" / "er" / "one.ttf", fonts / "link.ttf");
    auto names = listed(Json::object());
    // Both paths lead to the same font, so their full names are equal and their order depends on
    // the listing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"deep/er/one.ttf", "link.ttf"}));
}

TEST_F(FontListing, FindsTheUserFolderElseTheSystemOne) {
    TempDir system;
    EXPECT_EQ(commands::find_font_dir(system.path()), fonts);
    // Works because the folder is still empty; with it gone, the folder passed as argument is next
    // in line.
    fs::remove(fonts);
    EXPECT_EQ(commands::find_font_dir(system.path()), system.path());
    EXPECT_EQ(commands::find_font_dir(system / "missing"), std::nullopt);
    // Overrides the fixture's value until the end of the test; HOME still points at tmp.
    ScopedEnv relative("XDG_DATA_HOME", "relative/data");  // falls back to $HOME/.local/share
    tmp.write(".local/share/fonts/u.ttf", named("U"));
    EXPECT_EQ(commands::find_font_dir(system / "missing"), tmp / ".local/share/fonts");
}

TEST_F(FontListing, ListsAnInstalledFont) {
    fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(dejavu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // Copied into the fixture's folder so that it is the only font listed, whatever else the
    // system has.
    fs::copy_file(dejavu, fonts / "DejaVuSans.ttf");
    auto result = commands::font_list_system_fonts({{"exts", {"ttf"}}});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->content["fonts"].size(), 1u);
    const Json& info = result->content["fonts"][0];
    EXPECT_EQ(info["full_name"], "DejaVu Sans");
    EXPECT_EQ(info["family_name"], "DejaVu Sans");
    EXPECT_EQ(info["local_name"], "");
    EXPECT_FALSE(info["names"].empty());
}

}  // namespace
