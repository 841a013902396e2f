/*
 * Sends requests for Exif tags through the router and compares each reply with one string. The
 * fixture fills a temporary folder with small images, each differing in one respect such as
 * container, date text or tag number, and `answer` turns a result or an error into text, so both
 * kinds share one table.
 */
#include "commands/exif_cmd.hpp"

#include "image_fixture.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include "test_support.hpp"

namespace {

using namespace bwtest;
namespace fs = std::filesystem;
using commands::route;
using thelib::Json;

std::string answer(const base::Result<commands::CommandResult>& got) {
    // The leading "!" keeps an error from matching JSON text, so a row cannot pass with the wrong
    // kind of result.
    return got ? thelib::to_json_text(got->content) : "!" + got.error().message;
}

class ExifGet : public ::testing::Test {
protected:
    void SetUp() override {
        write("photo.jpg", jpeg_with(exif_tiff(0x9003, "2016:05:04 03:02:01")));
        write("scan.tif", exif_tiff(0x9003, "2020:01:02 10:20:30"));
        write("odd.jpg", jpeg_with(exif_tiff(0x9003, "sometime")));
        // The same date under tag 0x9004. A request for DateTimeOriginal must fail here and not
        // take the neighbouring date.
        write("digitized.jpg", jpeg_with(exif_tiff(0x9004, "2016:05:04 03:02:01")));
        write("plain.png", plain_png());
        write("notes.txt", "just text");
    }
    void write(const char* name, const std::string& bytes) { temp_.write(name, bytes); }
    std::string at(const char* name) const { return temp_.at(name); }

    TempDir temp_;
};

TEST_F(ExifGet, Answers) {
    const Json date = {"DateTimeOriginal"};
    struct Case {
        Json params;
        const char* want;
    };
    // A well-formed date gets dashes, 2016:05:04 becoming 2016-05-04, while "sometime" comes back
    // unchanged. One unsupported tag fails the whole request even though the other is present. An
    // empty tag list gives {} for a file with Exif data, but the PNG without any is still an
    // error.
    const Case cases[] = {
        {{{"input_file", at("photo.jpg")}, {"tags", date}}, R"({"DateTimeOriginal":"2016-05-04 03:02:01"})"},
        {{{"file", at("scan.tif")}, {"tags", date}}, R"({"DateTimeOriginal":"2020-01-02 10:20:30"})"},
        {{{"file", at("odd.jpg")}, {"tags", date}}, R"({"DateTimeOriginal":"sometime"})"},
        {{{"file", at("photo.jpg")}, {"tags", Json::array()}}, "{}"},
        {{{"file", at("photo.jpg")}, {"tags", {"DateTimeOriginal", "Make"}}}, "!Tag Make not supported"},
        {{{"file", at("photo.jpg")}, {"tags", {5}}}, "!Invalid tag name"},
        {{{"file", at("digitized.jpg")}, {"tags", date}}, "!No DateTimeOriginal field found"},
        {{{"file", at("plain.png")}, {"tags", Json::array()}}, "!No Exif data found in PNG"},
        {{{"file", at("notes.txt")}, {"tags", date}}, "!Unknown image format"},
        {{{"file", at("missing.jpg")}, {"tags", date}}, "!No such file or directory"},
        {{{"file", at("photo.jpg")}, {"tags", "DateTimeOriginal"}}, "!Missing tags parameter"},
        {{{"file", at("photo.jpg")}}, "!Missing tags parameter"},
        {{{"tags", date}}, "!Missing parameter: input_file"},
    };
    for (const auto& c : cases) EXPECT_EQ(answer(route("file.exif.get", c.params)), c.want) << c.params.dump();
}

}  // namespace
