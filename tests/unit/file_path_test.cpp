/*
 * Checks the path helpers of thelib::file_path. Some work on text alone, such as splitting a path
 * or swapping the home folder for "~"; others look at the disk to make parent folders, find unused
 * names, list subfolders or gather extensions. The walking helpers are tested for their stopping
 * rules too: caps, limits and link cycles. Tests that need files build them in a temporary folder
 * of their own.
 */
#include "thelib/file_path.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace thelib::file_path;

// Adds short helpers to the shared class of the same name. Both return the full path, so the
// result can go straight into the function under test.
struct TempDir : bwtest::TempDir {
    std::string touch(const std::string& relative) const { return write(relative, "x"); }
    std::string dir(const std::string& relative) const {
        fs::create_directories(path() / relative);
        return at(relative);
    }
};

TEST(SplitPath, Table) {
    struct Case {
        const char* path;
        SplitPath want;
    };
    // The last dot splits stem from extension, unless it is the first character of the name.
    // Trailing "/" and "/." are ignored, so "/a/b/." splits like "/a/b", while "/a/.." has a
    // folder but no stem. Backslashes belong to the name.
    const Case cases[] = {
        {"/photos/Trip.JPG", {"/photos", "Trip", "JPG"}},
        {"photo.png", {"", "photo", "png"}},
        {"/", {"", "", ""}},
        {"", {"", "", ""}},
        {"archive.tar.gz", {"", "archive.tar", "gz"}},
        {".gitignore", {"", ".gitignore", ""}},
        {"name.", {"", "name", ""}},
        {"README", {"", "README", ""}},
        {"/a//b/c.txt/", {"/a//b", "c", "txt"}},
        {"/a/./b.x", {"/a", "b", "x"}},
        {"/a/b/.", {"/a", "b", ""}},
        {"/a/..", {"/a", "", ""}},
        {"./x.y", {".", "x", "y"}},
        {"/x.y", {"/", "x", "y"}},
        {"dir\\file.txt", {"", "dir\\file", "txt"}},
        {"/a\\b/c.d\\e", {"/a\\b", "c", "d\\e"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_path(c.path), c.want) << c.path;
    EXPECT_FALSE(parent_of("/"));
    EXPECT_FALSE(parent_of(""));
    // A bare name has an empty parent, which differs from having none as "/" and "" do.
    // ensure_parent_dir depends on the difference: it accepts "bare.txt" and fails on "/".
    EXPECT_EQ(parent_of("a"), "");
}

TEST(EnsureParentDir, RootBareNameAndMissingFolders) {
    TempDir tmp;
    EXPECT_EQ(ensure_parent_dir("/").error().message, "Failed to get parent dir");
    // The working directory is moved into the empty folder so that anything wrongly created for
    // the bare name would show up in the is_empty check.
    bwtest::ScopedWorkingDir inside(tmp.path());
    ASSERT_TRUE(inside.entered());
    EXPECT_TRUE(ensure_parent_dir("bare.txt"));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    EXPECT_TRUE(ensure_parent_dir(tmp.path() / "a/b/c/file.txt"));
    EXPECT_TRUE(fs::is_directory(tmp.path() / "a/b/c"));
    EXPECT_FALSE(fs::exists(tmp.path() / "a/b/c/file.txt"));
    // A plain file stands where a folder is needed, so creation has to fail. The error is only
    // required not to be empty.
    std::string blocker = tmp.touch("blocker");
    auto blocked = ensure_parent_dir(blocker + "/sub/file.txt");
    ASSERT_FALSE(blocked);
    EXPECT_FALSE(blocked.error().message.empty());
}

TEST(MakeTempFilePath, UuidNameFolderMadeFileNot) {
    TempDir tmp;
    fs::path folder = tmp.path() / "new" / "deeper";
    auto png = make_temp_file_path(folder, "png");
    ASSERT_TRUE(png);
    std::string prefix = folder.string() + "/";
    ASSERT_TRUE(png->starts_with(prefix));
    // A UUID in text form has 36 characters, and ".png" adds 4.
    EXPECT_EQ(png->size(), prefix.size() + 36 + 4);
    EXPECT_TRUE(png->ends_with(".png"));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(*png));
    // The dot is added whatever the extension holds, so callers pass it without one: "" ends in
    // "." and ".png" ends in "..png".
    EXPECT_TRUE(make_temp_file_path(folder, "")->ends_with("."));
    EXPECT_TRUE(make_temp_file_path(folder, ".png")->ends_with("..png"));
    EXPECT_NE(*make_temp_file_path(folder, "png"), *png);
    // Slashes in the extension would lead the path out of the folder, so it is refused.
    EXPECT_EQ(make_temp_file_path(folder, "x/../../../etc/passwd").error().message,
              "Failed to get temporary file path");
}

TEST(MakeUnusedPath, NumberingFromOne) {
    TempDir tmp;
    std::string out = tmp.dir("out");
    EXPECT_EQ(*make_unused_path(out + "/a.png"), out + "/a.png");
    tmp.touch("out/a.png");
    EXPECT_EQ(*make_unused_path(out + "/a.png"), out + "/a-1.png");
    tmp.touch("out/a-1.png");
    // Numbers are tried upwards until a name is free: a.png and a-1.png exist, so a-2.png is next.
    EXPECT_EQ(*make_unused_path(out + "/a.png"), out + "/a-2.png");
    // A replaced stem or extension is applied before the search, so a.webp is free and needs no
    // number although a.png is taken. nullopt keeps the old part.
    EXPECT_EQ(*make_unused_path(out + "/a.png", std::nullopt, "webp"), out + "/a.webp");
    EXPECT_EQ(*make_unused_path(out + "/a.png", "b", std::nullopt), out + "/b.png");
    // The dot is written even when the extension is empty.
    EXPECT_EQ(*make_unused_path(out + "/README"), out + "/README.");
    // A folder and a dangling link are entries too.
    tmp.dir("out/c.d");
    EXPECT_EQ(*make_unused_path(out + "/c.d"), out + "/c-1.d");
    fs::create_symlink(tmp.path() / "nowhere", tmp.path() / "out/l.txt");
    EXPECT_EQ(*make_unused_path(out + "/l.txt"), out + "/l-1.txt");
    // A lone 0xff byte is not valid UTF-8, and the next check tries an extension that climbs out
    // of the folder. Both give the same error.
    EXPECT_EQ(make_unused_path(out + "/a.png", std::string("\xff"), std::nullopt).error().message,
              "Invalid new file path");
    EXPECT_EQ(make_unused_path(out + "/a.png", std::nullopt, "png/../../x").error().message, "Invalid new file path");
}

TEST(HomeRelative, OnlyALeadingHomeFolder) {
    bwtest::ScopedEnv home("HOME", "/home/ann");
    // The home folder must match whole path components, so "/home/anna" is left alone, and only at
    // the start, so the second "/home/ann" inside the backup path stays.
    const std::pair<const char*, const char*> to_cases[] = {
        {"/home/ann/docs", "~/docs"},
        {"/home/ann", "~"},
        {"/home/ann/", "~/"},
        {"/HOME/ann/docs", "/HOME/ann/docs"},
        {"/data", "/data"},
        {"/home/anna/docs", "/home/anna/docs"},
        {"/home/ann/backup/home/ann/x", "~/backup/home/ann/x"},
        {"/srv/home/ann", "/srv/home/ann"},
        {"", ""},
    };
    for (auto [in, want] : to_cases) EXPECT_EQ(to_home_relative(in), want) << in;
    // Only a leading "~/" is expanded. A bare "~", "~ann" and a "~" further inside are left as
    // they are.
    const std::pair<const char*, const char*> from_cases[] = {
        {"~/docs", "/home/ann/docs"},
        {"~", "~"},
        {"~\\docs", "~\\docs"},
        {"docs/~/x", "docs/~/x"},
        {"~/a/~/b", "/home/ann/a/~/b"},
        {"~ann/x", "~ann/x"},
        {"", ""},
    };
    for (auto [in, want] : from_cases) EXPECT_EQ(from_home_relative(in), want) << in;
    // A trailing slash in HOME must change nothing: neither "~docs" nor a doubled slash may come
    // out.
    bwtest::ScopedEnv slashed_home("HOME", "/home/ann/");
    EXPECT_EQ(to_home_relative("/home/ann/docs"), "~/docs");
    EXPECT_EQ(from_home_relative("~/docs"), "/home/ann/docs");
}

// Lets a set be written inside EXPECT_EQ. The preprocessor would split a bare braced list at its
// commas, but the parentheses of this call keep it together.
std::set<std::string> S(std::initializer_list<std::string> items) { return items; }

TEST(GetAllExtensions, TokensOfFilesAndFolders) {
    TempDir tmp;
    std::string folder = tmp.dir("one");
    tmp.touch("one/a.PNG");
    tmp.touch("one/b.png");
    tmp.touch("one/c.txt");
    tmp.touch("one/noext");
    // Extensions are lower-cased, so PNG and png merge, and noext adds none. The tokens with a
    // slash tell one from many: one folder gives "/dir", several files give "/files", and more
    // than one given path adds "/paths". An extension cannot contain a slash, so the two kinds
    // never collide.
    EXPECT_EQ(get_all_extensions({folder}, 500), S({"png", "txt", "/dir", "/files"}));
    std::string x = tmp.touch("x.JPG"), y = tmp.touch("y.Ä");
    EXPECT_EQ(get_all_extensions({x, y}, 500), S({"jpg", "ä", "/paths", "/files"}));
    EXPECT_EQ(get_all_extensions({x}, 500), S({"jpg", "/file"}));
    std::string missing = (tmp.path() / "missing.zip").string();
    // The missing path still counts towards "/paths", but adds neither its extension nor a file.
    EXPECT_EQ(get_all_extensions({x, missing}, 500), S({"jpg", "/paths", "/file"}));
    EXPECT_EQ(get_all_extensions({}, 500), S({}));
}

TEST(GetAllExtensions, CapsAtHundredExtensions) {
    TempDir tmp;
    for (int i = 0; i < 130; ++i) tmp.touch(fmt::format("tree/d{}/f.e{}", i % 7, i));
    auto got = get_all_extensions({(tmp.path() / "tree").string()}, 500);
    // 130 files with 130 different extensions, of which 100 are kept. Only the size is checked,
    // not which ones survive.
    EXPECT_EQ(got.size(), 100u + 2);  // plus /dirs and /files
    EXPECT_TRUE(got.contains("/dirs"));
    EXPECT_TRUE(got.contains("/files"));
}

TEST(GetAllExtensions, LimitIsTestedBetweenGivenPaths) {
    TempDir tmp;
    std::set<std::string> folders;
    for (const char* name : {"a", "b", "c"}) {
        for (int i = 0; i < 400; ++i) tmp.touch(fmt::format("{}/f{}.{}", name, i, name));
        folders.insert((tmp.path() / name).string());
    }
    // The set hands over a, b and c in that order. After a the walk stands at 400, below 500, so b
    // is walked in full to 800; then the limit stops it before c, whose extension is therefore
    // absent.
    auto got = get_all_extensions(folders, 500);
    EXPECT_EQ(got, S({"a", "b", "/paths", "/dirs", "/files"}));

    int64_t walked = 0;
    std::set<std::string> exts;
    // The counter adds up files only, so the folder itself does not make it 401.
    EXPECT_TRUE(collect_extensions((tmp.path() / "a").string(), walked, exts));
    EXPECT_EQ(walked, 400);
}

TEST(Walks, EndOnLinkCycles) {
    TempDir tmp;
    tmp.touch("loop/inner/f.txt");
    fs::create_directory_symlink(tmp.path() / "loop", tmp.path() / "loop/inner/back");
    fs::create_directory_symlink(tmp.path() / "loop/inner", tmp.path() / "loop/inner/self");
    int64_t walked = 0;
    std::set<std::string> exts;
    EXPECT_TRUE(collect_extensions((tmp.path() / "loop").string(), walked, exts));
    EXPECT_EQ(walked, 1);
    EXPECT_EQ(exts, S({"txt"}));
    uint64_t files = 0, dirs = 0;
    count_files_and_dirs({(tmp.path() / "loop").string()}, files, dirs);
    // The real entries are f.txt and the folders loop and inner. Neither link may add to them or
    // keep the walk going.
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(dirs, 2u);

}

TEST(CountFilesAndDirs, CountsAndEarlyStop) {
    TempDir tmp;
    tmp.touch("one/f.txt");
    std::string one = (tmp.path() / "one").string();
    uint64_t files = 0, dirs = 0;
    count_files_and_dirs({one}, files, dirs);
    EXPECT_EQ(std::make_pair(files, dirs), std::make_pair(uint64_t{1}, uint64_t{1}));
    tmp.dir("one/sub");
    files = dirs = 0;
    count_files_and_dirs({one}, files, dirs);
    EXPECT_EQ(std::make_pair(files, dirs), std::make_pair(uint64_t{1}, uint64_t{2}));
    EXPECT_EQ(get_all_extensions({one}, 500), S({"txt", "/file", "/dirs"}));
    for (int i = 0; i < 50; ++i) tmp.touch(fmt::format("many/s{}/f{}", i, i));
    files = dirs = 0;
    count_files_and_dirs({(tmp.path() / "many").string()}, files, dirs);
    // Counting may stop once there is more than one of each, which is all that is needed to choose
    // between "/file" and "/files" or "/dir" and "/dirs". Where it stops depends on the order of
    // the directory entries, so only bounds are checked.
    EXPECT_GT(files, 1u);
    EXPECT_GT(dirs, 1u);
    EXPECT_LT(files + dirs, 101u);  // the whole tree holds 51 folders and 50 files
}

TEST(ListSubDirs, FoldersOnlyLinksFollowed) {
    TempDir tmp;
    tmp.dir("top/a");
    tmp.dir("top/.hidden");
    tmp.touch("top/file.txt");
    fs::create_directory_symlink(tmp.path() / "top/a", tmp.path() / "top/link");
    auto names = list_sub_dirs(tmp.path() / "top");
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "link"}));
    // A plain file or a missing path gives an empty list, the same as a folder without subfolders;
    // callers cannot tell these apart.
    EXPECT_TRUE(list_sub_dirs(tmp.path() / "top/file.txt").empty());
    EXPECT_TRUE(list_sub_dirs(tmp.path() / "missing").empty());
    EXPECT_TRUE(list_sub_dirs(tmp.path() / "top/a").empty());
}

}  // namespace
