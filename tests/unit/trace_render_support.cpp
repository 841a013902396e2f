#include "trace_render_support.hpp"

#include "commands/command_router.hpp"
#include "test_support.hpp"
#include "thelib/image/convert.hpp"
#include "thelib/image/open_image.hpp"
#include "thelib/process.hpp"

namespace bwtest {

Result<thelib::image::Rgba8Image> render_svg(const std::string& svg, uint32_t width, uint32_t height) {
    TempDir dir;
    std::string png = dir.at("back.png");
    if (commands::router().knows("image.svg_to_png")) {
        thelib::Json params = {{"svg", svg}, {"width", width}, {"height", height}};
        commands::CommandResult answer = TRY(commands::route("image.svg_to_png", params));
        std::string bytes;
        // The answer may carry its content as JSON text already.
        thelib::Json content = answer.content_json ? thelib::Json::parse(*answer.content_json) : answer.content;
        for (const auto& b : content.at("data")) bytes += static_cast<char>(b.get<int>());
        write_file(png, bytes);
    } else {
        std::string input = dir.write("traced.svg", svg);
        TRY(thelib::exec_command("rsvg-convert", {"-w", std::to_string(width), "-h", std::to_string(height), input,
                                                  "-o", png}));
    }
    thelib::image::DecodedImage decoded = TRY(thelib::image::open_image(png));
    return thelib::image::to_rgba8(decoded);
}

}  // namespace bwtest
