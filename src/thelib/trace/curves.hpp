#pragma once
// Turns a pixel outline into a closed path of straight and cubic segments.
#include <vector>

#include "thelib/trace/outlines.hpp"
#include "thelib/trace/vectorizer_config.hpp"

namespace thelib::trace {

struct Point {
    double x = 0;
    double y = 0;
};

struct Segment {
    bool cubic = false;
    Point control1;  // cubic only
    Point control2;  // cubic only
    Point end;
};

// A closed path: from `start` through each segment's end, the last back at start.
struct ClosedPath {
    Point start;
    std::vector<Segment> segments;
};

// The outline in the config's path mode: the pixel outline itself (none), a
// simplified polygon (polygon), or that polygon smoothed and fitted with
// cubic curves (spline).
ClosedPath outline_to_path(const std::vector<GridPoint>& turns, const VectorizerConfig& config);

}  // namespace thelib::trace
