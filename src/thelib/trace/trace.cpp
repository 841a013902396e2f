/*
 * Turns an RGBA picture into the text of an SVG document. The input is checked first, then the
 * pixels are clustered, and stack_shapes hands over one shape at a time, which becomes one path
 * element string. The strings are held back and joined in reverse, so the shape delivered last is
 * written first and painted beneath the others.
 */
#include "thelib/trace/trace.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "thelib/trace/clusters.hpp"
#include "thelib/trace/curves.hpp"
#include "thelib/trace/layers.hpp"
#include "thelib/trace/path_data.hpp"

namespace thelib::trace {
namespace {

Status check(const image::Rgba8Image& picture, const VectorizerConfig& config) {
    // Widened to 64 bits before multiplying, so the product is not cut to a narrower type. The
    // limit is tested before pixels * 4 is formed below.
    uint64_t pixels = uint64_t(picture.width) * picture.height;
    if (pixels == 0) return fail("the picture has no pixels");
    if (pixels > kMaxTracePixels)
        return fail(fmt::format("a picture of {}x{} pixels is more than the {} pixels the tracer takes", picture.width,
                                picture.height, kMaxTracePixels));
    if (picture.pixels.size() != pixels * 4) return fail("the picture's pixel data does not match its size");
    if (config.layering != Layering::stacked) return fail("only stacked layering is supported");
    return {};
}

std::string shape_element(const Shape& shape, const VectorizerConfig& config) {
    const Outline& outer = shape.outlines.front();
    // Needs at least one outline with one turn. The minimum is taken for x and y separately, so
    // the origin need not be a turn itself: (3,1) and (1,4) give (1,1). Further outlines use this
    // same origin.
    GridPoint origin = outer.turns.front();
    for (GridPoint p : outer.turns) {
        origin.x = std::min(origin.x, p.x);
        origin.y = std::min(origin.y, p.y);
    }
    std::string element = "<path d=\"";
    PathDataWriter writer(element, config.path_precision.value_or(6), {double(origin.x), double(origin.y)});
    for (const Outline& outline : shape.outlines) writer.add(outline_to_path(outline.turns, config));
    // The translation adds back the origin that the writer subtracted from the coordinates.
    element += fmt::format("\" fill=\"#{:02x}{:02x}{:02x}\" transform=\"translate({},{})\"/>\n", shape.color[0],
                           shape.color[1], shape.color[2], origin.x, origin.y);
    return element;
}

}  // namespace

Result<TracedSvg> trace_to_svg(const image::Rgba8Image& picture, const VectorizerConfig& config) {
    TRY_STATUS(check(picture, config));
    Clusters clusters =
        config.color_mode == ColorMode::binary ? cluster_binary(picture, config) : cluster_colors(picture, config);
    std::vector<std::string> elements;
    stack_shapes(std::move(clusters), [&](const Shape& shape) { elements.push_back(shape_element(shape, config)); });

    TracedSvg traced;
    traced.width = picture.width;
    traced.height = picture.height;
    std::string& svg = traced.text;
    svg = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\">\n",
        picture.width, picture.height);
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) svg += *it;
    svg += "</svg>\n";
    return traced;
}

}  // namespace thelib::trace
