#include "thelib/clear_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

bool present(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

// A folder of the tree swapped for a link to a folder outside it while the walk
// runs: the walk goes on in the folder it opened, and nothing outside is touched.
TEST(ClearFiles, AFolderSwappedForALinkMidWalkLeadsNowhere) {
    struct Case {
        const char* swap_when_listed;  // the folder whose listing triggers the swap of top/sub
        uint64_t deleted;
        bool moved_emptied;  // whether the files of the swapped-out folder were deleted
    };
    const Case cases[] = {
        {"top", 1, false},            // before top/sub is entered: the link is passed over
        {"top/sub", 3, true},         // once top/sub is open: its files are deleted where it went
        {"top/sub/deeper", 3, true},  // with a folder below it open too
    };
    for (const auto& c : cases) {
        bwtest::TempDir temp;
        for (const char* name : {"top/a.tmp", "top/sub/b.tmp", "top/sub/deeper/c.tmp", "outside/b.tmp",
                                 "outside/deeper/c.tmp", "outside/sub/b.tmp", "outside/sub/deeper/c.tmp"})
            temp.write(name, "x");
        int swaps = 0;
        thelib::ClearOptions options{
            .chosen = [](const std::string&, std::string_view name) { return name.ends_with(".tmp"); },
            .listed =
                [&](const std::string& folder) {
                    if (folder != temp.at(c.swap_when_listed)) return;
                    fs::rename(temp / "top/sub", temp / "moved");
                    fs::create_directory_symlink(temp / "outside", temp / "top/sub");
                    ++swaps;
                },
        };
        auto deleted = thelib::clear_files(temp.at("top"), options);
        ASSERT_TRUE(deleted) << deleted.error().message;
        EXPECT_EQ(swaps, 1) << c.swap_when_listed;
        EXPECT_EQ(*deleted, c.deleted) << c.swap_when_listed;
        for (const char* kept : {"outside/b.tmp", "outside/deeper/c.tmp", "outside/sub/b.tmp", "outside/sub/deeper/c.tmp"})
            EXPECT_TRUE(present(temp / kept)) << c.swap_when_listed << ": " << kept;
        EXPECT_FALSE(present(temp / "top/a.tmp"));
        EXPECT_EQ(present(temp / "moved/b.tmp"), !c.moved_emptied) << c.swap_when_listed;
        EXPECT_EQ(present(temp / "moved/deeper/c.tmp"), !c.moved_emptied) << c.swap_when_listed;
        EXPECT_TRUE(fs::is_symlink(temp / "top/sub"));
    }
}

}  // namespace
