/*
 * Runs the file.image_to_svg command through commands::route on a small generated PNG and checks
 * both the JSON answer and the SVG left on disk. The fixture writes the picture into a temporary
 * folder before each test, so a test only adds its own parameters and output name. Answers are
 * compared as whole strings through show, and colours as a set through fills_in, which leaves the
 * tracer free to order and split its paths. Ignored and failed calls are also checked for leaving
 * no output behind.
 */
#include "commands/image_trace_cmd.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "test_support.hpp"
#include "thelib/image/png_encode.hpp"

namespace {

using thelib::Json;
using thelib::image::Rgba8Image;

// Turns success and failure into one string, so a single EXPECT_EQ covers both and a mismatch
// prints the error text.
std::string show(const base::Result<commands::CommandResult>& result) {
    if (!result) return "error: " + result.error().message;
    return result->to_json().dump();
}

// A light picture with a dark square and a red bar.
Rgba8Image sample_picture() {
    Rgba8Image picture{40, 30, {}};
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            // The two shapes share no pixel: the square covers x 5..19 and the bar x 25..34, with
            // five light columns between them.
            bool dark = x >= 5 && x < 20 && y >= 5 && y < 20;
            bool red = x >= 25 && x < 35 && y >= 8 && y < 26;
            uint8_t rgb[3] = {240, 240, 235};
            if (dark) rgb[0] = rgb[1] = rgb[2] = 20;
            if (red) rgb[0] = 220, rgb[1] = 30, rgb[2] = 30;
            picture.pixels.insert(picture.pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
        }
    return picture;
}

std::set<std::string> fills_in(const std::string& svg) {
    static const std::regex fill("fill=\"(#[0-9a-f]{6})\"");
    std::set<std::string> out;
    // A default-built iterator marks the end of the matches; group 1 is the colour without the
    // attribute around it.
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), fill); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1]);
    return out;
}

class ImageToSvgCommand : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test works on a missing input
    // picture.
    void SetUp() override { ASSERT_TRUE(thelib::image::write_png_file(dir_ / "in.png", sample_picture())); }

    base::Result<commands::CommandResult> run(const Json& params) {
        return commands::route("file.image_to_svg", params);
    }

    bwtest::TempDir dir_;
};

TEST_F(ImageToSvgCommand, WritesTheSvgAndAnswersItsPath) {
    std::string out = dir_.at("new/folder/out.svg");
    EXPECT_EQ(show(run({{"input_file", dir_.at("in.png")}, {"output_file", out}, {"color_colorful", true}})),
              Json({{"content", out}, {"message", ""}, {"output_paths", {out}}, {"status", "ok"}}).dump());
    std::string svg = bwtest::read_file(out);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("width=\"40\" height=\"30\""), std::string::npos);
    // The picture's three colours in hex: 240, 240, 235 is f0f0eb, 20 is 14, and 220, 30, 30 is
    // dc1e1e. A colour trace has to keep them exact and add no blends.
    EXPECT_EQ(fills_in(svg), (std::set<std::string>{"#f0f0eb", "#141414", "#dc1e1e"}));

    // The other parameter names; the output's extension is not looked at.
    std::string odd = dir_.at("out.png.txt");
    EXPECT_EQ(show(run({{"input_path", dir_.at("in.png")}, {"output_path", odd}, {"color_colorful", true}})),
              Json({{"content", odd}, {"message", ""}, {"output_paths", {odd}}, {"status", "ok"}}).dump());
    EXPECT_EQ(bwtest::read_file(odd), svg);
}

TEST_F(ImageToSvgCommand, OnlyTheJsonTrueTracesInColour) {
    // The null entry stands for leaving the parameter out. The text "true" and the number 1 must
    // not be taken for the boolean.
    for (const Json& flag : {Json(), Json(false), Json("true"), Json(1)}) {
        Json params = {{"input_file", dir_.at("in.png")}, {"output_file", dir_.at("bw.svg")}};
        if (!flag.is_null()) params["color_colorful"] = flag;
        ASSERT_TRUE(run(params)) << flag.dump();
        // The dark square and the red bar are both darker than middle grey.
        EXPECT_EQ(fills_in(bwtest::read_file(dir_ / "bw.svg")), std::set<std::string>{"#000000"}) << flag.dump();
    }
}

TEST_F(ImageToSvgCommand, RunsWithTheLongRunningCalls) {
    EXPECT_EQ(commands::router().kind_of("file.image_to_svg"), commands::CallKind::long_running);
}

// The extensions are compared before the disk is looked at: missing.png gives the ignored answer,
// not a missing-file error. Letter case does not count, and two names without an extension are the
// same too.
TEST_F(ImageToSvgCommand, SameExtensionsAreIgnoredWithoutTouchingEitherFile) {
    const char* ignored =
        R"({"content":null,"message":"Source and target format are the same","output_paths":[],"status":"ignored"})";
    EXPECT_EQ(show(run({{"input_file", dir_.at("missing.png")}, {"output_file", dir_.at("b.PNG")}})), ignored);
    EXPECT_EQ(show(run({{"input_file", dir_.at("a")}, {"output_file", dir_.at("b")}})), ignored);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b.PNG"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b"));
}

TEST_F(ImageToSvgCommand, Failures) {
    std::filesystem::create_directory(dir_ / "folder.png");
    // 3 x 2000 pixels would be traced 1024 pixels wide and 682666 tall.
    Rgba8Image narrow{3, 2000, std::vector<uint8_t>(3 * 2000 * 4, 128)};
    ASSERT_TRUE(thelib::image::write_png_file(dir_ / "narrow.png", narrow));
    // The cases that name an output share this path, so one check after the loop shows that none
    // of them created it.
    std::string out = dir_.at("out.svg");
    struct Case {
        Json params;
        std::string want;
    };
    // For the narrow picture, 2000 * 1024 / 3 is 682666.67, cut to 682666; that makes about 699
    // million pixels, far over the limit in the message.
    const Case cases[] = {
        {{{"output_file", out}}, "error: Missing parameter: input_file"},
        {{{"input_file", dir_.at("in.png")}}, "error: Missing parameter: output_file"},
        {{{"input_file", dir_.at("none.png")}, {"output_file", out}},
         "error: File does not exist: " + dir_.at("none.png")},
        {{{"input_file", dir_.at("folder.png")}, {"output_file", out}},
         "error: Path is not a file: " + dir_.at("folder.png")},
        {{{"input_file", dir_.at("narrow.png")}, {"output_file", out}},
         "error: Failed to convert image to svg: a picture of 3x2000 pixels would be traced at 1024x682666 pixels, "
         "more than the 8388608 pixels the tracer takes"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(run(c.params)), c.want) << c.params.dump();
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
