/*
 * Runs the path commands on real files below a temporary folder and compares each answer as text.
 * The PathCommands fixture points HOME and XDG_DATA_HOME into that folder and empties the trash
 * around each test, so "~", the data folder and recycled files start from a known state. Tables of
 * parameters go through run_table() and content_of(), which turn success and failure into one
 * comparable string. The deletion tests place files on both sides of the data folder's border,
 * because that border decides between removal and the trash. ParseForTask builds on the same
 * fixture and fills the function registry with three entries.
 */
#include "commands/path_cmd.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "command_content.hpp"
#include "functions/matcher.hpp"
#include "functions/registry.hpp"
#include "log_capture.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using commands::CommandResult;
using thelib::Json;
using bwtest::TempDir;

// The content as JSON text, or "!" and the error.
std::string content_of(base::Result<CommandResult> result) {
    // A successful string result is JSON and so begins with a quote, which keeps it apart from an
    // error's bare "!".
    if (!result) return "!" + result.error().message;
    return thelib::to_json_text(result->content);
}

struct Case {
    Json params;
    std::string want;
};

// Rows are checked with EXPECT, so a wrong row does not hide the ones after it, and the printed
// parameters tell which row failed.
void run_table(base::Result<CommandResult> (*handler)(const commands::CommandParams&),
               std::initializer_list<Case> cases) {
    for (const auto& c : cases) EXPECT_EQ(content_of(handler(c.params)), c.want) << c.params;
}

class PathCommands : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp / "home");
        // A file left in the trash would make the next one of the same name be stored under
        // another name, and the tests look for exact names there.
        fs::remove_all(trash);
    }
    void TearDown() override { fs::remove_all(trash); }
    std::string at(const std::string& name) const { return (tmp / name).string(); }
    // Creates the parent folders as needed, writes the name itself as the content and returns the
    // full path. Calling it again restores a file that a command has taken away.
    std::string touch(const std::string& name) const {
        fs::create_directories((tmp / name).parent_path());
        std::ofstream(tmp / name) << name;
        return at(name);
    }
    // SetUp() does not create this folder. Tests that need it on disk make it themselves.
    fs::path data() const { return tmp / "xdg" / "Brambleway"; }
    // The order of these members matters: the two environment overrides build their values from
    // tmp, and both are in place before the trash folder is looked up.
    TempDir tmp;
    bwtest::ScopedEnv data_home_{"XDG_DATA_HOME", tmp / "xdg"};
    bwtest::ScopedEnv home_{"HOME", tmp / "home"};
    const fs::path trash = bwtest::glib_trash_dir();
};

TEST_F(PathCommands, ExistsAndSplit) {
    std::string file = touch("x/Photo.JPG");
    // The link itself is there but its target is not. path_exists follows links, so the answer is
    // false.
    fs::create_symlink(at("nowhere"), at("dangling"));
    run_table(commands::path_exists, {
                                         {{{"path", ""}}, "!Missing value for parameter: path"},
                                         {{{"input_path", nullptr}, {"path", file}}, "true"},
                                         {{{"input_path", at("dangling")}}, "false"},
                                         {{{"input_path", at("x")}}, "true"},
                                         {{{"path", 3}}, "!Invalid parameter: path"},
                                     });
    // The split is at the last dot, so "archive.tar.gz" gives the stem "archive.tar" and the
    // extension "gz". The extension is lowered while the stem keeps its case, and the root has
    // none of the three parts.
    run_table(commands::path_split, {
                                        {{{"path", "/x/Photo.JPG"}}, R"({"dir":"/x","ext":"jpg","stem":"Photo"})"},
                                        {{{"file_path", "/x/archive.tar.gz"}}, R"({"dir":"/x","ext":"gz","stem":"archive.tar"})"},
                                        {{{"file_path", "README"}}, R"({"dir":"","ext":"","stem":"README"})"},
                                        {{{"file_path", "/"}}, R"({"dir":"","ext":"","stem":""})"},
                                        {Json::object(), "!Missing parameter: file_path"},
                                    });
}

TEST_F(PathCommands, HomeForms) {
    // home + "a/x" begins with the same characters as the home folder but lies beside it, so a
    // plain prefix comparison would shorten it wrongly. A match has to end at a slash or at the
    // end of the path.
    std::string home = at("home");
    run_table(commands::path_relative_with_home_dir,
              {
                  {{{"input_paths", {home + "/docs", home, home + "a/x", "/etc"}}},
                   thelib::to_json_text(Json{"~/docs", "~", home + "a/x", "/etc"})},
                  {Json::object(), "!input_paths is required"},
                  {{{"input_paths", nullptr}}, "!input_paths must be an array"},
                  {{{"input_paths", {"/a", 1}}}, "!path must be a string: Number(1)"},
                  {{{"input_paths", {Json::array({"x"})}}}, R"(!path must be a string: Array [String("x")])"},
              });
    // A leading "~/" is replaced by the home folder. A lone "~" and a "~" further inside the path
    // stay as they are.
    run_table(commands::path_absolute_with_home_dir,
              {
                  {{{"input_paths", {"~/docs", "~", "docs/~/x"}}}, thelib::to_json_text(Json{home + "/docs", "~", "docs/~/x"})},
                  {{{"input_paths", "~/docs"}}, "!input_paths must be an array"},
              });
}

TEST_F(PathCommands, Read) {
    std::string file = touch("dir/a.TXT");
    fs::create_directory(at("empty"));
    // The path's parts are taken from its text, so they are answered even when nothing is there.
    // The lists are left out although they were asked for, which tells a missing folder from an
    // empty one.
    auto missing = commands::path_read({{"path", at("nope/b.Png")}, {"list_sub_names", true}, {"list_sub_paths", true}});
    EXPECT_EQ(missing->content, Json({{"is_exists", false}, {"is_file", false}, {"is_dir", false},
                                      {"parent_dir", at("nope")}, {"file_name", "b.Png"}, {"file_stem", "b"},
                                      {"file_ext", "png"}}));
    auto of_file = commands::path_read({{"file_path", file}, {"list_sub_paths", true}});
    EXPECT_TRUE(of_file->content["is_file"]);
    EXPECT_FALSE(of_file->content.contains("sub_paths"));
    auto of_empty = commands::path_read({{"path", at("empty")}, {"list_sub_names", true}, {"list_sub_paths", true}});
    EXPECT_EQ(of_empty->content["sub_names"], Json::array());
    EXPECT_EQ(of_empty->content["sub_paths"], Json::array());
    // The flag has to be a JSON true. The text "yes" counts as not asked and raises no error.
    auto listed = commands::path_read({{"path", at("dir")}, {"list_sub_names", "yes"}, {"list_sub_paths", true}});
    EXPECT_FALSE(listed->content.contains("sub_names"));
    EXPECT_EQ(listed->content["sub_paths"], Json::array({file}));
    EXPECT_EQ(commands::path_read({{"path", "/"}})->content["file_name"], "");
}

TEST_F(PathCommands, MakeUnusedPath) {
    touch("x/a.png");
    // A number is added only when the wanted name is taken: "a.jpg" is free and used as it is,
    // while "a.png" exists and becomes "a-1.png". An absent, empty or numeric extension keeps that
    // of the input, and null moves on to the next parameter name. An extension with slashes is
    // refused because it would lead into another folder.
    run_table(commands::path_make_unused_path,
              {
                  {{{"input_file", at("x/a.png")}, {"ext", "jpg"}}, thelib::to_json_text(at("x/a.jpg"))},
                  {{{"input_file", at("x/a.png")}}, thelib::to_json_text(at("x/a-1.png"))},
                  {{{"input_file", at("x/a.png")}, {"ext", ""}}, thelib::to_json_text(at("x/a-1.png"))},
                  {{{"input_file", at("x/a.png")}, {"ext", nullptr}, {"format", "webp"}},
                   thelib::to_json_text(at("x/a.webp"))},
                  {{{"input_file", at("x/a.png")}, {"ext", 5}}, thelib::to_json_text(at("x/a-1.png"))},
                  {{{"input_file", at("x/a.png")}, {"to_format", "../../../etc/x"}}, "!Invalid new file path"},
                  {{{"input_path", ""}}, "!Missing value for parameter: input_path"},
              });
    touch("x/a.jpg");
    touch("x/a-1.jpg");
    // With "a.jpg" and "a-1.jpg" both taken, the count goes on to 2.
    EXPECT_EQ(content_of(commands::path_make_unused_path({{"input_file", at("x/a.png")}, {"extension", "jpg"}})),
              thelib::to_json_text(at("x/a-2.jpg")));
}

TEST_F(PathCommands, Join) {
    // An absolute part discards what came before it, so "/x" and "/y" give "/y". An empty last
    // part leaves a trailing slash, a part that is not a string is skipped, and a backslash is an
    // ordinary character.
    run_table(commands::path_join, {
                                       {{{"parts", {"/x", "y", "z.txt"}}}, R"("/x/y/z.txt")"},
                                       {{{"parts", {"/x", "/y"}}}, R"("/y")"},
                                       {{{"parts", {"/x/", "y"}}}, R"("/x/y")"},
                                       {{{"parts", {"x", ""}}}, R"("x/")"},
                                       {{{"parts", {"", "x"}}}, R"("x")"},
                                       {{{"parts", {"a\\b", "c"}}}, R"("a\\b/c")"},
                                       {{{"parts", {1, "x"}}}, R"("x")"},
                                       {{{"parts", Json::array()}}, R"("")"},
                                       {Json::object(), "!`parts` is required"},
                                       {{{"parts", "a/b"}}, "!`parts` must be an array"},
                                   });
}

// Linear in the number of parts: 800,000 parts took 46 s when each part
// copied the path built so far; now well under a second. The bound only
// catches the quadratic form.
TEST_F(PathCommands, JoinOfManyPartsIsLinear) {
    constexpr size_t kParts = 800000;
    Json parts = Json::array();
    for (size_t i = 0; i < kParts; ++i) parts.push_back(i == 0 ? "/r" : "ab");
    auto started = std::chrono::steady_clock::now();
    auto joined = commands::path_join({{"parts", std::move(parts)}});
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(joined);
    // The first part "/r" has 2 bytes and each later one adds "/ab", 3 bytes: 2 + 799,999 * 3 =
    // 2,399,999. The length shows that no part was lost.
    EXPECT_EQ(joined->content.get_ref<const std::string&>().size(), 2 + (kParts - 1) * 3);
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(PathCommands, DirList) {
    touch("d/a.png");
    touch("d/b.txt");
    fs::create_directory(at("d/png-files"));
    // Folders are listed in no fixed order, so the names are sorted before they are compared.
    auto sorted = [](base::Result<CommandResult> result) {
        if (!result) return "!" + result.error().message;
        auto list = result->content.get<std::vector<std::string>>();
        std::sort(list.begin(), list.end());
        return thelib::to_json_text(Json(list));
    };
    EXPECT_EQ(sorted(commands::dir_list({{"dir", at("d")}})), R"(["a.png","b.txt","png-files"])");
    EXPECT_EQ(sorted(commands::dir_list({{"input_dir", at("d")}, {"pattern", "\\.png$"}, {"is_full_path", true}})),
              thelib::to_json_text(Json::array({at("d/a.png")})));
    // The pattern is searched for anywhere in the name, so "png" also finds the folder
    // "png-files". The anchored pattern above leaves it out.
    EXPECT_EQ(sorted(commands::dir_list({{"dir", at("d")}, {"pattern", "png"}})), R"(["a.png","png-files"])");
    EXPECT_EQ(sorted(commands::dir_list({{"dir", at("d")}, {"pattern", "png"}, {"ignore_dir", true}})), R"(["a.png"])");
    EXPECT_EQ(sorted(commands::dir_list({{"dir", at("d")}, {"ignore_file", true}})), R"(["png-files"])");
    touch("d/\xD9\xA3.png");  // a name starting with a non-ASCII digit
    // The name begins with U+0663, which "\d" matches only when the pattern works on Unicode
    // characters and their classes. Plain ASCII matching would find nothing.
    EXPECT_EQ(sorted(commands::dir_list({{"dir", at("d")}, {"pattern", "^(?<stem>\\d+)\\.png$"}})),
              "[\"\xD9\xA3.png\"]");
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_EQ(sorted(commands::dir_list({{"dir", at("missing")}})), "[]");
    // Names that are not UTF-8 keep their bytes; a pattern sees them as text.
    touch("e/\xff.png");
    fs::create_directory(at("e/caf\xe9"));
    EXPECT_EQ(sorted(commands::dir_list({{"dir", at("e")}})), R"(["caf\udce9","\udcff.png"])");
    EXPECT_EQ(sorted(commands::dir_list({{"dir", at("e")}, {"pattern", "^\uFFFD\\.png$"}})), R"(["\udcff.png"])");
    // The flags are checked in a fixed order: with both mistyped, is_full_path is the one
    // reported. A null counts as a mistyped value here, not as an absent one.
    run_table(commands::dir_list, {
                                      {{{"dir", at("d")}, {"pattern", "("}}, "!missing ): ("},
                                      {{{"dir", at("d")}, {"pattern", nullptr}}, "!regex `pattern` must be a string"},
                                      {{{"dir", at("d")}, {"is_full_path", "true"}, {"ignore_file", 1}},
                                       "!is_full_path must be a boolean"},
                                      {{{"dir", at("d")}, {"ignore_file", 1}}, "!ignore_file must be a boolean"},
                                      {{{"dir", at("d")}, {"ignore_dir", nullptr}}, "!ignore_dir must be a boolean"},
                                  });
}

TEST_F(PathCommands, NewTempFilePath) {
    auto fresh = commands::path_new_temp_file_path(Json::object());
    std::string path = fresh->content.get<std::string>();
    EXPECT_EQ(fs::path(path).parent_path(), data() / ".temp");
    EXPECT_TRUE(path.ends_with(".tmp"));
    EXPECT_TRUE(fs::is_directory(data() / ".temp"));
    // The command picks a name and creates the folder for it, but leaves the file itself to the
    // caller.
    EXPECT_FALSE(fs::exists(path));
    auto in_dir = commands::path_new_temp_file_path({{"extension", "png"}, {"dir", at("mine")}});
    EXPECT_TRUE(in_dir->content.get<std::string>().starts_with(at("mine") + "/"));
    EXPECT_TRUE(in_dir->content.get<std::string>().ends_with(".png"));
    // A mistyped "ext" is an error even when "extension" holds a good value, and the extension is
    // checked before the folder, as the row with two bad values shows.
    run_table(commands::path_new_temp_file_path,
              {
                  {{{"ext", 5}, {"extension", "png"}}, "!ext must be a string"},
                  {{{"extension", nullptr}}, "!extension must be a string"},
                  {{{"parent_dir", false}}, "!parent_dir must be a string"},
                  {{{"ext", 1}, {"dir", 1}}, "!ext must be a string"},
                  {{{"dir", 1}}, "!dir must be a string"},
              });
}

TEST_F(PathCommands, DeleteRemovesOwnFilesAndTrashesTheUsers) {
    fs::create_directories(data() / "logs");
    std::ofstream(data() / "logs" / "old.log") << "log";
    std::string users = touch("docs/report.txt");
    // This folder's name begins with that of the data folder, so comparing paths as plain text
    // would take it for the program's own and delete the file for good. It belongs to the user and
    // has to end in the trash.
    std::string lookalike = touch("xdg/Brambleway2/keep.txt");
    std::string outside_target = touch("elsewhere/target.txt");
    fs::create_symlink(outside_target, data() / "link.txt");
    auto deleted = commands::path_delete(
        {{"input_paths",
          {(data() / "logs").string(), (data() / "gone").string(), (data() / "link.txt").string(), users, lookalike,
           "", 7}}});
    ASSERT_TRUE(deleted) << deleted.error().message;
    // Five of the seven entries count: the logs, the missing "gone", the link and the two user
    // files. The empty string and the number are skipped, and a path that is already missing
    // inside the data folder counts as deleted.
    EXPECT_EQ(deleted->content, 5);
    EXPECT_FALSE(fs::exists(data() / "logs"));
    // symlink_status looks at the link itself. A plain exists() would follow it to the target,
    // which is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(data() / "link.txt")));
    EXPECT_TRUE(fs::exists(outside_target));  // the link was removed, not followed
    EXPECT_FALSE(fs::exists(users));
    EXPECT_FALSE(fs::exists(lookalike));
    EXPECT_TRUE(fs::exists(trash / "files" / "report.txt"));
    EXPECT_TRUE(fs::exists(trash / "info" / "report.txt.trashinfo"));
    EXPECT_TRUE(fs::exists(trash / "files" / "keep.txt"));
}

TEST_F(PathCommands, DeleteJudgesTheDataFolderByRealComponents) {
    fs::create_directories(data());
    std::string escaped = touch("escaped.txt");
    // Both spellings below begin with the data folder yet lead out of it: "up" is a link to the
    // temporary folder, and the two ".." climb from Brambleway over xdg to the same place. The
    // file is the user's either way and has to be recycled.
    fs::create_directory_symlink(tmp.path(), data() / "up");
    std::string via_dots = (data() / ".." / ".." / "escaped.txt").string();
    std::string via_link = (data() / "up" / "escaped.txt").string();
    for (const auto& path : {via_dots, via_link}) {
        touch("escaped.txt");
        ASSERT_TRUE(commands::path_delete({{"paths", {path}}}));
        EXPECT_FALSE(fs::exists(escaped));
        EXPECT_TRUE(fs::exists(trash / "files" / "escaped.txt")) << path;
        // Emptied so that the next round's file can take the name "escaped.txt" again. Otherwise
        // the check above could pass on the earlier file.
        fs::remove_all(trash);
    }
}

TEST_F(PathCommands, DeleteFailures) {
    fs::create_directories(data());
    std::string first = touch("first.txt");
    // A missing path outside the data folder is an error, unlike one inside it. Entries are
    // handled in order, so the first file is already in the trash when the second fails.
    auto failed = commands::path_delete({{"paths", {first, at("missing.txt")}}});
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().message.empty());
    EXPECT_FALSE(fs::exists(first)) << failed.error().message;  // recycled before the failure, and left there
    run_table(commands::path_delete, {
                                         {{{"input_paths", "a"}, {"paths", {"b"}}}, "!input_paths must be an array"},
                                         {{{"paths", nullptr}}, "!paths must be an array"},
                                         {Json::object(), "!parameter `input_paths` or `paths` is required"},
                                         {{{"paths", Json::array()}}, "0"},
                                     });
}

TEST_F(PathCommands, DeleteRefusesRelativePathsAndTheDataFolderItself) {
    fs::create_directories(data() / "logs");
    std::string kept = touch("kept.txt");
    // The folder is recognised by where a path leads, so a trailing slash or "logs/.." does not
    // hide it, and the message repeats the path as it was given. In two rows a harmless or
    // existing path comes first, to show that the whole list is judged before the first deletion.
    run_table(
        commands::path_delete,
        {
            {{{"paths", {"logs"}}}, "!Refusing to delete a relative path: logs"},
            {{{"paths", {kept, "./x"}}}, "!Refusing to delete a relative path: ./x"},
            {{{"paths", {data().string()}}},
             "!Refusing to delete the data folder or a folder that holds it: " + data().string()},
            {{{"paths", {data().string() + "/"}}},
             "!Refusing to delete the data folder or a folder that holds it: " + data().string() + "/"},
            {{{"paths", {(data() / "logs" / "..").string()}}},
             "!Refusing to delete the data folder or a folder that holds it: " + (data() / "logs" / "..").string()},
            {{{"paths", {kept, at("xdg")}}},
             "!Refusing to delete the data folder or a folder that holds it: " + at("xdg")},
            {{{"paths", {"/"}}}, "!Refusing to delete the data folder or a folder that holds it: /"},
        });
    EXPECT_TRUE(fs::exists(data() / "logs"));
    EXPECT_TRUE(fs::exists(kept));  // refused before anything was touched
}

// A folder inside the data folder is swapped for a link to an outside folder
// while files below it are deleted: the removal never follows the link.
TEST_F(PathCommands, DeleteInsideTheDataFolderIsRaceFree) {
    fs::create_directories(data() / "a");
    std::string outside = touch("outside/victim.txt");
    fs::create_directory_symlink(tmp / "outside", data() / "b");
    // This descriptor stays with the real folder whichever of the two names it carries, so each
    // round can put its file there while the names are being swapped.
    const int real_folder = ::open((data() / "a").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Checked before the thread starts: returning from the test with a running thread not yet
    // joined would end the whole process.
    ASSERT_GE(real_folder, 0);
    std::atomic<bool> stop = false;
    // RENAME_EXCHANGE swaps the two names in one step, so neither is ever absent and each lookup
    // meets either the folder or the link.
    std::thread swapper([&] {
        while (!stop) ::renameat2(AT_FDCWD, (data() / "a").c_str(), AT_FDCWD, (data() / "b").c_str(), RENAME_EXCHANGE);
    });
    // Judged while "a" is the link, the path is the user's and goes to the
    // trash, as it should; what must never happen is a hard delete. A second
    // name of the outside file tells them apart: the trash keeps the file.
    const fs::path witness = tmp / "witness";
    fs::create_hard_link(outside, witness);
    int hard_deleted = 0;
    for (int i = 0; i < 2000; ++i) {
        ::close(::openat(real_folder, "victim.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        (void)commands::path_delete({{"paths", {(data() / "a" / "victim.txt").string()}}});
        // The outside file is untouched in this round, so there is nothing to count or to rebuild.
        if (fs::exists(outside)) continue;
        // A file moved to the trash keeps its second name and the count stays at 2. A count of 1
        // means that the witness is the last name left, so the file was really deleted.
        if (fs::hard_link_count(witness) == 1) ++hard_deleted;
        // The old witness has to go first, because creating a hard link fails when the name
        // exists. The new pair then starts the next round with a count of 2.
        fs::remove(witness);
        touch("outside/victim.txt");
        fs::create_hard_link(outside, witness);
    }
    stop = true;
    // The thread uses local variables by reference, so it has to end before they do.
    swapper.join();
    ::close(real_folder);
    EXPECT_EQ(hard_deleted, 0);
}

TEST_F(PathCommands, DeleteRemovesDeepTreesWithoutFollowingLinks) {
    std::string outside = touch("outside/keep.txt");
    fs::path deep = data() / "tree";
    // The tree is 300 folders deep, with a link to an outside folder at the top and another at the
    // bottom, so following links at either depth would cost the outside file.
    for (int i = 0; i < 300; ++i) deep /= "d";
    fs::create_directories(deep);
    std::ofstream(deep / "f") << "x";
    fs::create_directory_symlink(tmp / "outside", deep / "link");
    fs::create_directory_symlink(tmp / "outside", data() / "tree" / "link");
    auto deleted = commands::path_delete({{"paths", {(data() / "tree").string(), (data() / "never").string()}}});
    ASSERT_TRUE(deleted) << deleted.error().message;
    // "never" does not exist, but inside the data folder that counts as deleted, which makes two.
    EXPECT_EQ(deleted->content, 2);
    EXPECT_FALSE(fs::exists(data() / "tree"));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(PathCommands, LocateShowsOnlyExistingPaths) {
    std::string here = touch("here.txt");
    touch("home/in-home.txt");
    // The missing path, the empty string and the number are dropped without an error.
    // "~/in-home.txt" is expanded before it is looked up, and the order of the rest is kept.
    auto shown = commands::paths_to_locate({{"input_paths", {here, at("missing"), "", 5, "~/in-home.txt"}}});
    EXPECT_EQ(*shown, (std::vector<std::string>{here, at("home/in-home.txt")}));
    EXPECT_EQ(commands::paths_to_locate({{"input_paths", "x"}}).error().message, "Missing input_paths");
    // When no path is left to show, the command succeeds with null. A list that is absent or not
    // an array is an error.
    EXPECT_EQ(content_of(commands::path_locate({{"input_paths", {at("missing")}}})), "null");
    EXPECT_EQ(content_of(commands::path_locate(Json::object())), "!Missing input_paths");
}

TEST_F(PathCommands, LocateFailsWhenNothingCouldShowThePath) {
    std::string here = touch("here.txt");
    // The session bus, the display and the folders for desktop settings are all pointed away from
    // the real ones, so that no file manager opens on the machine running the test and the command
    // has to report the failure.
    bwtest::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + at("no-bus"));
    bwtest::ScopedEnv display("DISPLAY", nullptr);
    bwtest::ScopedEnv data_dirs("XDG_DATA_DIRS", at("none"));
    bwtest::ScopedEnv config_home("XDG_CONFIG_HOME", at("none"));
    bwtest::ScopedEnv config_dirs("XDG_CONFIG_DIRS", at("none"));
    std::string answer = content_of(commands::path_locate({{"input_paths", {here}}}));
    EXPECT_TRUE(answer.starts_with("!Could not show " + here + " in a file manager: no session bus")) << answer;
}

class ParseForTask : public PathCommands {
protected:
    // The base version has to be called by hand, since this one replaces it. The registry is
    // shared by the whole process, so it is cleared of earlier entries, and its lock is held until
    // this function returns.
    void SetUp() override {
        PathCommands::SetUp();
        auto registry = functions::init_file_functions().lock();
        registry->clear();
        for (auto [id, extensions] : std::initializer_list<std::pair<const char*, std::set<std::string>>>{
                 {"file.text", {"txt"}}, {"file.any", {"*", "/dir"}}, {"file.folder", {"/dir", "/dirs", "!/file", "!/files"}}}) {
            functions::FileFunction f;
            f.name = id;
            f.matches.platforms = {"*"};
            // A token with "!" rules a function out: file.folder takes one or more folders but
            // drops out once the selection holds a file.
            f.matches.extensions = extensions;
            (*registry)[id] = f;
        }
    }
    Json parse(const Json& input_paths) {
        auto parsed = commands::path_parse_for_task({{"input_paths", input_paths}});
        // The message is built only when the check fails, so error() is not asked for on a
        // success. A failed parse gives a null value and the test goes on.
        EXPECT_TRUE(parsed) << parsed.error().message;
        return parsed ? bwtest::content_of(*parsed) : Json();
    }
    static std::set<std::string> tokens(const Json& selection) {
        return selection["file_exts"].get<std::set<std::string>>();
    }
    static Json names(const Json& selection) { return selection["file_functions"]["names"]; }
};

TEST_F(ParseForTask, SelectionTokensFunctionsAndFlags) {
    Json empty = parse(Json::array());
    EXPECT_EQ(empty, Json({{"paths", Json::array()}, {"file_exts", Json::array()},
                           {"file_functions", functions::get_supported_functions({})},
                           {"is_multiple_files", false}, {"is_multiple_dirs", false}}));

    std::string jpg = touch("x/a.JPG");
    // The same path given twice is kept once, so the selection counts as a single file and gets
    // "/file", not "/files".
    Json twice = parse({jpg, jpg});
    ASSERT_EQ(twice["paths"].size(), 1u);
    EXPECT_EQ(twice["paths"][0], Json({{"full", jpg}, {"rel_full", jpg}, {"dir", at("x")}, {"stem", "a"},
                                       {"ext", "JPG"}, {"is_dir", false}, {"is_file", true}, {"is_exist", true}}));
    // The token is lowered to "jpg" so that it can match a function's extensions, while the entry
    // above keeps "JPG" as written.
    EXPECT_EQ(tokens(twice), (std::set<std::string>{"jpg", "/file"}));
    EXPECT_FALSE(twice["is_multiple_files"]);
    EXPECT_EQ(names(twice), Json({"file.any"}));

    std::string txt = touch("x/b.txt");
    Json two = parse({jpg, txt});
    // A second file turns "/file" into "/files", and more than one selected path adds "/paths".
    EXPECT_EQ(tokens(two), (std::set<std::string>{"jpg", "txt", "/files", "/paths"}));
    EXPECT_TRUE(two["is_multiple_files"]);
    Json text_only = parse({txt});
    EXPECT_EQ(names(text_only), Json({"file.any", "file.text"}));

    // One folder holding a sub-folder already counts as several folders.
    std::string folder = touch("photos.2023/inner/c.txt");
    Json of_folder = parse({at("photos.2023")});
    // The text after the dot in a folder's name is not reported as an extension, and the stem
    // stops at the dot.
    EXPECT_EQ(of_folder["paths"][0]["stem"], "photos");
    EXPECT_EQ(of_folder["paths"][0]["ext"], "");
    // The folder is walked: "txt" and "/file" come from the one file two levels down, and the
    // sub-folder adds to the selected one to make "/dirs". There is no "/paths", because a single
    // path was selected.
    EXPECT_EQ(tokens(of_folder), (std::set<std::string>{"txt", "/file", "/dirs"}));
    EXPECT_TRUE(of_folder["is_multiple_dirs"]);
    EXPECT_FALSE(of_folder["is_multiple_files"]);
}

TEST_F(ParseForTask, EntriesOfOddPaths) {
    std::string missing = at("nothing/here.PNG");
    Json selection = parse({missing, 1, at("home/doc.md"), at("b"), at("B"), at("a")});
    std::vector<std::string> order;
    for (const auto& entry : selection["paths"]) order.push_back(entry["full"]);
    // Entries are sorted by the bytes of their path, so "B" comes before "a". The number 1 is not
    // dropped but becomes an entry with an empty path, which sorts first.
    EXPECT_EQ(order, (std::vector<std::string>{"", at("B"), at("a"), at("b"), at("home/doc.md"), missing}));
    const Json& none = selection["paths"][0];
    EXPECT_FALSE(none["is_exist"]);
    EXPECT_EQ(none["dir"], "");
    EXPECT_EQ(none["stem"], "");
    EXPECT_EQ(selection["paths"][4]["rel_full"], "~/doc.md");
    const Json& gone = selection["paths"][5];
    EXPECT_EQ(gone["ext"], "PNG");
    // A path that does not exist still gets its parts from its text, and all three flags are
    // false.
    EXPECT_FALSE(gone["is_exist"] || gone["is_dir"] || gone["is_file"]);

    // Names with quotes, backslashes, line breaks and letters beyond ASCII
    // come back as they went in.
    std::string odd = touch("odd/q\"b\\s\n\tcaf\xc3\xa9.TxT");
    const Json odd_selection = parse({odd});
    const Json& entry = odd_selection["paths"][0];
    EXPECT_EQ(entry, Json({{"full", odd},
                           {"rel_full", odd},
                           {"dir", at("odd")},
                           {"stem", "q\"b\\s\n\tcaf\xc3\xa9"},
                           {"ext", "TxT"},
                           {"is_dir", false},
                           {"is_file", true},
                           {"is_exist", true}}));

    // Names that are not UTF-8 are walked, and a path holding one is answered as its bytes.
    std::string latin1 = touch("bytes/caf\xe9/x.jpg");
    std::string byte = touch("bytes/\xff.PNG");
    // The walk goes through the folder with the Latin-1 name and finds "x.jpg" in it, and that
    // folder together with the selected one gives "/dirs".
    EXPECT_EQ(tokens(parse({at("bytes")})), (std::set<std::string>{"jpg", "png", "/files", "/dirs"}));
    const Json of_bytes = parse({byte, latin1});
    // The sorting puts latin1 first although it was given second: its name begins with "c", 0x63,
    // which is below 0xFF when bytes are compared as unsigned.
    EXPECT_EQ(of_bytes["paths"][0]["full"], latin1);
    EXPECT_EQ(of_bytes["paths"][0]["dir"], at("bytes/caf\xe9"));
    EXPECT_EQ(of_bytes["paths"][1]["stem"], "\xff");
    EXPECT_TRUE(of_bytes["paths"][1]["is_file"]);

    auto refused = commands::path_parse_for_task({{"input_paths", "/a"}});
    EXPECT_EQ(refused.error().message, "Missing input_paths");
    EXPECT_EQ(commands::path_parse_for_task({{"input_paths", nullptr}}).error().message, "Missing input_paths");
}

}  // namespace
