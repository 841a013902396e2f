/*
 * Runs the background removal command with JSON parameters, as a caller would, and checks the
 * answer, the written PNG and the error texts. Each test that calls the command first creates a
 * data folder, then loads the tool registry with or without the model, and then writes a small
 * source picture there. The results are read back with open_image, so the file on disk is tested
 * as well as the answer. The last test only asks the router how the command is classed.
 */
#include "commands/image_rmbg_cmd.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "functions/registry.hpp"
#include "image_samples.hpp"
#include "pack_fixture.hpp"
#include "thelib/image/open_image.hpp"

namespace {

using thelib::Json;

// The data folder's registry knows the model tool, at the contract test model.
void install_model_tool(const bwtest::DataFolder& data) {
    const std::string model = std::string(BW_BINARY_DIR) + "/test-models/contract.onnx";
    data.add_definition("models", "briaai_rmbg",
                        Json{{"type", "tool.model"},
                             {"profile", Json::object()},
                             {"matches", {{"platforms", {"*"}}}},
                             {"bin", {{"path", {{"*", model}}}}}});
    // The definition must be written before this load for the registry to find it. A failed ASSERT
    // here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(functions::load_tool_functions());
}

std::string picture(const bwtest::DataFolder& data, const std::string& name) {
    bwtest::PngSpec spec;
    spec.width = 8;
    spec.height = 6;
    spec.color_type = PNG_COLOR_TYPE_RGB;
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 8; ++x) spec.rows.insert(spec.rows.end(), {uint8_t(x * 30), uint8_t(y), 90});
    return data.write_file(name, bwtest::make_png(spec));
}

TEST(FileImageRemoveBackground, WritesAPngBesideTheAskedNameCreatingFolders) {
    bwtest::DataFolder data;
    install_model_tool(data);
    const std::string input = picture(data, "in/photo.png");
    struct Case {
        const char* asked;
        const char* written;
    } cases[] = {
        {"out/new/photo.jpeg", "out/new/photo.png"}, {"out/plain", "out/plain.png"}, {"out/a.b.c", "out/a.b.png"}};
    for (const auto& c : cases) {
        const std::string written = (data.root() / c.written).string();
        auto answer = commands::file_image_remove_background(
            Json{{"input_file", input}, {"output_file", (data.root() / c.asked).string()}});
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(answer->status, "ok");
        EXPECT_EQ(answer->content, written);
        EXPECT_EQ(answer->output_paths, std::vector<std::string>{written});
        auto image = thelib::image::open_image(written);
        ASSERT_TRUE(image) << image.error().message;
        EXPECT_EQ(image->width, 8u);
        EXPECT_EQ(image->height, 6u);
        // The checks below step through the first row four samples at a time, so any other layout
        // must end the test here.
        ASSERT_EQ(image->layout, thelib::image::PixelLayout::rgba8);
        // The mask follows red: nearly transparent at the left, nearly opaque at the right.
        for (int x = 1; x < 8; ++x) EXPECT_LT(image->samples[(x - 1) * 4 + 3], image->samples[x * 4 + 3]);
        EXPECT_LT(image->samples[0 * 4 + 3], 16);
        // The source red in this column is 210, so an alpha above 239 shows that the mask is more
        // than a copy of the red samples.
        EXPECT_GT(image->samples[7 * 4 + 3], 239);
        EXPECT_EQ(image->samples[7 * 4], 210);  // colours are the source's
    }
}

TEST(FileImageRemoveBackground, TheInputMayBeTheOutput) {
    bwtest::DataFolder data;
    install_model_tool(data);
    const std::string input = picture(data, "same.png");
    auto answer = commands::file_image_remove_background(Json{{"input_file", input}, {"output_file", input}});
    ASSERT_TRUE(answer) << answer.error().message;
    // The picture was written as RGB, so an alpha channel in the same file shows that the result
    // took its place.
    EXPECT_EQ(thelib::image::open_image(input)->layout, thelib::image::PixelLayout::rgba8);
}

TEST(FileImageRemoveBackground, FailuresComeBackAsTheirTexts) {
    bwtest::DataFolder data;
    ASSERT_TRUE(functions::load_tool_functions());  // an empty registry: no model tool
    const std::string input = picture(data, "photo.png");
    const std::string output = (data.root() / "out.png").string();
    // Each case gets one step further than the one before: a parameter is missing, then the named
    // file, and finally the input is good but the tool is not installed.
    struct Case {
        Json params;
        std::string message;
    } cases[] = {
        {Json{{"output_file", output}}, "Missing parameter: input_file"},
        {Json{{"input_file", input + ".gone"}, {"output_file", output}}, "File does not exist: " + input + ".gone"},
        {Json{{"input_file", input}, {"output_file", output}},
         "Tool `tool.model.briaai_rmbg` not available, please install it first."},
    };
    for (const auto& c : cases) {
        auto answer = commands::file_image_remove_background(c.params);
        ASSERT_FALSE(answer) << c.message;
        EXPECT_EQ(answer.error().message, c.message);
    }
    // Checked once after the loop, since all cases that could write would use this same path.
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace

namespace {

TEST(FileImageRemoveBackground, RunsAsALongCall) {
    EXPECT_EQ(commands::router().kind_of("file.image.remove_background"), commands::CallKind::long_running);
}

}  // namespace
