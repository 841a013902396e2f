#include "thelib/trace/outlines.hpp"

#include <algorithm>

namespace thelib::trace {
namespace {

// Headings, each a right turn from the one before: east, south, west, north.
// A walk along a pixel's top, right, bottom or left side has heading 0, 1, 2 or 3.
constexpr int kStepX[4] = {1, 0, -1, 0};
constexpr int kStepY[4] = {0, 1, 0, -1};
// From a corner, the pixel ahead on the right and ahead on the left of each heading.
constexpr int kAheadRightX[4] = {0, -1, -1, 0};
constexpr int kAheadRightY[4] = {0, 0, -1, -1};
constexpr int kAheadLeftX[4] = {0, 0, -1, -1};
constexpr int kAheadLeftY[4] = {-1, 0, 0, -1};
// The corner where a walk along each side of a pixel starts, and the pixel across that side.
constexpr int kSideStartX[4] = {0, 1, 1, 0};
constexpr int kSideStartY[4] = {0, 0, 1, 1};
constexpr int kAcrossX[4] = {0, 1, 0, -1};
constexpr int kAcrossY[4] = {-1, 0, 1, 0};

}  // namespace

OutlineTracer::OutlineTracer(const std::vector<uint32_t>& labels, uint32_t width, uint32_t height)
    : labels_(labels), width_(int(width)), height_(int(height)), walked_(size_t(width) * height, 0) {}

bool OutlineTracer::inside(int x, int y, uint32_t label) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && labels_[size_t(y) * width_ + x] == label;
}

std::vector<Outline> OutlineTracer::trace(uint32_t label, uint32_t first_pixel, uint32_t head,
                                          const std::vector<uint32_t>& next) {
    std::vector<Outline> outlines;
    // The top side of the first pixel faces rows that hold none of the set, so
    // it lies on the outer outline; every other unwalked side is on a hole.
    outlines.push_back(walk(int(first_pixel % width_), int(first_pixel / width_), 0, label));
    for (uint32_t i = head; i != kEnd; i = next[i]) {
        int x = int(i % width_), y = int(i / width_);
        for (int side = 0; side < 4; ++side) {
            if ((walked_[i] & (1u << side)) || inside(x + kAcrossX[side], y + kAcrossY[side], label)) continue;
            outlines.push_back(walk(x, y, side, label));
            outlines.back().hole = true;
        }
    }
    for (uint32_t i = head; i != kEnd; i = next[i]) walked_[i] = 0;
    return outlines;
}

Outline OutlineTracer::walk(int px, int py, int side, uint32_t label) {
    Outline outline;
    const int start_x = px + kSideStartX[side], start_y = py + kSideStartY[side];
    int x = start_x, y = start_y, heading = side;
    do {
        int rx = x + kAheadRightX[heading], ry = y + kAheadRightY[heading];
        walked_[size_t(ry) * width_ + rx] |= static_cast<uint8_t>(1u << heading);
        x += kStepX[heading];
        y += kStepY[heading];
        // Turn right where the set ends ahead, left where it continues to the
        // left; pixels touching only at a corner are not joined.
        int turned = heading;
        if (!inside(x + kAheadRightX[heading], y + kAheadRightY[heading], label)) turned = (heading + 1) & 3;
        else if (inside(x + kAheadLeftX[heading], y + kAheadLeftY[heading], label)) turned = (heading + 3) & 3;
        if (turned != heading) outline.turns.push_back({x, y});
        heading = turned;
    } while (x != start_x || y != start_y || heading != side);
    // Begin at the walk's first corner, the top left one of an outer outline.
    if (outline.turns.back() == GridPoint{start_x, start_y})
        std::rotate(outline.turns.begin(), outline.turns.end() - 1, outline.turns.end());
    return outline;
}

}  // namespace thelib::trace
