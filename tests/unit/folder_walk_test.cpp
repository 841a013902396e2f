/*
 * Builds small trees of folders, files and symbolic links and checks which entries and failures
 * FolderWalker reports for them. Most checks go through the fixture's walk(), which turns the
 * entries into sorted text lines, so a whole walk is compared with one expected list whatever the
 * listing order or thread count. Tests that need depths, worker numbers, an early stop or a walker
 * used more than once drive FolderWalker directly. The tree must be complete before a walk starts,
 * and it lives in a temporary folder owned by the fixture.
 */
#include "platform/folder_walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using platform::FileKind;
using platform::FolderWalker;
using platform::Links;
using platform::Revisits;
using platform::WalkEntry;
using platform::WalkError;
using platform::WalkFailure;
using platform::WalkNext;
using platform::WalkOptions;

const char* kind_name(FileKind kind) {
    switch (kind) {
        case FileKind::file: return "file";
        case FileKind::folder: return "folder";
        case FileKind::link: return "link";
        case FileKind::other: return "other";
    }
    return "?";
}

class FolderWalk : public ::testing::Test {
protected:
    std::string at(const std::string& relative) const { return temp_.at(relative); }
    void write(const std::string& relative, std::string_view bytes = "x") const { temp_.write(relative, bytes); }

    // Every entry as "relative path: kind" (plus " link" and the size), sorted,
    // since listing order is the system's.
    std::vector<std::string> walk(const std::string& relative, WalkOptions options, Status* status = nullptr) {
        // Shared by all calls of the visitor, which may come from several threads when
        // options.threads is above one; hence the mutex around push_back.
        std::vector<std::string> seen;
        std::mutex mutex;
        FolderWalker walker(std::move(options));
        Status walked = walker.walk(at(relative), [&](const WalkEntry& entry) {
            // Paths are taken relative to the temporary root, not to the folder walked, so the
            // start folder shows up as a line of its own, such as "t: folder".
            std::string line = fs::path(entry.path).lexically_relative(temp_.path()).string() + ": " +
                               kind_name(entry.kind) + (entry.is_link ? " link" : "");
            // A size of zero is left out, so folders, and files walked without file_sizes, end
            // with their kind.
            if (entry.size) line += " " + std::to_string(entry.size);
            std::lock_guard lock(mutex);
            seen.push_back(line);
            return WalkNext::go_on;
        });
        // A caller that passes status judges the result itself; without it, a failed walk fails
        // the test here.
        if (status) *status = walked;
        else EXPECT_TRUE(walked) << walked.error().message;
        // '/' sorts before ':', so in the expected lists a folder's contents stand before the
        // folder: "t/a/f.txt: file" comes ahead of "t/a: folder".
        std::sort(seen.begin(), seen.end());
        return seen;
    }

    bwtest::TempDir temp_;
};

using Lines = std::vector<std::string>;

TEST_F(FolderWalk, LinksEachWay) {
    write("t/a/f.txt", "12");
    write("outside/g.txt", "123");
    fs::create_directory_symlink(at("outside"), at("t/out"));
    fs::create_symlink(at("t/a/f.txt"), at("t/f-link.txt"));
    fs::create_symlink(at("nowhere"), at("t/dangling"));
    // The dangling link cannot be looked up when links are followed. Without a handler that goes
    // on, that failure would end the walk.
    const WalkOptions skip_failures{.on_error = [](const WalkError&) { return WalkNext::go_on; }, .file_sizes = true};

    // Links are followed by default: an entry has the kind and size of its target and is still
    // marked as a link. The dangling one yields no line.
    EXPECT_EQ(walk("t", skip_failures), (Lines{"t/a/f.txt: file 2", "t/a: folder", "t/f-link.txt: file link 2",
                                               "t/out/g.txt: file 3", "t/out: folder link", "t: folder"}));
    WalkOptions dont_enter = skip_failures;
    // The folder link is still reported, but g.txt behind it is not.
    dont_enter.links = Links::dont_enter;
    EXPECT_EQ(walk("t", dont_enter), (Lines{"t/a/f.txt: file 2", "t/a: folder", "t/f-link.txt: file link 2",
                                            "t/out: folder link", "t: folder"}));
    WalkOptions own = skip_failures;
    // Links now count as entries of their own, giving "link link" (kind, then mark) and no size.
    // Nothing is looked up through them, so the dangling one appears as well.
    own.links = Links::own;
    EXPECT_EQ(walk("t", own), (Lines{"t/a/f.txt: file 2", "t/a: folder", "t/dangling: link link",
                                     "t/f-link.txt: link link", "t/out: link link", "t: folder"}));
    // The given path is always followed.
    EXPECT_EQ(walk("t/out", own), (Lines{"t/out/g.txt: file 3", "t/out: folder"}));
}

TEST_F(FolderWalk, CyclesEnd) {
    write("t/a/f.txt");
    write("shared/s.txt");
    fs::create_directory_symlink(at("t"), at("t/a/up"));      // back to an ancestor
    fs::create_directory_symlink(at("t/a"), at("t/a/self"));  // to itself
    fs::create_directory_symlink(at("shared"), at("t/one"));  // two ways into one folder
    fs::create_directory_symlink(at("shared"), at("t/a/two"));
    // Each folder once: only one of the two ways is walked.
    auto once = walk("t", {});
    EXPECT_EQ(std::count(once.begin(), once.end(), "t/a/f.txt: file"), 1);
    // Which of the two links is walked depends on listing order, so the test matches the end of
    // the line instead of a full path.
    EXPECT_EQ(std::count_if(once.begin(), once.end(), [](const std::string& l) { return l.ends_with("s.txt: file"); }),
              1);
    // The exact count also shows that up, self and the second link to the shared folder give no
    // line at all, not even as unentered links.
    EXPECT_EQ(once.size(), 5u) << testing::PrintToString(once);  // t, a, f.txt, the shared folder, s.txt
    // Only cycles end: both ways into the shared folder are walked.
    EXPECT_EQ(walk("t", {.revisits = Revisits::outside_itself}),
              (Lines{"t/a/f.txt: file", "t/a/two/s.txt: file", "t/a/two: folder link", "t/a: folder",
                     "t/one/s.txt: file", "t/one: folder link", "t: folder"}));
}

TEST_F(FolderWalk, OneWalkerRemembersFoldersOverItsWalks) {
    write("t/a/f.txt");
    FolderWalker walker({});
    int seen = 0;
    auto count = [&](const WalkEntry&) { return ++seen, WalkNext::go_on; };
    ASSERT_TRUE(walker.walk(at("t"), count));
    // t, t/a and f.txt. The second walk then adds nothing and the third adds one, which makes 4.
    EXPECT_EQ(seen, 3);
    ASSERT_TRUE(walker.walk(at("t/a"), count));        // already walked: not seen again
    ASSERT_TRUE(walker.walk(at("t/a/f.txt"), count));  // files are never remembered
    EXPECT_EQ(seen, 4);
}

TEST_F(FolderWalk, DeepTreesDoNotExhaustTheStack) {
    // A thousand levels, within PATH_MAX.
    std::string deep = "d";
    fs::create_directory(at(deep));
    // One folder plus 999 more makes 1000. They are created one at a time because create_directory
    // needs an existing parent.
    for (int i = 1; i < 1000; ++i) fs::create_directory(at(deep += "/d"));
    write(deep + "/leaf.txt");
    unsigned deepest = 0;
    size_t folders = 0;
    FolderWalker walker({});
    ASSERT_TRUE(walker.walk(at("d"), [&](const WalkEntry& entry) {
        // The start folder has depth 0, so the thousandth folder is at 999 and the leaf in it at
        // 1000.
        deepest = std::max(deepest, entry.depth);
        folders += entry.kind == FileKind::folder;
        return WalkNext::go_on;
    }));
    EXPECT_EQ(folders, 1000u);
    EXPECT_EQ(deepest, 1000u);  // the file below the last folder
}

TEST_F(FolderWalk, FailuresInListingOrderAndTheirPolicy) {
    write("t/a.txt");
    fs::create_symlink("self", at("t/self"));  // cannot be looked up
    // Below PATH_MAX the path is fine; one more level is too long to open.
    std::string longest = "t/long";
    while (longest.size() + temp_.path().string().size() < 4000) longest += "/" + std::string(50, 'n');
    // Each level adds 51 characters, so the loop stops with the two lengths adding up to between
    // 4000 and 4050, under Linux's PATH_MAX of 4096.
    fs::create_directories(at(longest));

    std::vector<std::pair<WalkFailure, std::string>> failures;
    // Makes a handler that notes each failure and gives a fixed answer. The answer is captured by
    // value because the handler outlives this call; failures is shared, so it is cleared between
    // walks.
    auto record = [&](WalkNext answer) {
        return [&failures, answer, this](const WalkError& failure) {
            failures.emplace_back(failure.what, fs::path(failure.path).lexically_relative(temp_.path()).string() +
                                                    ": " + failure.error.message);
            return answer;
        };
    };
    Status walked;
    walk("t", {.on_error = record(WalkNext::go_on)}, &walked);
    EXPECT_TRUE(walked);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, WalkFailure::lookup);
    EXPECT_EQ(failures[0].second, "t/self: Too many levels of symbolic links");

    // The path grows past PATH_MAX one level further down; that folder is made
    // and removed from inside its parent, since its path is too long to use.
    const std::string too_long(100, 'm');
    bwtest::ScopedWorkingDir inside(at(longest));
    ASSERT_TRUE(inside.entered());
    // A slash and 100 characters more bring the full path past 4096, while the relative name stays
    // short enough to use.
    fs::create_directory(too_long);
    // Declared after inside, so it is destroyed first, while the relative name still resolves in
    // that folder.
    struct RemoveAtEnd {
        std::string name;
        ~RemoveAtEnd() { fs::remove(name); }
    } remove_at_end{too_long};
    // Leaves the overlong folder as the one failure, so the stop below cannot be caused by the
    // link.
    fs::remove(at("t/self"));
    failures.clear();
    walk("t", {.on_error = record(WalkNext::stop)}, &walked);
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error().message, "File name too long");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, WalkFailure::open);

    // Without a handler every failure ends the walk; a missing given path too.
    walk("missing", {}, &walked);
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error().message, "No such file or directory");
}

TEST_F(FolderWalk, NamesDepthAndStop) {
    write("t/keep/a.txt");
    write("t/skip/b.txt");
    write("t/c.txt");
    // Rejecting a folder's name drops both the folder and what is below it: neither t/skip nor
    // b.txt appears.
    EXPECT_EQ(walk("t", {.keep_name = [](std::string_view name) { return name != "skip"; }}),
              (Lines{"t/c.txt: file", "t/keep/a.txt: file", "t/keep: folder", "t: folder"}));
    // Folders at the greatest depth are reported but not entered.
    EXPECT_EQ(walk("t", {.max_depth = 1}), (Lines{"t/c.txt: file", "t/keep: folder", "t/skip: folder", "t: folder"}));
    EXPECT_EQ(walk("t", {.max_depth = 0}), (Lines{"t: folder"}));

    int seen = 0;
    FolderWalker walker({});
    // A stop from the visitor counts as success, unlike a stop from on_error, which returns the
    // failure's error.
    ASSERT_TRUE(walker.walk(at("t"), [&](const WalkEntry&) { return ++seen == 2 ? WalkNext::stop : WalkNext::go_on; }));
    EXPECT_EQ(seen, 2);
}

TEST_F(FolderWalk, SeveralThreadsSeeTheSameEntries) {
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 5; ++b) write("w/" + std::to_string(a) + "/" + std::to_string(b) + "/f.txt", "abc");
    // A cycle inside the tree, so the threads also have to agree on where it ends.
    fs::create_directory_symlink(at("w"), at("w/3/back"));
    for (auto revisits : {Revisits::never, Revisits::outside_itself}) {
        WalkOptions one{.revisits = revisits, .file_sizes = true};
        WalkOptions four = one;
        four.threads = 4;
        EXPECT_EQ(walk("w", four), walk("w", one));
    }
    std::map<unsigned, int> workers;
    std::mutex mutex;
    FolderWalker walker({.threads = 4});
    ASSERT_TRUE(walker.walk(at("w"), [&](const WalkEntry& entry) {
        std::lock_guard lock(mutex);
        ++workers[entry.worker];
        return WalkNext::go_on;
    }));
    // Worker numbers run from 0 to 3. The test does not ask that all four got work, since fewer
    // threads may finish a small tree.
    for (const auto& [worker, n] : workers) EXPECT_LT(worker, 4u);

    // With no handler, the failure met by one thread has to end the whole walk and reach the
    // caller.
    fs::create_symlink("loop", at("w/5/2/loop"));
    Status walked;
    walk("w", {.threads = 4}, &walked);
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error().message, "Too many levels of symbolic links");
}

}  // namespace
