#pragma once
// The settings of the colour tracer. The defaults are the values the
// "file.image_to_svg" command traces with; only the colour mode varies there.
#include <cstdint>
#include <optional>

namespace thelib::trace {

enum class ColorMode : uint8_t {
    color,   // the picture is clustered into colour regions
    binary,  // a two-tone trace: dark opaque pixels against everything else
};

enum class Layering : uint8_t {
    stacked,  // shapes painted over one another, larger first, holes not cut
    cutout,   // shapes cut out of each other (not supported by this tracer)
};

enum class PathMode : uint8_t {
    none,     // the pixel outlines as they are
    polygon,  // simplified outlines with straight edges
    spline,   // simplified outlines smoothed into cubic curves
};

struct VectorizerConfig {
    ColorMode color_mode = ColorMode::color;
    Layering layering = Layering::stacked;
    PathMode path_mode = PathMode::spline;
    // Regions smaller than filter_speckle x filter_speckle pixels are merged away.
    uint32_t filter_speckle = 4;
    // Significant bits kept of each 8-bit channel when pixels are grouped.
    int32_t color_precision = 6;
    // Widest colour spread (per channel, in 8-bit units) of one gradient layer.
    int32_t layer_difference = 16;
    // Smallest change of direction, in degrees, at which a point stays a corner.
    int32_t corner_threshold = 60;
    // Outline edges are subdivided and smoothed until shorter than this (pixels).
    double length_threshold = 4.0;
    uint32_t max_iterations = 10;
    // Change of direction, in degrees, at which a smooth curve is cut into a new piece.
    int32_t splice_threshold = 45;
    // Decimal places of the path numbers; none means the tracer's finest (6).
    std::optional<uint32_t> path_precision = 2;
};

}  // namespace thelib::trace
