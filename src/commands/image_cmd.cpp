/*
 * Answers the requests that render SVG text to PNG and shrink PNG files. Both rendering commands
 * read the two sides the same way and call the same renderer; one takes the SVG from the request
 * and returns the PNG bytes as JSON, the other goes from file to file. The optimizer command only
 * passes two paths on to the library.
 */
#include "commands/image_cmd.hpp"

#include "thelib/file_replace.hpp"
#include "thelib/image/png_optimize.hpp"
#include "thelib/image/svg_render.hpp"
#include "thelib/regular_file.hpp"
#include "thelib/unicode_text.hpp"

namespace commands {
namespace {

// Larger SVG files are refused before they are read.
constexpr size_t kMaxSvgFileBytes = size_t{256} << 20;

// The size limit is applied by the read itself; the UTF-8 check needs the whole text and so comes
// after it.
Result<std::string> read_svg_file(const std::string& path) {
    std::string text = TRY(thelib::read_regular_file(path, kMaxSvgFileBytes, "The SVG file is too large"));
    if (!thelib::is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

// {"data":[137,80,...],"height":h,"width":w}, written as text: a JSON node
// per byte would cost far more than the rendering.
std::string png_content_json(const thelib::image::SvgRenderOutput& output) {
    std::string json;
    // A byte takes at most three digits and a comma, hence four characters each; the 64 leave room
    // for the keys and the two sides.
    json.reserve(output.png.size() * 4 + 64);
    json += "{\"data\":[";
    for (size_t i = 0; i < output.png.size(); ++i) {
        if (i) json += ',';
        // Without the cast, a byte of 137 held in a signed char would be written as -119.
        json += std::to_string(static_cast<unsigned char>(output.png[i]));
    }
    json += "],\"height\":" + std::to_string(output.height) + ",\"width\":" + std::to_string(output.width) + "}";
    return json;
}

}  // namespace

uint32_t read_requested_side(const CommandParams& params, std::string_view key) {
    const Json* value = find_param(params, key);
    if (!value || !value->is_number_integer()) return 0;
    // Parsed text gives non-negative integers the unsigned kind; a value
    // built in code may be signed.
    if (value->is_number_unsigned()) return static_cast<uint32_t>(value->get<uint64_t>());
    int64_t signed_value = value->get<int64_t>();
    // The cast keeps the low 32 bits, so 4294967297 becomes 1 and 4294967296 becomes 0, the same
    // as an absent side.
    return signed_value < 0 ? 0 : static_cast<uint32_t>(signed_value);
}

Result<CommandResult> image_svg_to_png(const CommandParams& params) {
    const Json* svg = find_param(params, "svg");
    if (!svg || !svg->is_string()) return fail("Missing 'svg' parameter");
    uint32_t width = read_requested_side(params, "width");
    uint32_t height = read_requested_side(params, "height");
    auto output = TRY(thelib::image::svg_to_png(svg->get_ref<const std::string&>(), width, height));
    return CommandResult::ok().with_content_json(png_content_json(output));
}

Result<CommandResult> file_svg_to_png(const CommandParams& params) {
    std::string input = TRY(get_param_value({"input_file"}, params));
    std::string output_file = TRY(get_param_value({"output_file"}, params));
    uint32_t width = read_requested_side(params, "width");
    uint32_t height = read_requested_side(params, "height");
    std::string svg = TRY(read_svg_file(input));
    auto output = TRY(thelib::image::svg_to_png(svg, width, height));
    // Writing comes last, so an unreadable or unrenderable SVG ends the call before the output
    // file is touched.
    TRY_STATUS(thelib::write_file_replacing(output_file, output.png));
    return CommandResult::ok().add_output_path(output_file);
}

Result<CommandResult> file_image_png_optimize(const CommandParams& params) {
    FileConversionParams paths = TRY(parse_file_conversion_params(params));
    TRY_STATUS(thelib::image::optimize_png_file(paths.input_file, paths.actual_output_file));
    return CommandResult::ok().with_content(paths.actual_output_file).add_output_path(paths.actual_output_file);
}

void register_image_commands(Router& router) {
    router.add("image.svg_to_png", image_svg_to_png, CallKind::long_running);
    router.add("file.svg_to_png", file_svg_to_png, CallKind::long_running);
    router.add("file.image.png_optimize", file_image_png_optimize, CallKind::long_running);
}

}  // namespace commands
