/*
 * Tests the basic facts reported for a path (name, kind, size and dates) and the merging of JSON
 * trees. The fixture builds one file, one folder, one working link and one dangling link, and the
 * tests read them directly or through the router. Dates depend on the process's time zone, so that
 * test fixes both the file's times and the zone.
 */
#include "thelib/file_attribute.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "commands/command_router.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using thelib::Json;

class BasicInfo : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(root_ / "photo.JPG") << "0123456789";
        fs::create_directory(root_ / "album");
        fs::create_symlink(root_ / "photo.JPG", root_ / "link");
        fs::create_symlink(root_ / "gone", root_ / "dangling");
    }
    std::string at(const char* name) const { return temp_.at(name); }

    bwtest::TempDir temp_;
    // Declared after `temp_` because members are initialised in that order and this one reads from
    // it.
    const fs::path root_ = temp_.path();
};

TEST_F(BasicInfo, FileFolderAndLinks) {
    auto file = thelib::get_basic_attributes(at("photo.JPG"));
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ((*file)["PathName"], "photo.JPG");
    EXPECT_EQ((*file)["PathType"], "FILE");
    EXPECT_EQ((*file)["FileSize"], "10");
    EXPECT_TRUE(file->contains("FileModifyDate"));
    EXPECT_TRUE(file->contains("FileAccessDate"));
    EXPECT_FALSE(file->contains("LinkTarget"));
    // Sizes are text too: the ten-byte file reports "10", not a number.
    for (const auto& [key, value] : file->items()) EXPECT_TRUE(value.is_string()) << key;

    // With the slash at the end, the last path component would be empty; the name must still be
    // "album".
    auto folder = thelib::get_basic_attributes(at("album") + "/");
    ASSERT_TRUE(folder);
    EXPECT_EQ((*folder)["PathName"], "album");
    EXPECT_EQ((*folder)["PathType"], "DIR");
    struct stat st {};
    ASSERT_EQ(stat(at("album").c_str(), &st), 0);
    // A folder's own size depends on the file system, so the wanted value is read with stat.
    EXPECT_EQ((*folder)["FileSize"], std::to_string(st.st_size));

    // A link reports itself as a link, but its target's size and times.
    auto link = thelib::get_basic_attributes(at("link"));
    ASSERT_TRUE(link);
    EXPECT_EQ((*link)["PathName"], "link");
    EXPECT_EQ((*link)["PathType"], "SYMLINK");
    EXPECT_EQ((*link)["LinkTarget"], at("photo.JPG"));
    EXPECT_EQ((*link)["FileSize"], "10");
    EXPECT_EQ((*link)["FileModifyDate"], (*file)["FileModifyDate"]);

    // Size and times come from the link's target, so a link without one is reported just like a
    // name that does not exist.
    for (const char* missing : {"dangling", "nothing-here"}) {
        auto got = thelib::get_basic_attributes(at(missing));
        ASSERT_FALSE(got) << missing;
        EXPECT_EQ(got.error().message, "File not found");
    }

    auto root = thelib::get_basic_attributes("/");
    ASSERT_TRUE(root);
    EXPECT_EQ((*root)["PathName"], "");
    EXPECT_EQ((*root)["PathType"], "DIR");
}

TEST_F(BasicInfo, DatesInLocalTimeWithOffset) {
    struct Case {
        const char* tz;
        const char* want;
    };
    // 2024-03-07 08:05:03 UTC
    std::tm utc{};
    // Years count from 1900 and months from 0, so 124 and 2 mean March 2024. timegm reads the
    // fields as UTC whatever the local zone is.
    utc.tm_year = 124;
    utc.tm_mon = 2;
    utc.tm_mday = 7;
    utc.tm_hour = 8;
    utc.tm_min = 5;
    utc.tm_sec = 3;
    const time_t when = timegm(&utc);
    // Access time first, then modification time. The second is one nanosecond short of 08:05:04
    // and must be cut to :03, not rounded up.
    struct timespec times[2] = {{when, 0}, {when, 999999999}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("photo.JPG").c_str(), times, 0), 0);

    // The sign in a TZ string is the reverse of the printed offset: CET-1 lies one hour east, so
    // 08:05:03 UTC becomes 09:05:03 +01:00. The half-hour zone checks the minutes.
    const Case cases[] = {
        {"CET-1", "2024-03-07 09:05:03 +01:00"},
        {"EST5", "2024-03-07 03:05:03 -05:00"},
        {"IST-5:30", "2024-03-07 13:35:03 +05:30"},
        {"UTC0", "2024-03-07 08:05:03 +00:00"},
    };
    for (const auto& c : cases) {
        bwtest::ScopedTimeZone zone(c.tz);
        auto info = thelib::get_basic_attributes(at("photo.JPG"));
        ASSERT_TRUE(info);
        EXPECT_EQ((*info)["FileModifyDate"], c.want) << c.tz;
        EXPECT_EQ((*info)["FileAccessDate"], c.want) << c.tz;
    }
}

TEST_F(BasicInfo, CommandReadsEitherPathKey) {
    auto got = commands::route("file.info.basic", Json{{"input_path", at("album")}});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, "ok");
    EXPECT_EQ(got->content["PathType"], "DIR");
    auto missing = commands::route("file.info.basic", Json::object());
    ASSERT_FALSE(missing);
    // The message names input_file, although input_path is accepted as well.
    EXPECT_EQ(missing.error().message, "Missing parameter: input_file");
}

TEST(MergeJson, ObjectsMergeOtherValuesReplace) {
    struct Case {
        const char* target;
        const char* source;
        const char* want;
    };
    // Merging goes key by key only where both sides are objects: in the fourth row x stays 1, y
    // becomes 5 and b is kept. A null is stored as a value and does not delete its key, and a
    // source that is not an object replaces the whole target.
    const Case cases[] = {
        {"{}", R"({"File":{"Size":1}})", R"({"File":{"Size":1}})"},
        {"{}", "null", "null"},
        {"{}", "[1]", "[1]"},
        {R"({"a":{"x":1,"y":2},"b":3})", R"({"a":{"y":5},"c":null})", R"({"a":{"x":1,"y":5},"b":3,"c":null})"},
        {R"({"a":1})", R"({"a":{"b":2}})", R"({"a":{"b":2}})"},
    };
    for (const auto& c : cases) {
        Json target = Json::parse(c.target);
        thelib::merge_json(target, Json::parse(c.source));
        EXPECT_EQ(target, Json::parse(c.want)) << c.target << " <- " << c.source;
    }
}

}  // namespace
