/*
 * Exercises overwriting, copying and moving files by reading back what is left on disk: contents,
 * permissions, links and stray files. Failed writes are forced by lowering the process's file size
 * limit for an inner scope, and the folder is inspected once the limit is lifted. Each test has
 * its own TempDir, so counting its entries shows whether a temporary file was left. Error texts
 * are compared exactly, several of them being the system's own wording.
 */
#include "thelib/file_replace.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "log_capture.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using bwtest::TempDir;

// Counts direct children only; subfolders are not entered.
size_t entries_in(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

// Files may not grow past `bytes` while it lives: a write beyond fails with EFBIG.
class FileSizeLimit {
public:
    // SIGXFSZ has to be ignored: by default it ends the process at a write past the limit, and no
    // EFBIG would be seen.
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit goes down. An unprivileged process may not raise a lowered hard
        // limit, so the destructor could not restore it.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

TEST(WriteFileReplacing, AFailedWriteLeavesTheOldContentWhole) {
    TempDir tmp;
    bwtest::write_file(tmp / "target.txt", "old content");
    base::Status written;
    {
        // 4096 bytes cannot fit in 64, so the write must fail. The scope ends before the checks,
        // so nothing they write falls under the limit.
        FileSizeLimit limit(64);
        written = thelib::write_file_replacing(tmp / "target.txt", std::string(4096, 'n'));
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "File too large");
    EXPECT_EQ(bwtest::read_file(tmp / "target.txt"), "old content");
    EXPECT_EQ(entries_in(tmp.path()), 1u);  // no temporary file left behind

    ASSERT_TRUE(thelib::write_file_replacing(tmp / "target.txt", "new"));
    EXPECT_EQ(bwtest::read_file(tmp / "target.txt"), "new");
    EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(WriteFileReplacing, KeepsPermissionsAndReplacesLinks) {
    TempDir tmp;
    bwtest::write_file(tmp / "script.sh", "old");
    fs::permissions(tmp / "script.sh", fs::perms(0750));
    ASSERT_TRUE(thelib::write_file_replacing(tmp / "script.sh", "echo"));
    EXPECT_EQ(fs::status(tmp / "script.sh").permissions(), fs::perms(0750));

    fs::create_symlink(tmp / "script.sh", tmp / "link");
    // The link itself is replaced, so the script it pointed to keeps the text of the earlier
    // write.
    ASSERT_TRUE(thelib::write_file_replacing(tmp / "link", "at the link's name"));
    EXPECT_FALSE(fs::is_symlink(tmp / "link"));
    EXPECT_EQ(bwtest::read_file(tmp / "link"), "at the link's name");
    EXPECT_EQ(bwtest::read_file(tmp / "script.sh"), "echo");

    fs::create_directory(tmp / "folder");
    EXPECT_EQ(thelib::write_file_replacing(tmp / "folder", "x").error().message, "Is a directory");

    // A FIFO (or a device) is refused, never swapped for a regular file.
    ASSERT_EQ(::mkfifo(tmp.at("fifo").c_str(), 0600), 0);
    EXPECT_EQ(thelib::write_file_replacing(tmp / "fifo", "x").error().message, "Not a regular file: " + tmp.at("fifo"));
    EXPECT_TRUE(fs::is_fifo(tmp / "fifo"));
}

TEST(CopyFileReplacing, RefusesToCopyAFileOntoItself) {
    TempDir tmp;
    bwtest::write_file(tmp / "a.txt", "precious");
    fs::create_hard_link(tmp / "a.txt", tmp / "hard.txt");
    fs::create_symlink(tmp / "a.txt", tmp / "soft.txt");
    // hard.txt is another name for the same inode and ./a.txt another spelling of the path, so
    // comparing path text alone would miss both.
    for (const char* same : {"a.txt", "hard.txt", "./a.txt"}) {
        auto copied = thelib::copy_file_replacing(tmp / "a.txt", tmp / same);
        ASSERT_FALSE(copied) << same;
        EXPECT_EQ(copied.error().message, "the source and the destination are the same file");
    }
    EXPECT_EQ(bwtest::read_file(tmp / "a.txt"), "precious");
    // A link to the source is not the source: the copy takes the link's place.
    ASSERT_TRUE(thelib::copy_file_replacing(tmp / "a.txt", tmp / "soft.txt"));
    EXPECT_FALSE(fs::is_symlink(tmp / "soft.txt"));
    EXPECT_EQ(bwtest::read_file(tmp / "soft.txt"), "precious");
    EXPECT_EQ(bwtest::read_file(tmp / "a.txt"), "precious");
}

TEST(CopyFileReplacing, ReplacesAtomicallyWithTheSourcePermissions) {
    TempDir tmp;
    bwtest::write_file(tmp / "src", std::string(10000, 's'));
    fs::permissions(tmp / "src", fs::perms(0640));
    bwtest::write_file(tmp / "dst", "old");
    {
        FileSizeLimit limit(100);
        // 10000 bytes against a limit of 100: the copy fails, and the folder still holds just src
        // and dst.
        EXPECT_FALSE(thelib::copy_file_replacing(tmp / "src", tmp / "dst"));
    }
    EXPECT_EQ(bwtest::read_file(tmp / "dst"), "old");
    EXPECT_EQ(entries_in(tmp.path()), 2u);
    ASSERT_TRUE(thelib::copy_file_replacing(tmp / "src", tmp / "dst"));
    EXPECT_EQ(bwtest::read_file(tmp / "dst"), std::string(10000, 's'));
    // The mode comes from src, whereas write_file_replacing keeps that of the file it replaces.
    EXPECT_EQ(fs::status(tmp / "dst").permissions(), fs::perms(0640));

    EXPECT_EQ(thelib::copy_file_replacing(tmp / "missing", tmp / "x").error().message, "No such file or directory");
    EXPECT_EQ(thelib::copy_file_replacing(tmp.path(), tmp / "x").error().message, "Is a directory");
    EXPECT_FALSE(fs::exists(tmp / "x"));
}

TEST(MovePath, RenamesAndCopiesOnlyAcrossFileSystems) {
    TempDir tmp;
    bwtest::write_file(tmp / "a", "content");
    bwtest::write_file(tmp / "b", "old");
    ASSERT_TRUE(thelib::move_path(tmp / "a", tmp / "b"));
    EXPECT_FALSE(fs::exists(tmp / "a"));
    EXPECT_EQ(bwtest::read_file(tmp / "b"), "content");

    fs::create_directory(tmp / "dir");
    bwtest::write_file(tmp / "dir/inner", "x");
    ASSERT_TRUE(thelib::move_path(tmp / "dir", tmp / "moved"));
    EXPECT_TRUE(fs::exists(tmp / "moved/inner"));

    // A failure other than crossing file systems is reported, not worked around.
    bwtest::write_file(tmp / "c", "c");
    fs::create_directory(tmp / "full");
    bwtest::write_file(tmp / "full/x", "x");
    // Renaming a folder onto a non-empty one fails with ENOTEMPTY, and the source must then still
    // be in place.
    auto refused = thelib::move_path(tmp / "moved", tmp / "full");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Directory not empty");
    EXPECT_TRUE(fs::exists(tmp / "moved/inner"));
    EXPECT_EQ(thelib::move_path(tmp / "missing", tmp / "d").error().message, "No such file or directory");
}

TEST(MovePath, AcrossFileSystemsCopiesThenDeletes) {
    TempDir tmp;
    struct stat here, shm;
    // Equal device numbers mean one file system, where a plain rename would do and the copying
    // would not be tested.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(tmp.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    std::string pattern = "/dev/shm/bw-move-XXXXXX";
    // mkdtemp fills in the X's within the string itself, so pattern holds the real folder name
    // afterwards.
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    fs::path other = pattern;
    bwtest::write_file(tmp / "a", "across");
    auto moved = thelib::move_path(tmp / "a", other / "a");
    // EXPECT rather than ASSERT: an early return would skip the remove_all below, and TempDir does
    // not cover this folder.
    EXPECT_TRUE(moved);
    EXPECT_EQ(bwtest::read_file(other / "a"), "across");
    EXPECT_FALSE(fs::exists(tmp / "a"));
    fs::remove_all(other);
}

}  // namespace
