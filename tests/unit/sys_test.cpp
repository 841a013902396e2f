/*
 * Checks where the library looks for its data, language, function and template folders, and how
 * the stored version picks the subfolder. The version sits in a status shared by the whole
 * process, so tests set it first or need a process where nobody has. The fixture points
 * XDG_DATA_HOME at a temporary folder, which makes the expected paths predictable. Cases that
 * would spoil the process for others, by poisoning the status or giving up root, run in a child
 * and answer through its exit code.
 */
#include "thelib/sys.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "log_capture.hpp"
#include "test_support.hpp"
#include "thelib/app_status.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using bwtest::TempDir;

// Locks and writes in one statement, so the temporary lock ends at the semicolon and the getters
// called next can take it.
void set_version(const std::string& text) { *thelib::app_status().lock() = text; }

TEST(VersionFolder, Examples) {
    struct Case {
        const char* version;
        const char* want;
    };
    // The folder is "v" plus the first two dot-separated pieces, taken as plain text. "0.7-rc.1"
    // splits into 0, 7-rc and 1 and gives "v0.7-rc"; "0..3" has an empty second piece and gives
    // "v0.". With no dot the whole text is used.
    const Case cases[] = {
        {"0.7.3", "v0.7"},   {"unknown", "vunknown"}, {"", "v"},          {"1", "v1"},
        {"0.7.3-beta", "v0.7"}, {"0.7-rc.1", "v0.7-rc"}, {"0..3", "v0."}, {"1.", "v1."},
        {"10.20", "v10.20"},
    };
    for (const auto& c : cases) {
        set_version(c.version);
        EXPECT_EQ(thelib::get_app_version(), c.version);
        EXPECT_EQ(thelib::get_version_folder(), c.want) << c.version;
    }
}

TEST(VersionFolder, UnknownBeforeTheVersionIsStored) {
    // Needs a process in which no test has called set_version() before.
    EXPECT_EQ(thelib::get_app_version(), "unknown");
    EXPECT_EQ(thelib::get_version_folder(), "vunknown");
}

// Poisoning lasts for the rest of the process, so it happens in a child.
TEST(AppVersionDeathTest, PoisonedStatusAnswersEmptyAfterTheRetries) {
    // A version is stored before the poisoning, so the empty answer shows that the getter gives up
    // instead of returning the old text. It retries for at least 200 ms and logs a single warning,
    // not one per try. The records are taken before the folder is queried, because that asks for
    // the version again; from "" it makes "v".
    EXPECT_EXIT(
        {
            bwtest::ChildChecks check;
            auto log = testing_support::capture_log("debug");
            set_version("0.7.3");
            thelib::app_status().poison();
            auto start = steady_clock::now();
            check.equal(thelib::get_app_version(), "", "version");
            check(steady_clock::now() - start >= 200ms, "retried for 200 ms");
            auto records = log->records();
            check.equal(records.size(), 1u, "records");
            if (!records.empty()) {
                check(records[0].level == thelib::log::Level::warn, "level");
                check.equal(records[0].target, "project::thelib::sys", "target");
                check.equal(records[0].message, "Failed to acquire lock APP_STATUS", "message");
            }
            check.equal(thelib::get_version_folder(), "v", "folder");
            check.exit();
        },
        testing::ExitedWithCode(0), "");
}

class PackFolders : public testing::Test {
protected:
    void SetUp() override { set_version("0.7.3"); }
    fs::path data() const { return data_ / "Brambleway"; }
    // Declared before data_home_, which needs its path.
    TempDir data_;
    bwtest::ScopedEnv data_home_{"XDG_DATA_HOME", data_.path()};
};

TEST_F(PackFolders, DataFolderAndItsNames) {
    EXPECT_EQ(*thelib::get_app_data_dir(), data());
    EXPECT_EQ(*thelib::get_downloads_dir(), data() / "downloads");
    EXPECT_EQ(*thelib::get_user_i18n_dir(), data() / "i18n" / "v0.7");
    EXPECT_EQ(*thelib::get_user_functions_dir(), data() / "functions" / "v0.7");
    // A relative XDG_DATA_HOME is not used.
    bwtest::ScopedEnv relative("XDG_DATA_HOME", "relative");
    // With the relative value ignored, the folder comes from HOME, under .local/share.
    bwtest::ScopedEnv home("HOME", data_.path());
    EXPECT_EQ(*thelib::get_app_data_dir(), data_ / ".local" / "share" / "Brambleway");
}

TEST_F(PackFolders, VersionedFolderWhenAnythingExistsThereElseResources) {
    using Getter = base::Result<fs::path> (*)();
    struct Kind {
        const char* name;
        Getter get;
    };
    const Kind kinds[] = {
        {"functions", thelib::get_functions_dir},
        {"i18n", thelib::get_i18n_dir},
        {"templates", thelib::get_templates_dir},
    };
    const fs::path resources = fs::path(BW_BINARY_DIR) / "resources";
    for (const auto& kind : kinds) {
        const fs::path versioned = data() / kind.name / "v0.7";
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(*kind.get(), resources / kind.name);  // answered whether it exists or not
        fs::create_directories(versioned.parent_path());
        // The existence test follows links, so this one counts as absent and the resources folder
        // is still answered.
        fs::create_symlink(data_ / "nowhere", versioned);  // a dangling link does not exist
        EXPECT_EQ(*kind.get(), resources / kind.name);
        fs::remove(versioned);
        // The temporary stream closes at once and leaves a file. Existence alone decides, so even
        // a file is chosen over the resources.
        std::ofstream(versioned) << "not a folder";
        EXPECT_EQ(*kind.get(), versioned);
        fs::remove(versioned);
        fs::create_directory(versioned);  // empty, still chosen
        EXPECT_EQ(*kind.get(), versioned);
        // Packs of another version folder are never used.
        set_version("0.8.0");
        EXPECT_EQ(*kind.get(), resources / kind.name);
        // Restored for the next kind, whose expected path is again under v0.7.
        set_version("0.7.3");
    }
}

TEST_F(PackFolders, FunctionsSubPath) {
    // Without this folder the answer would lie under the resources. An empty list of parts gives
    // the folder itself.
    fs::create_directories(data() / "functions" / "v0.7");
    EXPECT_EQ(*thelib::get_functions_sub_path({}), data() / "functions" / "v0.7");
    EXPECT_EQ(*thelib::get_functions_sub_path({"files", "a.json"}), data() / "functions" / "v0.7" / "files" / "a.json");
}

TEST(SystemFacts, NameVersionAndFolders) {
    EXPECT_EQ(thelib::get_os_name(), "linux");
    std::string version = thelib::get_os_version();
    EXPECT_FALSE(version.empty());
    EXPECT_NE(version, "unknown");
    EXPECT_EQ(*thelib::get_exe_dir(), fs::path(BW_BINARY_DIR));
    EXPECT_EQ(*thelib::get_resources_dir(), fs::path(BW_BINARY_DIR) / "resources");
}

// Without any data folder every folder built on it fails with its text before
// the executable's folder is looked at. A user with no password entry and no
// HOME is needed, so this runs in a child process that gives up root.
TEST(SystemFacts, NoDataFolderFailsFirst) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user without a home folder";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("XDG_DATA_HOME");
        unsetenv("HOME");
        // The group goes first: once the user id is no longer root, setgid() would be refused. The
        // exit codes tell the steps apart: 2 for this one, 3 for a folder getter, 4 for the sub
        // path.
        if (setgid(54321) != 0 || setuid(54321) != 0) _exit(2);
        const std::string want = "Cannot get user's data directory";
        // The last three getters normally fall back to the resources folder. Here they must return
        // the data folder's error instead of falling back.
        for (auto get : {thelib::get_app_data_dir, thelib::get_downloads_dir, thelib::get_user_i18n_dir,
                         thelib::get_user_functions_dir, thelib::get_functions_dir, thelib::get_i18n_dir,
                         thelib::get_templates_dir}) {
            auto got = get();
            if (got || got.error().message != want) _exit(3);
        }
        auto sub = thelib::get_functions_sub_path({"files"});
        _exit(!sub && sub.error().message == want ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
