/*
 * Checks how command parameters are read from JSON and how results are written back. The
 * single-value readers are tried first with absent, null, mistyped and empty values, then the
 * conversion parameters, which need an input and an output. Error texts are compared in full, so
 * rewording one breaks a test.
 */
#include "commands/params.hpp"

#include <gtest/gtest.h>

namespace {

using commands::get_param_value;
using thelib::Json;

struct ParamCase {
    const char* params;
    const char* want;  // the text, or the error prefixed with "!"
};

TEST(GetParamValue, AlternativesAndErrors) {
    const ParamCase cases[] = {
        {R"({"input_file":null,"input_path":"/a"})", "/a"},
        {R"({"input_file":5,"input_path":"/a"})", "!Invalid parameter: input_file"},
        {R"({"input_file":"","input_path":"/a"})", "!Missing value for parameter: input_file"},
        {R"({})", "!Missing parameter: input_file"},
        {R"({"input_path":null})", "!Missing parameter: input_file"},
        {R"(["input_file"])", "!Missing parameter: input_file"},
        {R"("input_file")", "!Missing parameter: input_file"},
        {R"({"input_file":" "})", " "},
        {R"({"input_path":"x","input_file":"y"})", "y"},
    };
    for (const auto& c : cases) {
        // The names are tried in the order given. Null counts as absent and moves on to the next
        // name, but a wrong type or an empty string ends the search: with input_file 5 and
        // input_path "/a" the answer is an error, not "/a". When no name has a value, the error
        // gives the first one.
        auto got = get_param_value({"input_file", "input_path"}, Json::parse(c.params));
        std::string text = got ? *got : "!" + got.error().message;
        EXPECT_EQ(text, c.want) << c.params;
    }
}

TEST(CommandResult, DefaultSerialisesWithSortedKeys) {
    EXPECT_EQ(thelib::to_json_text(commands::CommandResult::ok().to_json()),
              R"({"content":null,"message":"","output_paths":[],"status":"ok"})");
    auto result = commands::CommandResult::with_status("error", "why");
    // Keys are sorted in the output, but the paths keep the order in which they were added.
    result.add_output_path("/a").add_output_path("/b");
    EXPECT_EQ(thelib::to_json_text(result.to_json()),
              R"({"content":null,"message":"why","output_paths":["/a","/b"],"status":"error"})");
}

TEST(RequireString, AbsentAndMistyped) {
    EXPECT_EQ(commands::require_string(Json::parse("{}"), "url").error().message, "`url` is required");
    // Null is a mistyped value here, while get_param_value() treats it as absent.
    EXPECT_EQ(commands::require_string(Json::parse(R"({"url":null})"), "url").error().message,
              "`url` must be a string");
    EXPECT_EQ(*commands::require_string(Json::parse(R"({"url":"x y"})"), "url"), "x y");
}

}  // namespace

namespace {

TEST(ParseFileConversionParams, ExtensionsAndOrderOfFailures) {
    auto parsed = commands::parse_file_conversion_params(
        Json::parse(R"({"input_path":"/in/Photo.JPG","output_file":"/out/photo.webp"})"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->input_file, "/in/Photo.JPG");
    // The extension is lowered for comparing, and the path itself keeps its case.
    EXPECT_EQ(parsed->src_ext, "jpg");
    EXPECT_EQ(parsed->target_ext, "webp");
    EXPECT_EQ(parsed->actual_output_file, parsed->output_file);
    EXPECT_FALSE(parsed->is_bulk);
    EXPECT_EQ(parsed->output_dir, "");
    EXPECT_EQ(parsed->debug_form(),
              R"(FileConversionParams {input_file: "/in/Photo.JPG", is_bulk: false, output_file: "/out/photo.webp", )"
              R"(output_dir: "", src_ext: "jpg", target_ext: "webp", actual_output_file: "/out/photo.webp"})");

    // A target without an extension is accepted and gives an empty string, so a caller has to
    // handle that case.
    EXPECT_EQ(commands::parse_file_conversion_params(Json::parse(R"({"input_file":"a.png","output_path":"/o/b"})"))
                  ->target_ext,
              "");
    // Both parameters are absent here and the input is the one reported, so it is checked before
    // the output.
    EXPECT_EQ(commands::parse_file_conversion_params(Json::parse("{}")).error().message,
              "Missing parameter: input_file");
    EXPECT_EQ(commands::parse_file_conversion_params(Json::parse(R"({"input_file":"a.png"})")).error().message,
              "Missing parameter: output_file");
}

}  // namespace
