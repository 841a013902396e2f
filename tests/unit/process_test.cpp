// The process runner, with real child programs.
#include "thelib/process.hpp"
#include "platform/reveal.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "pack_fixture.hpp"
#include "platform/processes.hpp"

namespace {

using thelib::exec_command;

// Folds success and failure into one string, so a table can expect either. A bare "ok: " is a
// success without output.
std::string outcome(const base::Result<std::string>& result) {
    return result ? "ok: " + *result : "failed: " + result.error().message;
}

std::string sh(const std::string& script) { return outcome(exec_command("sh", {"-c", script})); }

TEST(ExecCommand, ExitCodesAndStreams) {
    struct Case {
        const char* script;
        std::string want;
    };
    // The exit status decides between success and failure; text on standard error alone does not
    // fail a call. The error is the trimmed standard error, never standard output, and a signal is
    // named only if that is empty. Bytes that are not UTF-8 become U+FFFD, whose literal is split
    // so that the b is not read as a hex digit.
    const Case cases[] = {
        {R"(printf '1.2.3\r\n')", "ok: 1.2.3"},
        {"true", "ok: "},
        {R"(printf 'out'; printf '  bad input\n' >&2; exit 1)", "failed: bad input"},
        {R"(echo something; exit 1)", "failed: "},
        {R"(printf 'warning\n' >&2; printf 'fine')", "ok: fine"},
        {R"(printf 'a\201b')", "ok: a\xEF\xBF\xBD" "b"},
        {R"(printf '\343\200\200\302\240 x \342\200\250\t')", "ok: x"},  // U+3000, U+00A0 and U+2028 are trimmed
        {R"(printf 'x\342\200\213')", "ok: x\xE2\x80\x8B"},              // U+200B is no white space
        {R"(printf 'gone\n' >&2; kill -9 $$)", "failed: gone"},
        {R"(kill -9 $$)", "failed: terminated by signal 9"},
        {R"(readlink /proc/self/fd/0)", "ok: /dev/null"},
    };
    for (const auto& c : cases) EXPECT_EQ(sh(c.script), c.want) << c.script;
}

TEST(ExecCommand, ArgumentsTravelAsAVector) {
    // The shell takes x as $0, so "$@" starts at the path. printf repeats its format for each
    // argument, which shows the empty one as [] and proves that $(id) and ; reach the program
    // unexpanded.
    EXPECT_EQ(outcome(exec_command("sh", {"-c", R"(printf '[%s]' "$@")", "x", "C:\\My Files\\a.txt", "", "$(id)", "a;b"})),
              "ok: [C:\\My Files\\a.txt][][$(id)][a;b]");
}

TEST(ExecCommand, StartFailures) {
    auto missing = exec_command("brambleway-no-such-program", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
    auto empty = exec_command("", {});
    ASSERT_FALSE(empty);
    EXPECT_FALSE(empty.error().message.empty());

    bwtest::DataFolder data;
    const std::string marker = (data.root() / "ran").string();
    // The script touches the file named by its argument. Cut at the NUL, that argument would be
    // exactly the marker path, so the missing marker shows that no shortened argument was run.
    auto nul = exec_command("sh", {"-c", "touch \"$0\"", marker + std::string(1, '\0') + "x"});
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().message, "Invalid argument: the program name or an argument holds a NUL character");
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(exec_command(std::string("s\0h", 3), {"-c", "true"}));
}

TEST(ExecCommand, LargeOutputOnBothStreamsDoesNotStall) {
    // A pipe holds far less than these megabytes. The program fills standard error first here and
    // standard output first in the next call, so a runner that drained one stream before the other
    // would block in one of them.
    auto got = exec_command("sh", {"-c", "head -c 5000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero | tr '\\0' o"});
    ASSERT_TRUE(got) << got.error().message.substr(0, 100);
    EXPECT_EQ(got->size(), 3000000u);
    auto failed = exec_command("sh", {"-c", "head -c 3000000 /dev/zero | tr '\\0' o; head -c 4000000 /dev/zero | tr '\\0' e >&2; exit 2"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message.size(), 4000000u);
}

// A descriptor that a library opened without close-on-exec stays with us.
TEST(ExecCommand, ChildrenGetOnlyTheStandardStreams) {
    int leaky = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, as std::ifstream opens
    // Descriptors 0 to 2 exist in every child, so the check below only means something from 3 up.
    ASSERT_GE(leaky, 3);
    // $$ is expanded by the child shell, so the path looks into the child's own descriptors.
    const std::string fd = "/proc/$$/fd/" + std::to_string(leaky);
    EXPECT_EQ(sh("[ -e " + fd + " ] && echo inherited || echo closed"), "ok: closed");
    // The counter-check: a descriptor known to be open is found the same way, so "closed" above is
    // no failed lookup.
    EXPECT_EQ(sh("[ -e /proc/$$/fd/2 ] && echo inherited || echo closed"), "ok: inherited");
    ::close(leaky);
}

TEST(ExecCommand, EndlessOutputIsCappedAndStopsTheProgram) {
    auto started = std::chrono::steady_clock::now();
    // cat never ends by itself here, so the call can only return because the runner stops reading
    // and ends the program.
    for (const char* stream : {"", ">&2"}) {
        auto got = exec_command("sh", {"-c", std::string("cat /dev/zero ") + stream});
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message, std::string("Output too large: the program wrote more than 64 MiB to its ") +
                                           (*stream ? "standard error" : "standard output"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(thelib::running_children().empty());
}

// Once the program itself has exited, a background grandchild that keeps the
// pipes open does not hold the call.
TEST(ExecCommand, ABackgroundGrandchildDoesNotHoldTheCall) {
    auto started = std::chrono::steady_clock::now();
    // The sleep inherits both pipes, so waiting for end of file would take 30 seconds. What the
    // shell wrote before and after starting it must still arrive.
    auto got = exec_command("sh", {"-c", "printf 'before '; sleep 30 & printf done"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(outcome(got), "ok: before done");
    auto failed = exec_command("sh", {"-c", "sleep 30 & printf 'why' >&2; exit 3"});
    EXPECT_EQ(outcome(failed), "failed: why");
    // The clock runs from the start of the test, so both calls together must stay below 10
    // seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(ExecCommand, RecordsRunningChildren) {
    EXPECT_TRUE(thelib::running_children().empty());
    // exec_command blocks until its program ends, so it runs on another thread while this one
    // polls the record.
    auto run = std::async(std::launch::async, [] { return exec_command("sleep", {"0.5"}); });
    std::vector<pid_t> seen;
    // At most 100 waits of 5 ms, about as long as the sleep itself lasts.
    for (int i = 0; i < 100 && seen.empty(); ++i) {
        seen = thelib::running_children();
        if (seen.empty()) usleep(5000);
    }
    ASSERT_EQ(seen.size(), 1u);
    bool direct_child = false;
    for (const auto& child : platform::list_direct_children(getpid())) direct_child = direct_child || child.pid == seen[0];
    EXPECT_TRUE(direct_child);
    // get() waits for the call to finish; before that the record may still hold the child.
    EXPECT_TRUE(run.get());
    EXPECT_TRUE(thelib::running_children().empty());
}

// The window's restart starts its copy this way: not our child, and holding
// none of our descriptors beyond the standard streams.
TEST(SpawnDetached, StartsAProgramThatIsNotOurChildAndInheritsNoDescriptors) {
    bwtest::TempDir dir;
    int leaky = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, as libraries sometimes open
    ASSERT_GE(leaky, 3);
    const std::string out = dir.at("out");
    // The script writes to a .part file and renames it when complete, so the loop below cannot
    // read half an answer. The second line is the shell's parent process.
    const std::string script = "{ [ -e /proc/$$/fd/" + std::to_string(leaky) +
                               " ] && echo inherited || echo closed; echo $PPID; } > " + out + ".part && mv " + out +
                               ".part " + out;
    ASSERT_TRUE(platform::spawn_detached("/bin/sh", {"-c", script}));
    ::close(leaky);
    // Nothing can wait for a process that is not our child, so this polls for its file, up to 500
    // times 10 ms or 5 seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) ::usleep(10'000);
    const std::string seen = bwtest::read_file(out);
    EXPECT_THAT(seen, ::testing::StartsWith("closed\n"));
    EXPECT_NE(seen, "closed\n" + std::to_string(::getpid()) + "\n");

    // A program that cannot be started is still reported to the caller, although it would run
    // detached.
    auto missing = platform::spawn_detached(dir / "no-such-program");
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.error().message, ::testing::HasSubstr("No such file or directory"));
}

TEST(RevealInFileManager, FailsWithBothReasonsWithoutAFileManagerOrHandler) {
    bwtest::DataFolder data;
    // The socket does not exist and the search folders below hold no desktop entries, so both ways
    // of showing the file fail whatever desktop runs the test.
    bwtest::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (data.root() / "no-bus").string());
    bwtest::ScopedEnv display("DISPLAY", nullptr);
    bwtest::ScopedEnv data_dirs("XDG_DATA_DIRS", data.root());
    bwtest::ScopedEnv config_home("XDG_CONFIG_HOME", data.root());
    bwtest::ScopedEnv config_dirs("XDG_CONFIG_DIRS", data.root());
    Status shown = platform::reveal_in_file_manager(data.write_file("dir/a.txt", "x"));
    ASSERT_FALSE(shown);
    EXPECT_THAT(shown.error().message, ::testing::HasSubstr("no session bus"));
    EXPECT_THAT(shown.error().message, ::testing::HasSubstr("open folder"));
}

}  // namespace
