/*
 * Tests replacing a file in one step: content is written out of sight and takes the target's name
 * only on commit. The tests cover whole-file writes by path and the open, write, commit sequence,
 * by path or inside an open folder. They look at the folder afterwards as well as at the content,
 * because a refused, abandoned or killed write must not damage the target. The clean-up of
 * leftover temporaries is tested on real leftovers and on made-up names.
 */
#include "thelib/atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using bwtest::TempDir;

// Sorted because directory iteration has no fixed order. Hidden names are listed too, so a
// leftover temporary would show up in the comparisons.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, RefusesToReplaceWhatIsNotARegularFile) {
    TempDir tmp;
    // A rename would silently replace the pipe, so the write has to check the target's type first.
    ASSERT_EQ(::mkfifo(tmp.at("pipe").c_str(), 0600), 0);
    auto written = thelib::write_file_atomically(tmp / "pipe", "data");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "Not a regular file: " + tmp.at("pipe"));
    EXPECT_TRUE(fs::is_fifo(tmp / "pipe"));

    fs::create_symlink("/dev/null", tmp / "null-link");
    // Following the link leads to a character device, which is refused; the message names the link
    // and not /dev/null.
    EXPECT_EQ(thelib::write_file_atomically(tmp / "null-link", "x", {.follow_links = true}).error().message,
              "Not a regular file: " + tmp.at("null-link"));
    // Without following links (the default), the link itself is what gets replaced.
    ASSERT_TRUE(thelib::write_file_atomically(tmp / "null-link", "x"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tmp / "null-link")));

    fs::create_directory(tmp / "folder");
    EXPECT_EQ(thelib::write_file_atomically(tmp / "folder", "x").error().message, "Is a directory");
    // The same three names remain, so neither the refusals nor the successful write left a
    // temporary behind.
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"folder", "null-link", "pipe"}));
}

TEST(AtomicFile, KeepsModeAndOwnerOfTheReplacedFile) {
    TempDir tmp;
    bwtest::write_file(tmp / "f", "old");
    // Only root may give a file to another user, so without it the test covers the mode alone.
    const bool root = ::geteuid() == 0;
    if (root) ASSERT_EQ(::chown(tmp.at("f").c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(tmp.at("f").c_str(), 02750), 0);  // after chown, which clears set-id bits
    ASSERT_TRUE(thelib::write_file_atomically(tmp / "f", "new"));
    struct stat st;
    ASSERT_EQ(::stat(tmp.at("f").c_str(), &st), 0);
    // The mask 07777 includes the set-id bits, so losing the leading 2 of 02750 would fail here.
    EXPECT_EQ(st.st_mode & 07777, 02750u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    EXPECT_EQ(bwtest::read_file(tmp / "f"), "new");

    // A new file gets the default permissions, or the ones asked for.
    ASSERT_TRUE(thelib::write_file_atomically(tmp / "g", "x", {.mode = 0604}));
    ASSERT_EQ(::stat(tmp.at("g").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST(AtomicFile, UncommittedContentNeverAppears) {
    TempDir tmp;
    bwtest::write_file(tmp / "f", "old");
    {
        auto file = thelib::AtomicFile::open(tmp / "f");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("half"));
        // Half the work is written, yet the folder shows only the target: pending content has no
        // name.
        EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"f"});
    }
    // Leaving the scope without a commit discards the content.
    EXPECT_EQ(bwtest::read_file(tmp / "f"), "old");
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"f"});
}

// Writers killed at random moments leave either the old or the new content.
// The content gets a name only for the instant between its link and its
// rename, so a kill leaves a temporary file rarely (about 2 in 1,000 here,
// against a third of all kills with a named temporary), and only those of
// our naming, which the start-up sweep removes.
TEST(AtomicFile, KilledWritersRarelyLeaveTemporaryFiles) {
    TempDir tmp;
    // Each version is 65,536 copies of one letter, so a torn or mixed file equals neither.
    const std::string old_content(1 << 16, 'o');
    const std::string new_content(1 << 16, 'n');
    bwtest::write_file(tmp / "f", old_content);
    // The fixed seed repeats the same delays, though where a kill lands still depends on
    // scheduling.
    std::mt19937 random(12345);
    constexpr int kKills = 200;
    for (int i = 0; i < kKills; ++i) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot run on into the rest of the test; the
            // kill is what ends it.
            for (;;) (void)thelib::write_file_atomically(tmp / "f", (i % 2) ? new_content : old_content);
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(100, 3000)(random));
        ::kill(child, SIGKILL);
        // The child is reaped before the next round, so one writer runs at a time and none is
        // alive when the sweep counts files.
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    // One name is the target itself; the rest are leftovers.
    size_t strays = names_in(tmp.path()).size() - 1;
    // At 2 in 1,000, 200 kills leave about 0.4 files on average, while a third of them would be
    // some 67, so 10 separates the two clearly.
    EXPECT_LT(strays, 10u);
    EXPECT_EQ(thelib::remove_stray_temporaries(tmp.path()), strays);
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"f"});
    std::string content = bwtest::read_file(tmp / "f");
    EXPECT_TRUE(content == old_content || content == new_content);
}

TEST(AtomicFile, InsideAnOpenFolderAndWithTheLongestNames) {
    TempDir tmp;
    bwtest::write_file(tmp / "outside", "kept");
    fs::create_symlink(tmp / "outside", tmp / "entry");
    const int dir = ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    {
        auto file = thelib::AtomicFile::open_in(dir, "entry", {.durable = false});
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("inner"));
        ASSERT_TRUE(file->commit());
    }
    EXPECT_FALSE(fs::is_symlink(tmp / "entry"));  // the link was replaced, not followed
    EXPECT_EQ(bwtest::read_file(tmp / "entry"), "inner");
    EXPECT_EQ(bwtest::read_file(tmp / "outside"), "kept");
    // A name containing a slash could lead out of the open folder, so it is refused.
    EXPECT_EQ(thelib::AtomicFile::open_in(dir, "../x").error().message, "Invalid argument");
    ::close(dir);

    // Going by the names in the last test, a temporary adds 42 characters: two dots, a
    // 36-character UUID and ".tmp". 255 + 42 is beyond the usual limit of 255 for a name, so the
    // target's name cannot go in whole.
    const std::string longest(255, 'n');  // the temporary's name must still fit
    ASSERT_TRUE(thelib::write_file_atomically(tmp / longest, "x"));
    EXPECT_EQ(bwtest::read_file(tmp / longest), "x");
}

// Inside an open folder the target is looked at when the commit finds the
// name taken: the same refusals, and nothing is left behind by them.
TEST(AtomicFile, InsideAnOpenFolderTheCommitRefusesWhatMayNotBeReplaced) {
    TempDir tmp;
    ASSERT_EQ(::mkfifo(tmp.at("pipe").c_str(), 0600), 0);
    fs::create_directory(tmp / "folder");
    bwtest::write_file(tmp / "file", "old");
    ASSERT_EQ(::chmod(tmp.at("file").c_str(), 0640), 0);
    const int dir = ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    struct Case {
        const char* name;
        const char* error;  // nullptr: placed
    };
    for (const Case& c : {Case{"pipe", "Not a regular file: pipe"}, Case{"folder", "Is a directory"},
                          Case{"file", nullptr}, Case{"new", nullptr}}) {
        SCOPED_TRACE(c.name);
        auto file = thelib::AtomicFile::open_in(dir, c.name, {.durable = false});
        // Opening succeeds even for the pipe and the folder; the refusal comes from the commit.
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("content"));
        auto committed = file->commit();
        if (c.error) {
            ASSERT_FALSE(committed);
            EXPECT_EQ(committed.error().message, c.error);
        } else {
            EXPECT_TRUE(committed) << committed.error().message;
        }
    }
    ::close(dir);
    EXPECT_TRUE(fs::is_fifo(tmp / "pipe"));
    EXPECT_TRUE(fs::is_directory(tmp / "folder"));
    EXPECT_EQ(bwtest::read_file(tmp / "file"), "content");
    EXPECT_EQ(fs::status(tmp / "file").permissions(), fs::perms(0640));  // the replaced file's
    EXPECT_EQ(bwtest::read_file(tmp / "new"), "content");
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"file", "folder", "new", "pipe"}));
}

TEST(AtomicFile, StrayTemporariesOfOurNamingAreRemoved) {
    TempDir tmp;
    // The pattern is a dot, the target's name, a dot, a lower-case UUID and ".tmp". The second one
    // lies in a subfolder, so the sweep has to descend.
    const char* ours[] = {".ui.json.0f8fad5b-d9cb-469f-a165-70867728950e.tmp",
                          "user/.file_function.json.7c9e6679-7425-40de-944b-e07fc1f90ae7.tmp"};
    // Each of these misses the pattern in one way: an ordinary name, no UUID, no leading dot, an
    // empty target name, and upper-case hex digits. Removing any of them could delete a user's
    // file.
    const char* others[] = {"ui.json", ".ui.json.tmp", "a.0f8fad5b-d9cb-469f-a165-70867728950e.tmp",
                            "..0f8fad5b-d9cb-469f-a165-70867728950e.tmp",
                            ".x.0F8FAD5B-D9CB-469F-A165-70867728950E.tmp"};
    for (const char* name : ours) tmp.write(name, "x");
    for (const char* name : others) tmp.write(name, "x");
    EXPECT_EQ(thelib::remove_stray_temporaries(tmp.path()), 2u);
    for (const char* name : ours) EXPECT_FALSE(fs::exists(tmp / name)) << name;
    for (const char* name : others) EXPECT_TRUE(fs::exists(tmp / name)) << name;
    // A folder that does not exist counts as nothing removed.
    EXPECT_EQ(thelib::remove_stray_temporaries(tmp / "missing"), 0u);
}

}  // namespace
