/*
 * Calls the settings interface with a scope, an action and JSON text, and compares the answer, the
 * file on disk and the log. The fixture points XDG_DATA_HOME at a temporary folder, so the files
 * land there. The documents behind the two scopes live in the process and not in the fixture.
 * Several tests change them without loading first and expect nothing but their own keys, so they
 * rely on documents that start out empty.
 */
#include "config/caller.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "config/user_config.hpp"
#include "test_support.hpp"
#include "thelib/json.hpp"
#include "thelib/log.hpp"

namespace {

namespace fs = std::filesystem;
using config::config_call;
using thelib::Json;

// Turns success and refusal into one string, so that a table of cases can hold either kind of
// outcome in a single column.
std::string answer(const base::Result<std::string>& result) {
    return result ? *result : "rejected: " + result.error().message;
}

// Keeps log lines as "LEVEL target message" with single spaces and no colon. The mutex is needed
// because config_call logs from several threads in the concurrency test. Use has for whole lines
// and has_prefix where a parser's or the system's own text follows.
class CapturedLog : public thelib::log::Sink {
public:
    void write(const thelib::log::Record& record) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::string(thelib::log::level_name(record.level)) + " " + std::string(record.target) + " " +
                         std::string(record.message));
    }
    bool has(const std::string& line) {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l == line) return true;
        return false;
    }
    bool has_prefix(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l.starts_with(prefix)) return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class ConfigCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = std::make_shared<CapturedLog>();
        thelib::log::install(log_, "debug");
    }
    void TearDown() override {
        thelib::log::uninstall();
    }
    fs::path settings_file(const std::string& name) const {
        return root_ / "Brambleway" / "settings" / "user" / (name + ".json");
    }
    // The folder is created first, since nothing below the temporary root exists until settings
    // are loaded or saved.
    void write_file(const std::string& name, const std::string& text) {
        fs::create_directories(settings_file(name).parent_path());
        bwtest::write_file(settings_file(name), text);
    }
    std::string read_file(const std::string& name) const {
        return bwtest::read_file(settings_file(name));
    }

    // The order of these members matters: root_ is taken from temp_, and data_home_ from root_.
    // Destruction runs backwards, so the variable is dealt with before the folder it points to
    // goes away.
    bwtest::TempDir temp_;
    const fs::path root_ = temp_.path();
    bwtest::ScopedEnv data_home_{"XDG_DATA_HOME", root_};
    std::shared_ptr<CapturedLog> log_;
};

TEST_F(ConfigCallTest, FirstStart) {
    config::load_user_configs();
    // Loading writes an empty object for a document that has no file yet. The scope file_function
    // appears in the log as USER_ZERTH_CONFIG.
    EXPECT_EQ(read_file("ui"), "{}");
    EXPECT_EQ(read_file("file_function"), "{}");
    EXPECT_TRUE(log_->has("INFO project::config::caller USER_UI_CONFIG loaded"));
    EXPECT_TRUE(log_->has("INFO project::config::caller USER_ZERTH_CONFIG loaded"));
    EXPECT_EQ(answer(config_call("ui", "get_all", "{}")), "{}");
    EXPECT_EQ(answer(config_call("file_function", "get_all", "{}")), "{}");
}

TEST_F(ConfigCallTest, StartRemovesStrayTemporaryFiles) {
    write_file("ui", R"({"kept":1})");
    const fs::path folder = settings_file("ui").parent_path();
    // Leftovers are recognised by the whole pattern of a hidden name, the settings file's name, an
    // id and .tmp; the ending alone is not enough, so notes.tmp survives.
    const fs::path stray = folder / ".ui.json.0f8fad5b-d9cb-469f-a165-70867728950e.tmp";
    bwtest::write_file(stray, "{\"half");
    bwtest::write_file(folder / "notes.tmp", "not ours");
    config::load_user_configs();
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_TRUE(fs::exists(folder / "notes.tmp"));
    EXPECT_EQ(read_file("ui"), R"({"kept":1})");
}

TEST_F(ConfigCallTest, Refusals) {
    struct Case {
        const char* scope;
        const char* action;
        const char* params;
        const char* want;
    };
    // Checks run in the order scope, action, parameters, and the first failure is reported: " ui"
    // with "nope" and "{" has three faults but names only the scope. Scopes and actions must match
    // exactly, including case and spaces.
    const Case cases[] = {
        {"UI", "get_all", "{}", "rejected: Invalid scope: UI"},
        {" ui", "nope", "{", "rejected: Invalid scope:  ui"},
        {"", "get", "[]", "rejected: Invalid scope: "},
        {"ui", "GET", "{", "rejected: Invalid action: GET"},
        {"file_function", "get_all ", "{}", "rejected: Invalid action: get_all "},
        {"ui", "get", "{}", "rejected: Failed to get config: Invalid args, require an array"},
        {"ui", "set", "[\"a\"]", "rejected: Failed to set config: Invalid args, require an object"},
        {"file_function", "set", "null", "rejected: Failed to set config: Invalid args, require an object"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer(config_call(c.scope, c.action, c.params)), c.want) << c.scope << " " << c.action;
    EXPECT_TRUE(log_->has("DEBUG project::config::caller config_call: scope: UI, action: get_all, args: {}"));
    // None of them touched the files.
    EXPECT_FALSE(fs::exists(root_ / "Brambleway"));
}

TEST_F(ConfigCallTest, ParamsAreParsedForEveryAction) {
    // get_all makes no use of its parameters, yet their text must be one complete JSON value; "{}
    // x" fails because of what follows the object.
    for (const char* params : {"", "{", "{} x", "nul"}) {
        auto got = config_call("ui", "get_all", params);
        ASSERT_FALSE(got) << params;
        EXPECT_TRUE(got.error().message.starts_with("Failed to unpack action_params: [json.exception.parse_error"))
            << got.error().message;
    }
}

TEST_F(ConfigCallTest, ReadsAndWrites) {
    struct Step {
        const char* scope;
        const char* action;
        const char* params;
        const char* want;
    };
    // The steps build on each other and can't be reordered. A set merges its keys and answers only
    // those; a get skips the number 5 and gives null for a missing key, just as for a stored null.
    // set_all takes any JSON value, and once the document is an array a set is refused, while a
    // null document becomes an object again.
    const Step steps[] = {
        {"ui", "set", R"({"lang":"de","switchAutoUpdate":false})", R"({"lang":"de","switchAutoUpdate":false})"},
        {"ui", "set", R"({"x":null})", R"({"x":null})"},
        {"ui", "get", R"(["lang",5,"x","missing"])", R"({"lang":"de","missing":null,"x":null})"},
        {"ui", "get_all", "null", R"({"lang":"de","switchAutoUpdate":false,"x":null})"},
        {"file_function", "get_all", "{}", "{}"},
        {"file_function", "set_all", "[]", R"({"all":"ok"})"},
        {"file_function", "get_all", "{}", "[]"},
        {"file_function", "get", R"(["a"])", R"({"a":null})"},
        {"file_function", "set", R"({"a":1})", "rejected: Failed to set config: The settings document is not an object"},
        {"file_function", "set_all", "null", R"({"all":"ok"})"},
        {"file_function", "set", R"({"a":1})", R"({"a":1})"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(answer(config_call(s.scope, s.action, s.params)), s.want) << s.scope << " " << s.action << " "
                                                                            << s.params;
    EXPECT_EQ(read_file("ui"), "{\n  \"lang\": \"de\",\n  \"switchAutoUpdate\": false,\n  \"x\": null\n}");
    EXPECT_EQ(read_file("file_function"), "{\n  \"a\": 1\n}");
    EXPECT_TRUE(log_->has("INFO project::config::structures Saved ui config to file: " +
                          settings_file("ui").string()));
}

TEST_F(ConfigCallTest, InvalidFileAtStartIsReplacedByTheFirstSet) {
    write_file("ui", "{not json");
    config::load_user_configs();
    EXPECT_TRUE(log_->has_prefix("ERROR project::config::caller Failed to load USER_UI_CONFIG: "));
    EXPECT_TRUE(log_->has("INFO project::config::caller USER_ZERTH_CONFIG loaded"));
    // Loading leaves the unreadable file as it was and goes on with an empty object in memory.
    // Only the first successful set overwrites it, so the broken text can still be recovered until
    // then.
    EXPECT_EQ(read_file("ui"), "{not json");
    EXPECT_EQ(answer(config_call("ui", "get_all", "{}")), "{}");
    EXPECT_EQ(answer(config_call("ui", "set", R"({"b":[1,2],"a":{}})")), R"({"a":{},"b":[1,2]})");
    EXPECT_EQ(read_file("ui"), "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2\n  ]\n}");
}

TEST_F(ConfigCallTest, FailedSaveKeepsMemoryAndReportsTheSystemText) {
    ASSERT_EQ(answer(config_call("ui", "set", R"({"a":1})")), R"({"a":1})");
    fs::remove_all(settings_file("ui").parent_path());
    // A regular file takes the place of the settings folder, which makes the save fail even for
    // root, where removed write permission would not.
    std::ofstream(settings_file("ui").parent_path()) << "a file where the folder belongs";
    auto got = config_call("ui", "set", R"({"b":2})");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message.starts_with("Failed to set config: ")) << got.error().message;
    EXPECT_GT(got.error().message.size(), std::string("Failed to set config: ").size());
    // The change is not rolled back when the save fails: b is in memory although the caller got an
    // error.
    EXPECT_EQ(answer(config_call("ui", "get_all", "{}")), R"({"a":1,"b":2})");
}

// Poisoning lasts for the rest of the process, so it happens in a child.
using ConfigCallDeathTest = ConfigCallTest;
// GoogleTest runs suites whose names end in DeathTest before the others, so the child is started
// before the concurrency test creates its threads.
TEST_F(ConfigCallDeathTest, PoisonedDocumentIsRetriedThenRefused) {
    // Expectations that fail in a child process don't reach the parent, so the checks are
    // collected there and handed over as the exit code, 0 if they held. The lower limit of 200 ms
    // proves that the lock was retried, the upper one that the call gives up. Loading afterwards
    // has to log the poisoned document and still load the other.
    EXPECT_EXIT(
        {
            bwtest::ChildChecks check;
            config::user_ui_config().poison();
            const auto start = std::chrono::steady_clock::now();
            check.equal(answer(config_call("ui", "get_all", "{}")), "rejected: Failed to acquire lock ui", "get_all");
            const auto waited = std::chrono::steady_clock::now() - start;
            check(waited >= std::chrono::milliseconds(200), "retried for 200 ms");
            check(waited < std::chrono::seconds(2), "gave up within 2 s");
            // Scope errors come first and take no lock.
            check.equal(answer(config_call("ui", "bad", "{}")), "rejected: Invalid action: bad", "bad action");
            // The other document has its own lock.
            check.equal(answer(config_call("file_function", "get_all", "{}")), "{}", "other document");

            config::load_user_configs();
            check(log_->has("ERROR project::config::caller Failed to lock USER_UI_CONFIG: poisoned lock: another task "
                            "failed inside"),
                  "poisoned document logged");
            check(log_->has("INFO project::config::caller USER_ZERTH_CONFIG loaded"), "other document loaded");
            check(!fs::exists(settings_file("ui")), "no file written");
            check.exit();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ConfigCallTest, ConcurrentSetsLoseNothing) {
    constexpr int kThreads = 6;
    constexpr int kWrites = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Odd threads write to ui and even ones to file_function, so three threads compete for
            // each document.
            const char* scope = t % 2 ? "ui" : "file_function";
            for (int i = 0; i < kWrites; ++i) {
                // Every write uses a key of its own, such as t3_7, so an update lost between
                // threads shows as a missing key: 3 times 10 gives 30 per document.
                Json params{{"t" + std::to_string(t) + "_" + std::to_string(i), i}};
                EXPECT_TRUE(config_call(scope, "set", params.dump()));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const char* scope : {"ui", "file_function"}) {
        Json all = Json::parse(*config_call(scope, "get_all", "{}"));
        EXPECT_EQ(all.size(), static_cast<size_t>(kThreads / 2 * kWrites)) << scope;
        // The file must match memory too; a save that finished late with an older state would
        // leave keys out.
        EXPECT_EQ(Json::parse(read_file(scope)), all) << scope;
    }
}

}  // namespace
