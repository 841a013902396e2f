/*
 * Checks thelib::count_files, which walks the given paths and returns a Json object with one entry
 * per distinct path and one called "total". An entry holds the numbers of folders and files, the
 * sum of sizes, and both files and sizes broken down by extension. The tests give files different
 * sizes, so a file that is missed or counted twice shows up in the sums as well as in the
 * quantities.
 */
#include "thelib/file_count.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include "test_support.hpp"
#include "thelib/json.hpp"

namespace {

namespace fs = std::filesystem;
using thelib::Json;

class CountFiles : public ::testing::Test {
protected:
    // Writes a file of exactly `size` bytes and returns its path, which the tests pass on to
    // count_files.
    std::string write(const std::string& relative, size_t size) { return temp_.write(relative, std::string(size, 'x')); }
    std::string at(const std::string& relative) const { return temp_.at(relative); }

    bwtest::TempDir temp_;
    const fs::path root_ = temp_.path();
};

TEST_F(CountFiles, OneFileAndNothing) {
    auto empty = thelib::count_files({});
    ASSERT_TRUE(empty);
    // With no paths the answer still holds "total", with zeros and empty objects instead of
    // missing keys.
    EXPECT_EQ(*empty, Json::parse(R"({"total":{"dir_quantity":0,"file_quantity":0,"file_quantity_of_types":{},
        "file_size_sum":0,"file_size_of_types":{},"file_type_quantity":0}})"));

    std::string file = write("a.JPG", 10);
    auto one = thelib::count_files({file});
    ASSERT_TRUE(one);
    Json want = Json::parse(R"({"dir_quantity":0,"file_quantity":1,"file_quantity_of_types":{"JPG":1},
        "file_size_sum":10,"file_size_of_types":{"JPG":10},"file_type_quantity":1})");
    EXPECT_EQ((*one)[file], want);
    EXPECT_EQ((*one)["total"], want);
}

TEST_F(CountFiles, ExtensionsKeepTheirCaseAndTheStartFolderCounts) {
    write("pics/b.jpg", 3);
    write("pics/c.JPG", 4);
    write("pics/README", 5);
    write("pics/deep/er/.hidden", 1);
    write("pics/deep/archive.tar.gz", 2);
    write("pics/deep/name.", 6);
    fs::create_directory(at("pics/empty"));
    auto got = thelib::count_files({at("pics")});
    ASSERT_TRUE(got) << got.error().message;
    // The folders are pics, deep, er and empty. README, .hidden and "name." share the empty
    // extension, which gives 5 + 1 + 6 = 12 bytes, and "jpg" and "JPG" stay apart, so there are
    // four types.
    EXPECT_EQ((*got)[at("pics")], Json::parse(R"({"dir_quantity":4,"file_quantity":6,
        "file_quantity_of_types":{"":3,"JPG":1,"gz":1,"jpg":1},"file_size_sum":21,
        "file_size_of_types":{"":12,"JPG":4,"gz":2,"jpg":3},"file_type_quantity":4})"));
}

TEST_F(CountFiles, DuplicatesAnsweredOnceCountedTwice) {
    write("d/a.txt", 7);
    auto got = thelib::count_files({at("d"), at("d"), write("b.txt", 1)});
    ASSERT_TRUE(got);
    // Two distinct paths and "total". The repeated folder has a single entry, yet the total adds
    // it twice: 7 + 7 + 1 = 15 bytes in three files.
    EXPECT_EQ(got->size(), 3u);
    EXPECT_EQ((*got)[at("d")]["file_quantity"], 1);
    EXPECT_EQ((*got)["total"]["dir_quantity"], 2);
    EXPECT_EQ((*got)["total"]["file_quantity"], 3);
    EXPECT_EQ((*got)["total"]["file_size_of_types"]["txt"], 15);
    EXPECT_EQ((*got)["total"]["file_type_quantity"], 1);
}

TEST_F(CountFiles, KeysAreHomeRelative) {
    // With HOME at the temporary folder the keys are shortened to "~/x". The other tests look
    // entries up by full path, which relies on the temporary folder lying outside HOME.
    bwtest::ScopedEnv home("HOME", root_);
    write("x/1.md", 1);
    write("y/2.md", 1);
    auto got = thelib::count_files({at("x"), at("y")});
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->contains("~/x"));
    EXPECT_TRUE(got->contains("~/y"));
}

TEST_F(CountFiles, MissingPathFailsTheWholeCount) {
    write("ok/a.txt", 1);
    auto got = thelib::count_files({at("ok"), at("missing")});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "No such file or directory");
    // Links are followed to their target, so one dangling link inside a walked folder fails the
    // count just as a missing start path does.
    fs::create_symlink(at("nowhere"), at("ok/dangling"));
    auto dangling = thelib::count_files({at("ok")});
    ASSERT_FALSE(dangling);
    EXPECT_EQ(dangling.error().message, "No such file or directory");
}

TEST_F(CountFiles, NamesThatAreNotTextCount) {
    write("odd/\xFF.txt", 1);
    write("odd/caf\xE9/b.txt", 2);   // a Latin-1 folder name
    write("odd/caf\xE9/c.\xE9", 4);  // and extension
    auto got = thelib::count_files({at("odd")});
    ASSERT_TRUE(got) << got.error().message;
    const Json& stats = (*got)[at("odd")];
    EXPECT_EQ(stats["dir_quantity"], 2);
    EXPECT_EQ(stats["file_quantity"], 3);
    EXPECT_EQ(stats["file_size_sum"], 7);
    // Extensions are compared as raw bytes. The two .txt files add up to 1 + 2 = 3, and the
    // Latin-1 extension keeps its single byte E9 as a key.
    EXPECT_EQ(stats["file_size_of_types"], Json({{"txt", 3}, {"\xE9", 4}}));
}

TEST_F(CountFiles, LinksAreFollowedButCyclesEnd) {
    write("tree/a/f.txt", 2);
    write("outside/g.txt", 3);
    fs::create_directory_symlink(at("tree"), at("tree/a/up"));       // back to an ancestor
    fs::create_directory_symlink(at("tree/a"), at("tree/a/self"));   // to itself
    fs::create_directory_symlink(at("outside"), at("tree/out"));     // out of the tree: followed
    fs::create_symlink(at("tree/a/f.txt"), at("tree/f-link.txt"));   // a file link counts its target
    auto got = thelib::count_files({at("tree")});
    ASSERT_TRUE(got) << got.error().message;
    const Json& stats = (*got)[at("tree")];
    EXPECT_EQ(stats["dir_quantity"], 3);  // tree, a, out
    // f.txt, g.txt reached through "out", and f-link.txt, which adds its target's 2 bytes again: 2
    // + 3 + 2 = 7.
    EXPECT_EQ(stats["file_quantity"], 3);
    EXPECT_EQ(stats["file_size_sum"], 7);
}

TEST_F(CountFiles, WideTreesWithLoopsAndAFailureDeepInside) {
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 6; ++b) {
            std::string folder = "wide/" + std::to_string(a) + "/" + std::to_string(b);
            for (int c = 0; c < 5; ++c) write(folder + "/f" + std::to_string(c) + (c % 2 ? ".A" : ".a"), c);
            if (b == 3) fs::create_directory_symlink(at("wide"), at(folder + "/to-root"));
        }
    }
    auto got = thelib::count_files({at("wide")});
    ASSERT_TRUE(got) << got.error().message;
    // Folders: 1 + 12 + 12 * 6 = 85. Files: 72 * 5 = 360. Sizes run from 0 to 4, the odd ones as
    // ".A", so each inner folder adds 1 + 3 = 4 bytes to "A" and 0 + 2 + 4 = 6 to "a", which gives
    // 288 and 432. The twelve links back to the root add nothing.
    EXPECT_EQ((*got)["total"], Json::parse(R"({"dir_quantity":85,"file_quantity":360,
        "file_quantity_of_types":{"A":144,"a":216},"file_size_sum":720,
        "file_size_of_types":{"A":288,"a":432},"file_type_quantity":2})"));

    fs::create_symlink("self", at("wide/7/2/self"));  // a link to itself cannot be looked up
    // One bad entry three levels down has to fail the whole count, although the same tree was
    // counted without error a moment ago.
    auto failed = thelib::count_files({at("wide")});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Too many levels of symbolic links");
}

}  // namespace
