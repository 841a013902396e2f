/*
 * Checks how the program starts and closes: what start-up writes to stderr and the log file, how
 * the version reaches the shared status, and which processes are killed at the end. The log, the
 * status and the environment belong to the whole process, so the fixture uninstalls the logger
 * after its tests, while poisoning and killing happen in child processes. Those children answer
 * through their exit code, and the killing test also through a text file that the parent reads
 * afterwards.
 */
#include "app/startup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "log_capture.hpp"
#include "test_support.hpp"
#include "thelib/app_status.hpp"
#include "thelib/log.hpp"
#include "thelib/sys.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using bwtest::TempDir;

// Cuts each line at its first ": ", which ends the level and target: " INFO project: main start"
// gives "main start". Later ones stay, so "Platform: linux ..." survives whole. A line without the
// separator is kept as it is.
std::vector<std::string> messages_of(const std::string& log_text) {
    std::vector<std::string> messages;
    std::istringstream lines(log_text);
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(": ");
        messages.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
    }
    return messages;
}

class StartBackend : public testing::Test {
protected:
    void TearDown() override { thelib::log::uninstall(); }
    std::string only_log_file() {
        // Exactly one file is expected. With none, the count fails the test and "" is returned, so
        // files[0] is not touched; a missing folder makes the iterator throw.
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(data_ / "Brambleway" / "logs")) files.push_back(e.path());
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? "" : bwtest::read_file(files[0]);
    }
    // Must stay above data_home_, whose initialiser reads its path. Members are destroyed in
    // reverse order, so the folder also outlives the variable that points to it.
    TempDir data_;
    bwtest::ScopedEnv data_home_{"XDG_DATA_HOME", data_.path()};
    bwtest::ScopedEnv levels_{"BRAMBLEWAY_LOG", nullptr};
};

TEST_F(StartBackend, WritesStartAndPlatformLines) {
    testing::internal::CaptureStderr();
    app::start_backend("TestShell", "1.2.3");
    thelib::log::flush();  // the program's log is written in the background
    std::string err = testing::internal::GetCapturedStderr();
    std::string text = only_log_file();
    // Both outputs must carry the same text, byte for byte. The flush above has to come before the
    // capture ends, or late lines would be missing from one side.
    EXPECT_EQ(err, text);
    auto messages = messages_of(text);
    // Start-up line, platform line, then the settings loader's two lines.
    ASSERT_EQ(messages.size(), 4u) << text;
    EXPECT_EQ(messages[0], "main start");
    EXPECT_EQ(messages[1], "Platform: linux " + thelib::get_os_version() +
                               ", Architecture: x86_64, TestShell version: 1.2.3,  Exe directory: " BW_BINARY_DIR);
    EXPECT_EQ(messages[2], "USER_UI_CONFIG loaded");
    EXPECT_EQ(messages[3], "USER_ZERTH_CONFIG loaded");
    EXPECT_NE(text.find(" INFO project: main start\n"), std::string::npos) << text;
}

TEST_F(StartBackend, NoPlatformLineWhenInfoIsOff) {
    bwtest::ScopedEnv levels("BRAMBLEWAY_LOG", "warn");
    app::start_backend("TestShell", "1");
    // The log file is still created at this level; it just stays empty, since the start-up lines
    // are below "warn".
    EXPECT_EQ(only_log_file(), "");
}

TEST_F(StartBackend, RunsOnWithoutLoggingWhenTheDataFolderIsUnusable) {
    // A regular file stands where the data folder should be, so no folder can be created beneath
    // it, whatever the user's rights.
    std::ofstream(data_ / "file") << "x";
    bwtest::ScopedEnv data_home("XDG_DATA_HOME", data_ / "file");
    testing::internal::CaptureStderr();
    app::start_backend("TestShell", "1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Even the highest level tested here is off, which shows that no logger was left half
    // installed. Storing the version must work regardless.
    EXPECT_FALSE(thelib::log::enabled(thelib::log::Level::error, "project"));
    app::store_app_version();
    EXPECT_EQ(thelib::get_app_version(), "0.7.3");
}

TEST(StoreAppVersion, StoresThePackageVersion) {
    auto log = testing_support::capture_log("info");
    // Holds only in a process where no version has been stored yet, so this test cannot follow one
    // that calls store_app_version() in the same process.
    EXPECT_EQ(thelib::get_version_folder(), "vunknown");
    app::store_app_version();
    EXPECT_EQ(thelib::get_app_version(), "0.7.3");
    EXPECT_EQ(thelib::get_version_folder(), "v0.7");
    EXPECT_EQ(log->messages(), std::vector<std::string>{"App version: 0.7.3"});
    thelib::log::uninstall();
}

// Poisoning lasts for the rest of the process, so it happens in a child.
TEST(StoreAppVersionDeathTest, PoisonedStatusIsLeftAsItWas) {
    // The statement runs in a child whose gtest failures would not reach the parent, so the checks
    // are collected in `check` and the exit code carries the result. The last check reads the
    // status in spite of the poisoning, to show that the old value is still there.
    EXPECT_EXIT(
        {
            bwtest::ChildChecks check;
            auto log = testing_support::capture_log("info");
            thelib::app_status().poison();
            app::store_app_version();
            auto records = log->records();
            check.equal(records.size(), 1u, "records");
            if (!records.empty()) {
                check(records[0].level == thelib::log::Level::error, "level");
                check.equal(records[0].target, "project", "target");
                check.equal(records[0].message, "Failed to lock APP_STATUS", "message");
            }
            check.equal(*thelib::app_status().lock(), "unknown", "status");
            check.exit();
        },
        testing::ExitedWithCode(0), "");
}

// --- Killing child processes -------------------------------------------------
//
// The kill runs in a forked "application" process, so the only children it can
// find are the ones it started itself: a shell that starts a grandchild and
// then becomes `sleep`, and a stand-in for a WebKit helper. Every process here
// ends by itself after 30 s should a check fail half-way.

pid_t spawn(const std::vector<std::string>& argv) {
    // These pointers lead into the strings of `argv`, so they hold only while it lives.
    // posix_spawn() does not search PATH, hence argv[0] must be a path, and the list must end with
    // a null pointer.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Away from the test's own output, so a process left behind on a failed
    // check does not hold the runner's pipes open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn() returns an error number instead of setting errno; anything but 0 becomes -1
    // here.
    return failed ? -1 : pid;
}

bool wait_for_file(const fs::path& path) {
    // Polls for up to 500 x 10 ms, about 5 s.
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The application side; its exit code says which step failed.
int run_application(const fs::path& dir) {
    // Ends this process by SIGALRM if it hangs, before the 30 s sleeps run out. The two polling
    // loops take about 10 s at worst, so they fit within the limit.
    alarm(20);
    auto log = testing_support::capture_log("info");
    app::kill_child_processes();  // no children yet
    const fs::path pid_file = dir / "grandchild.pid";
    // The pid is written to `tmp` and then renamed, so grandchild.pid never appears half written.
    // `exec` keeps the shell's pid, which makes `child` the pid of a `sleep` process whose own
    // child is the background one.
    const std::string script =
        "sleep 30 & echo $! > '" + (dir / "tmp").string() + "' && mv '" + (dir / "tmp").string() + "' '" +
        pid_file.string() + "'; exec sleep 30";
    pid_t child = spawn({"/bin/sh", "-c", script});
    fs::create_directories(dir / "webkit2gtk-4.1");
    // A copy of `sleep` under the helper's folder and file name: a direct child like the other,
    // but one that the kill must pass over.
    fs::copy_file("/bin/sleep", dir / "webkit2gtk-4.1" / "WebKitWebProcess");
    pid_t helper = spawn({(dir / "webkit2gtk-4.1" / "WebKitWebProcess").string(), "30"});
    if (child < 0 || helper < 0) return 10;
    if (!wait_for_file(pid_file)) return 11;
    // The shell has become `sleep` once it no longer shows as `sh`.
    for (int i = 0; i < 500 && bwtest::read_file("/proc/" + std::to_string(child) + "/comm") != "sleep\n"; ++i)
        std::this_thread::sleep_for(10ms);

    app::kill_child_processes();

    int status = 0;
    // Waiting here also requires that the kill left the child unreaped; otherwise waitpid()
    // returns -1 and the step fails with 12.
    if (waitpid(child, &status, 0) != child || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) return 12;
    // With WNOHANG, 0 means still running. This must be read before the SIGKILL below, which only
    // cleans up.
    bool helper_alive = waitpid(helper, &status, WNOHANG) == 0;
    kill(helper, SIGKILL);
    waitpid(helper, &status, 0);
    if (!helper_alive) return 13;

    // Three pid lines, the third ending with the newline from `echo`, then five log messages: two
    // from the call without children, three from the second. That makes the eight lines the parent
    // expects.
    std::ofstream report(dir / "report.txt");
    report << getpid() << '\n' << child << '\n' << bwtest::read_file(pid_file);
    for (const auto& message : log->messages()) report << message << '\n';
    return 0;
}

TEST(KillChildProcesses, DirectChildrenOnly) {
    TempDir dir;
    pid_t application = fork();
    ASSERT_GE(application, 0);
    // _exit() skips destructors, so the child's copy of `dir` does not delete the folder that
    // holds the report.
    if (application == 0) _exit(run_application(dir.path()));

    int status = 0;
    ASSERT_EQ(waitpid(application, &status, 0), application);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    std::istringstream report(bwtest::read_file(dir / "report.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(report, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 8u);
    const std::string& app_pid = lines[0];
    const std::string& child_pid = lines[1];
    const pid_t grandchild = std::stoi(lines[2]);
    // The list is exact, so a line about the helper or the grandchild would fail the test.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), (std::vector<std::string>{
                                                                            "Closing app, kill all child processes...",
                                                                            "Current process id: " + app_pid,
                                                                            "Closing app, kill all child processes...",
                                                                            "Current process id: " + app_pid,
                                                                            "Killed child process: " + child_pid + ", sleep",
                                                                        }));

    // The grandchild keeps running; end it here, making sure it is still ours.
    std::string comm = bwtest::read_file("/proc/" + std::to_string(grandchild) + "/comm");
    EXPECT_EQ(comm, "sleep\n");
    if (comm == "sleep\n") kill(grandchild, SIGKILL);
}

}  // namespace
