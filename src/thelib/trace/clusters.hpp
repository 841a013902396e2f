#pragma once
// Splits a picture into regions: 4-connected sets of pixels that are painted
// with one colour (or not painted at all: transparent pixels, and the light
// side of a two-tone trace).
#include <cstdint>
#include <vector>

#include "thelib/image/image.hpp"
#include "thelib/trace/vectorizer_config.hpp"

namespace thelib::trace {

struct Region {
    uint32_t area = 0;  // pixels
    bool painted = false;
    uint8_t color[3] = {0, 0, 0};  // the fill of a painted region
};

struct Clusters {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> labels;  // per pixel, row by row: index into regions
    std::vector<Region> regions;   // numbered in the order of their first pixel
};

// Colour mode: pixels grouped by their colour kept to `color_precision` bits,
// neighbouring groups merged while the colours of the merged region stay
// within `layer_difference` of each other, then regions smaller than the
// speckle area merged into their closest neighbour. Pixels with alpha below
// 128 are transparent and never painted.
Clusters cluster_colors(const image::Rgba8Image& picture, const VectorizerConfig& config);

// Black-and-white mode: opaque pixels darker than middle grey are painted
// black, the rest is left unpainted; speckles on either side are merged away.
Clusters cluster_binary(const image::Rgba8Image& picture, const VectorizerConfig& config);

}  // namespace thelib::trace
