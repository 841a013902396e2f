// Makes every test of the one-process suite start from the same state, in any
// order (`bw-tests --gtest_shuffle`):
// - the process-wide state of the back end is reset before and after each test;
// - HOME, XDG_DATA_HOME and TMPDIR point into a temporary folder of this test
//   process for its whole life, so a test that forgets to set them cannot touch the real
//   ones, and GLib (which reads both once per process, e.g. for the trash) keeps
//   to that folder too;
// - death tests re-run the test binary (other threads are running).
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/testing_reset.hpp"
#include "test_support.hpp"

namespace bwtest {
namespace {

namespace fs = std::filesystem;

// Also read by TempDir.
constexpr const char* kInherited = "BW_TESTS_PROCESS_DIR";

// The folder outlives every test and holds their temporary folders; a death
// test's child reuses its parent's.
class ProcessFolder {
public:
    ProcessFolder() {
        if (const char* inherited = ::getenv(kInherited)) {
            path_ = inherited;
        } else {
            std::string pattern = (fs::temp_directory_path() / "bw-tests-XXXXXX").string();
            if (!::mkdtemp(pattern.data())) std::abort();
            path_ = pattern;
            owned_ = true;
            ::setenv(kInherited, path_.c_str(), 1);
        }
        fs::create_directories(path_ / "home");
        fs::create_directories(path_ / "data");
        fs::create_directories(path_ / "tmp");
        ::setenv("HOME", (path_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
        // Libraries' own temporary files too (the model runtime writes one).
        ::setenv("TMPDIR", (path_ / "tmp").c_str(), 1);
        g_get_home_dir();
        g_get_user_data_dir();
    }
    ~ProcessFolder() {
        std::error_code ec;
        if (owned_) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool owned_ = false;
};

ProcessFolder& process_folder() {
    static ProcessFolder folder;
    return folder;
}

class ResetProcessState : public testing::EmptyTestEventListener {
    // Unless the command line chose a style.
    void OnTestProgramStart(const testing::UnitTest&) override {
        if (GTEST_FLAG_GET(death_test_style) == "fast") GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void OnTestStart(const testing::TestInfo&) override { app::reset_process_state_for_testing(); }
    void OnTestEnd(const testing::TestInfo&) override { app::reset_process_state_for_testing(); }
};

[[maybe_unused]] const bool kInstalled = [] {
    process_folder();
    testing::UnitTest::GetInstance()->listeners().Append(new ResetProcessState);
    return true;
}();

}  // namespace

fs::path glib_trash_dir() { return fs::path(g_get_user_data_dir()) / "Trash"; }

}  // namespace bwtest
