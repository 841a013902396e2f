/*
 * Tests the text of a log line and the file sink behind setup_logger: file names, switching at a
 * size limit, deletion of old files, level filtering and the copy to standard error. The format
 * tests call format_log_line directly under a chosen time zone. The others go through the LOG
 * macros with the data folder pointed at a temporary one, then read back the files. Most of them
 * pass a fake clock that moves by a fixed step at each reading, so names and timestamps can be
 * predicted to the second. The logger is process-wide, so the fixture uninstalls it after each
 * test.
 */
#include "thelib/log_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "log_capture.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using bwtest::TempDir;
using thelib::log::FileSinkOptions;
using thelib::log::Level;
using thelib::log::TimePoint;

// A time on 1 May 2024 in UTC; the expected lines and names differ from it by the zone in force.
TimePoint at(int hour, int minute, int second, nanoseconds fraction = {}) {
    return sys_days{year{2024} / 5 / 1} + hours(hour) + minutes(minute) + seconds(second) + fraction;
}

std::string line_for(TimePoint when, Level level, std::string_view target, std::string_view message) {
    std::string out;
    thelib::log::format_log_line(out, when, {level, target, message});
    return out;
}

TEST(FormatLogLine, TimeFractionOffsetAndLevel) {
    struct Case {
        const char* tz;
        TimePoint when;  // UTC
        Level level;
        const char* want;
    };
    // The sign in a TZ value is the reverse of the printed offset: UTC-8 lies east, so 06:03:22
    // becomes 14:03:22 +08:00. The fraction takes 0, 3, 6 or 9 digits, the fewest groups that lose
    // nothing: 120 ms prints as .120, while 123456700 ns needs all nine. In the last case 23:00
    // plus 14 hours moves the date to the next day.
    const Case cases[] = {
        {"UTC-8", at(6, 3, 22, 123456700ns), Level::info, "2024-05-01 14:03:22.123456700 +08:00 INFO project: m"},
        {"UTC-2", at(12, 3, 22), Level::warn, "2024-05-01 14:03:22 +02:00 WARN project: m"},
        {"UTC0", at(14, 3, 22, 500ms), Level::error, "2024-05-01 14:03:22.500 +00:00 ERROR project: m"},
        {"UTC0", at(14, 3, 22, 1us), Level::debug, "2024-05-01 14:03:22.000001 +00:00 DEBUG project: m"},
        {"UTC0", at(14, 3, 22, 1ns), Level::trace, "2024-05-01 14:03:22.000000001 +00:00 TRACE project: m"},
        {"UTC0", at(14, 3, 22, 120ms), Level::info, "2024-05-01 14:03:22.120 +00:00 INFO project: m"},
        {"UTC+5:30", at(19, 33, 22), Level::info, "2024-05-01 14:03:22 -05:30 INFO project: m"},
        {"UTC-14", at(23, 0, 0), Level::info, "2024-05-02 13:00:00 +14:00 INFO project: m"},
    };
    for (const auto& c : cases) {
        bwtest::ScopedTimeZone zone(c.tz);
        EXPECT_EQ(line_for(c.when, c.level, "project", "m"), c.want) << c.tz;
    }
}

TEST(FormatLogLine, ControlCharactersCannotForgeLines) {
    // One record has to stay one line whatever its message holds. Line feeds, tabs and the escape
    // character are written as visible text, while the two-byte letter at the end is valid UTF-8
    // and stays.
    bwtest::ScopedTimeZone zone("UTC0");
    std::string line = line_for(at(0, 0, 0), Level::info, "project::app::actions",
                                "a\nb\r\n2024-05-01 00:00:00 +00:00 ERROR project: forged\t\x1b[31m\x7f\xc3\xa9");
    EXPECT_EQ(line,
              "2024-05-01 00:00:00 +00:00 INFO project::app::actions: "
              "a\\nb\\r\\n2024-05-01 00:00:00 +00:00 ERROR project: forged\\t\\x1b[31m\\x7f\xc3\xa9");
}

TEST(FormatLogLine, BytesOutsideValidUtf8AreEscaped) {
    bwtest::ScopedTimeZone zone("UTC0");
    struct Case {
        std::string message;
        std::string want;
    };
    // Each bad byte becomes its own \x escape, and the bytes after it are judged afresh, so the
    // bracket after a cut-short c3 is kept. The last case shows that valid characters of three and
    // four bytes pass unchanged.
    const Case cases[] = {
        {"\xff", "\\xff"},
        {"a\xc3", "a\\xc3"},                           // cut short at the end
        {"\xc3(", "\\xc3("},                           // cut short by an ASCII byte
        {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong "/"
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) {
        std::string line = line_for(at(0, 0, 0), Level::info, "project", c.message);
        EXPECT_EQ(line, "2024-05-01 00:00:00 +00:00 INFO project: " + c.want) << c.want;
    }
}

// A clock that advances by `step` each time it is read.
struct FakeClock {
    // Shared, so that copies of the function move one common time forward.
    std::shared_ptr<TimePoint> now;
    nanoseconds step;
    // Returns the current time and moves on afterwards, so the first reading is the start itself.
    // The lambda captures the members and not this, which lets a test call fn on a temporary
    // clock. There is no lock; the test with many threads therefore uses the real clock.
    std::function<TimePoint()> fn() const {
        return [now = now, step = step] {
            TimePoint t = *now;
            *now += step;
            return t;
        };
    }
};

FakeClock fake_clock(TimePoint start, nanoseconds step = {}) { return {std::make_shared<TimePoint>(start), step}; }

// Lists all names in the folder, not only log files. Directory order is unspecified, so the names
// are sorted; for log files that is also the order in which their names date them.
std::vector<std::string> log_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class LoggerTest : public testing::Test {
protected:
    // Runs before the members are destroyed, so the sink is gone before its folder is removed.
    void TearDown() override { thelib::log::uninstall(); }
    fs::path logs() const { return data_ / "Brambleway" / "logs"; }

    // Declared first because data_home_ takes its path. Members are destroyed in reverse, so the
    // environment is put back before the folder goes.
    TempDir data_;
    bwtest::ScopedEnv data_home_{"XDG_DATA_HOME", data_.path()};
    // Keeps a level setting from the developer's shell out of the tests.
    bwtest::ScopedEnv levels_{"BRAMBLEWAY_LOG", nullptr};
    bwtest::ScopedTimeZone zone_{"UTC0"};
};

TEST_F(LoggerTest, StartsInOneSecondGetRestartNumbers) {
    // The step is zero, so all three starts fall at the same instant and would want the same file
    // name.
    auto clock = fake_clock(at(14, 3, 22, 5ms));
    for (int start = 0; start < 3; ++start) {
        // Each pass replaces the logger of the one before. The first file has no number, the
        // second start gets restart-0000 and the third restart-0001, so no start writes into an
        // earlier file.
        ASSERT_TRUE(thelib::log::setup_logger({.clock = clock.fn(), .copy_to_stderr = false}));
        LOG_INFO("project", "start {}", start);
    }
    EXPECT_EQ(log_names(logs()), (std::vector<std::string>{
                                     "app_r2024-05-01_14-03-22.log",
                                     "app_r2024-05-01_14-03-22.restart-0000.log",
                                     "app_r2024-05-01_14-03-22.restart-0001.log",
                                 }));
    // The milliseconds show in the line but not in the file name.
    EXPECT_EQ(bwtest::read_file(logs() / "app_r2024-05-01_14-03-22.log"), "2024-05-01 14:03:22.005 +00:00 INFO project: start 0\n");
    EXPECT_EQ(bwtest::read_file(logs() / "app_r2024-05-01_14-03-22.restart-0001.log"),
              "2024-05-01 14:03:22.005 +00:00 INFO project: start 2\n");
}

TEST_F(LoggerTest, FileNameUsesLocalTime) {
    // Overrides the fixture's UTC0 for this test. Eight hours after 23:59:59 is 07:59:59 on the
    // next day, so the date in the name moves too.
    bwtest::ScopedTimeZone zone("UTC-8");
    ASSERT_TRUE(thelib::log::setup_logger({.clock = fake_clock(at(23, 59, 59)).fn(), .copy_to_stderr = false}));
    EXPECT_EQ(log_names(logs()), std::vector<std::string>{"app_r2024-05-02_07-59-59.log"});
}

TEST_F(LoggerTest, SwitchesAfterTheRecordThatPassesTheLimit) {
    // Each line is 48 bytes: "2024-05-01 14:00:00 +00:00 INFO project: record\n".
    auto clock = fake_clock(at(14, 0, 0), 1s);
    ASSERT_TRUE(thelib::log::setup_logger({.max_file_size = 100, .clock = clock.fn(), .copy_to_stderr = false}));
    for (int i = 0; i < 4; ++i) LOG_INFO("project", "record");
    // The file is begun at 14:00:00; records read the clock at :01, :02, :03, :04.
    // The third record is written while the file holds 96 bytes, so it stays
    // there; the fourth finds 144 bytes and begins a file named by its own time.
    EXPECT_EQ(log_names(logs()), (std::vector<std::string>{"app_r2024-05-01_14-00-00.log", "app_r2024-05-01_14-00-04.log"}));
    std::string first = bwtest::read_file(logs() / "app_r2024-05-01_14-00-00.log");
    // 3 * 48 bytes: the size is looked at before a record is written, so a file may pass the limit
    // of 100 by part of a record, and no record is split.
    EXPECT_EQ(first.size(), 144u);
    EXPECT_TRUE(first.ends_with("14:00:03 +00:00 INFO project: record\n")) << first;
    EXPECT_EQ(bwtest::read_file(logs() / "app_r2024-05-01_14-00-04.log"), "2024-05-01 14:00:04 +00:00 INFO project: record\n");
}

TEST_F(LoggerTest, OnlyTheFiveNewestRemain) {
    // The logger has not made the folder yet, and the files below need it.
    fs::create_directories(logs());
    // Older files from earlier runs, and files that are not ours.
    for (const char* name : {"app_r2024-04-30_10-00-00.log", "app_r2024-04-30_10-00-00.restart-0000.log",
                             "app_r2024-05-01_09-00-00.log", "notes.txt", "app_r2024-04-30.log", "app_rX.log"})
        std::ofstream(logs() / name) << "x";
    // A start at a time earlier than the files already there (the clock was set
    // back) still keeps the file it writes.
    auto clock = fake_clock(at(8, 0, 0), 1s);
    // The start adds a fourth log file to the three older ones, which is within five, so nothing
    // is deleted yet.
    ASSERT_TRUE(thelib::log::setup_logger({.max_file_size = 10, .clock = clock.fn(), .copy_to_stderr = false}));
    EXPECT_EQ(log_names(logs()), (std::vector<std::string>{
                                     "app_r2024-04-30.log",
                                     "app_r2024-04-30_10-00-00.log",
                                     "app_r2024-04-30_10-00-00.restart-0000.log",
                                     "app_r2024-05-01_08-00-00.log",
                                     "app_r2024-05-01_09-00-00.log",
                                     "app_rX.log",
                                     "notes.txt",
                                 }));
    // Every record now begins a new file (the limit is 10 bytes).
    for (int i = 0; i < 12; ++i) LOG_INFO("project", "record {}", i);
    auto names = log_names(logs());
    // Age goes by the time in the name, not by when a file was written: 09-00-00 is the oldest of
    // these on disk but has the latest name, so it stays beside the four newest of this run. Names
    // that lack the full date and time, such as app_rX.log, are neither counted nor deleted.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "app_r2024-04-30.log",
                         "app_r2024-05-01_08-00-09.log",
                         "app_r2024-05-01_08-00-10.log",
                         "app_r2024-05-01_08-00-11.log",
                         "app_r2024-05-01_08-00-12.log",
                         "app_r2024-05-01_09-00-00.log",
                         "app_rX.log",
                         "notes.txt",
                     }));
    // The start reads the clock at 08:00:00 and record i at i + 1 seconds, so record 11 belongs to
    // 08:00:12.
    EXPECT_EQ(bwtest::read_file(logs() / "app_r2024-05-01_08-00-12.log"), "2024-05-01 08:00:12 +00:00 INFO project: record 11\n");
}

// Runs its tests twice, with write_in_background false and then true, as both modes must keep the
// same promises.
class LoggerModeTest : public LoggerTest, public testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(WrittenAtOnceOrInBackground, LoggerModeTest, testing::Bool());

TEST_P(LoggerModeTest, RecordsFromManyThreadsStayWholeLines) {
    // The small limit forces many file switches while threads are writing, and files_kept is high
    // enough that no file is deleted, since every record is counted afterwards.
    ASSERT_TRUE(thelib::log::setup_logger(
        {.max_file_size = 8192, .files_kept = 1000, .copy_to_stderr = false, .write_in_background = GetParam()}));
    constexpr int kThreads = 8, kRecords = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i) LOG_INFO("project::test", "thread {} record {} {}", t, i, std::string(40, 'x'));
        });
    for (auto& thread : threads) thread.join();
    // The files are read only after the logger is gone, so nothing may be left in a background
    // queue at that point.
    thelib::log::uninstall();
    // The record number expected next from each thread. It carries over from file to file, which
    // works because the names are read in the order the files were begun.
    std::vector<int> next(kThreads, 0);
    size_t files = 0;
    for (const auto& name : log_names(logs())) {
        ++files;
        std::istringstream lines(bwtest::read_file(logs() / name));
        for (std::string line; std::getline(lines, line);) {
            int t = -1, i = -1;
            size_t at = line.find(" INFO project::test: thread ");
            ASSERT_NE(at, std::string::npos) << line;
            // Both numbers must parse. A line mixed from two threads would fail here, at the
            // search above or at the check of its ending.
            ASSERT_EQ(std::sscanf(line.c_str() + at, " INFO project::test: thread %d record %d", &t, &i), 2) << line;
            ASSERT_TRUE(line.ends_with(std::string(40, 'x'))) << line;
            ASSERT_EQ(i, next[t]++);  // nothing lost, nothing doubled, in each thread's order
        }
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kRecords));
    // 4000 records of more than 100 bytes each make over 400000 bytes, about fifty files of 8192.
    // The bound is loose and only shows that switching took place.
    EXPECT_GT(files, 10u);
}

TEST_F(LoggerTest, InTheBackgroundAnErrorIsOnDiskWithAllBeforeIt) {
    // The clock stands still, so all lines carry the same time and the expected text is fixed.
    ASSERT_TRUE(thelib::log::setup_logger({.clock = fake_clock(at(1, 2, 3)).fn(), .write_in_background = true}));
    testing::internal::CaptureStderr();
    for (int i = 0; i < 100; ++i) LOG_INFO("project", "info {}", i);
    // An error has to wait until it and the 100 records queued before it are written; the info
    // calls need not wait.
    LOG_ERROR("project", "failed");
    // Read before the sink goes: the error call itself waited for the writer.
    std::string text = bwtest::read_file(logs() / log_names(logs())[0]);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(text.starts_with("2024-05-01 01:02:03 +00:00 INFO project: info 0\n")) << text;
    EXPECT_TRUE(text.ends_with(" INFO project: info 99\n2024-05-01 01:02:03 +00:00 ERROR project: failed\n")) << text;
    // Standard error receives the same lines in the same order as the file.
    EXPECT_EQ(err, text);
}

TEST_F(LoggerTest, DefaultLevelDropsDebug) {
    ASSERT_TRUE(thelib::log::setup_logger({.copy_to_stderr = false}));
    bool built = false;
    // The assignment is an argument of the macro, so the flag shows whether a dropped record still
    // evaluates its arguments. It must not, which means that arguments to LOG calls should have no
    // side effects a caller depends on.
    LOG_DEBUG("project", "debug {}", (built = true));
    LOG_INFO("project", "info");
    LOG_WARN("project::thelib::sys", "warn");
    LOG_ERROR("project", "error");
    EXPECT_FALSE(built);
    auto names = log_names(logs());
    // This test uses the real clock, so the file name is unknown and is taken from the folder.
    ASSERT_EQ(names.size(), 1u);
    std::string text = bwtest::read_file(logs() / names[0]);
    EXPECT_EQ(text.find("DEBUG"), std::string::npos) << text;
    EXPECT_NE(text.find(" INFO project: info\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" WARN project::thelib::sys: warn\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" ERROR project: error\n"), std::string::npos) << text;
}

TEST_F(LoggerTest, LevelSpecificationFromTheEnvironment) {
    struct Case {
        const char* spec;
        Level level;
        const char* target;
        bool want;
    };
    // A plain word sets the level for all targets, and target=level overrides it for that target
    // and those below it. The match ends at a :: boundary: project::commands covers
    // project::commands::path_cmd but not project::commandsx. An override can be stricter as well
    // as looser, and letter case does not count. A text that cannot be used, or an empty one,
    // falls back to info.
    const Case cases[] = {
        {"warn", Level::info, "project", false},
        {"warn", Level::warn, "project", true},
        {"DEBUG", Level::debug, "project", true},
        {"warn,project::commands=debug", Level::debug, "project::commands::path_cmd", true},
        {"warn,project::commands=debug", Level::debug, "project::commandsx", false},
        {"warn,project::commands=debug", Level::info, "project", false},
        {"info,project::thelib=error", Level::warn, "project::thelib::sys", false},
        {"nonsense", Level::info, "project", true},  // unusable: "info"
        {"nonsense", Level::debug, "project", false},
        {"", Level::info, "project", true},
    };
    for (const auto& c : cases) {
        bwtest::ScopedEnv levels("BRAMBLEWAY_LOG", c.spec);
        // Set up again for each case, after the variable has changed, so that the new text takes
        // effect.
        ASSERT_TRUE(thelib::log::setup_logger({.copy_to_stderr = false}));
        EXPECT_EQ(thelib::log::enabled(c.level, c.target), c.want) << c.spec << " " << c.target;
    }
}

TEST_F(LoggerTest, EveryRecordIsCopiedToStandardError) {
    // copy_to_stderr is left at its default here, which shows that the copy is on unless a caller
    // turns it off.
    ASSERT_TRUE(thelib::log::setup_logger({.clock = fake_clock(at(1, 2, 3)).fn()}));
    testing::internal::CaptureStderr();
    LOG_WARN("project", "to both");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "2024-05-01 01:02:03 +00:00 WARN project: to both\n");
    EXPECT_EQ(bwtest::read_file(logs() / log_names(logs())[0]), err);
}

TEST_F(LoggerTest, NoDataFolderMeansNoLogging) {
    TempDir blocked;
    std::ofstream(blocked / "file") << "x";
    // The data folder is an ordinary file, so no logs folder can be made beneath it.
    bwtest::ScopedEnv data_home("XDG_DATA_HOME", blocked / "file");
    auto started = thelib::log::setup_logger({.copy_to_stderr = false});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "Not a directory");
    // After a failed setup no logger is installed, so even an error is not enabled and LOG calls
    // do nothing.
    EXPECT_FALSE(thelib::log::enabled(Level::error, "project"));
}

}  // namespace
