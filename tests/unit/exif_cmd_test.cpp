#include "commands/exif_cmd.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using commands::route;
using thelib::Json;

std::string answer(const thelib::Result<commands::CommandResult>& got) {
    return got ? thelib::to_json_text(got->content) : "!" + got.error().message;
}

void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A little-endian TIFF whose Exif sub-directory holds one ASCII field.
std::string exif_tiff(uint16_t tag, const std::string& text) {
    std::string value = text + '\0';
    std::string out = "II*";
    out += '\0';
    put32(out, 8);
    put16(out, 1);  // IFD0: one entry pointing at the Exif directory
    put16(out, 0x8769);
    put16(out, 4);
    put32(out, 1);
    put32(out, 26);
    put32(out, 0);
    put16(out, 1);  // Exif directory
    put16(out, tag);
    put16(out, 2);
    put32(out, static_cast<uint32_t>(value.size()));
    put32(out, 44);
    put32(out, 0);
    return out + value;
}

std::string jpeg_with(const std::string& tiff) {
    std::string app1 = std::string("Exif\0\0", 6) + tiff;
    size_t length = app1.size() + 2;
    std::string out = "\xFF\xD8\xFF\xE1";
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
    return out + app1 + "\xFF\xD9";
}

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::string png_chunk(const std::string& type, const std::string& data) {
    std::string out;
    for (int shift : {24, 16, 8, 0}) out += static_cast<char>((data.size() >> shift) & 0xFF);
    uint32_t crc = crc32(type + data);
    out += type + data;
    for (int shift : {24, 16, 8, 0}) out += static_cast<char>((crc >> shift) & 0xFF);
    return out;
}

std::string plain_png() {
    std::string header("\0\0\0\1\0\0\0\1\x08\0\0\0\0", 13);
    return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", header) + png_chunk("IEND", "");
}

class ExifGet : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bw-exif-XXXXXX";
        root_ = mkdtemp(pattern);
        write("photo.jpg", jpeg_with(exif_tiff(0x9003, "2016:05:04 03:02:01")));
        write("scan.tif", exif_tiff(0x9003, "2020:01:02 10:20:30"));
        write("odd.jpg", jpeg_with(exif_tiff(0x9003, "sometime")));
        write("digitized.jpg", jpeg_with(exif_tiff(0x9004, "2016:05:04 03:02:01")));
        write("plain.png", plain_png());
        write("notes.txt", "just text");
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const char* name, const std::string& bytes) { std::ofstream(root_ / name, std::ios::binary) << bytes; }
    std::string at(const char* name) const { return (root_ / name).string(); }

    fs::path root_;
};

TEST_F(ExifGet, Answers) {
    const Json date = {"DateTimeOriginal"};
    struct Case {
        Json params;
        const char* want;
    };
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
