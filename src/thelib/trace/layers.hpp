#pragma once
// Stacks the regions into shapes painted over one another: a region is merged,
// smallest first, into its closest-coloured neighbour, and its shape at that
// moment (itself and everything merged into it before) becomes one layer.
// Painted in the reverse order, every pixel ends up with its own region's
// colour, and where smoothed outlines of neighbours part, the shape beneath
// shows a close colour rather than the background.
#include <cstdint>
#include <functional>
#include <vector>

#include "thelib/trace/clusters.hpp"
#include "thelib/trace/outlines.hpp"

namespace thelib::trace {

struct Shape {
    uint8_t color[3] = {0, 0, 0};
    // The outer outline first, then the holes: places where something that
    // is not part of this shape shows through.
    std::vector<Outline> outlines;
};

// Calls `emit` once per shape, the shape painted last first.
void stack_shapes(Clusters clusters, const std::function<void(const Shape&)>& emit);

}  // namespace thelib::trace
