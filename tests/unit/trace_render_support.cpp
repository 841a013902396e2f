/*
 * Turns SVG text into pixels by way of the program's own PNG command: the answer's byte list is
 * rebuilt, written to a temporary file and decoded from there. TRY passes a failure of the command
 * or the decoder on to the caller.
 */
#include "trace_render_support.hpp"

#include "command_content.hpp"
#include "commands/command_router.hpp"
#include "test_support.hpp"
#include "thelib/image/convert.hpp"
#include "thelib/image/open_image.hpp"

namespace bwtest {

Result<thelib::image::Rgba8Image> render_svg(const std::string& svg, uint32_t width, uint32_t height) {
    thelib::Json params = {{"svg", svg}, {"width", width}, {"height", height}};
    commands::CommandResult answer = TRY(commands::route("image.svg_to_png", params));
    thelib::Json content = bwtest::content_of(answer);
    std::string bytes;
    // Each JSON number is one PNG byte; the cast keeps its bits even where char is signed, so 137
    // becomes 0x89.
    for (const auto& b : content.at("data")) bytes += static_cast<char>(b.get<int>());
    TempDir dir;
    write_file(dir / "back.png", bytes);
    thelib::image::DecodedImage decoded = TRY(thelib::image::open_image(dir.at("back.png")));
    return thelib::image::to_rgba8(decoded);
}

}  // namespace bwtest
