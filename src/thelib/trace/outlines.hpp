#pragma once
// The pixel outlines of one labelled set of pixels, walked along the cracks
// between pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace thelib::trace {

struct GridPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const GridPoint&) const = default;
};

struct Outline {
    bool hole = false;
    // The pixel corners where the outline turns, in walking order. The pixels
    // lie on the right-hand side (y grows downwards), so an outer outline runs
    // clockwise and a hole's anticlockwise.
    std::vector<GridPoint> turns;
};

class OutlineTracer {
public:
    // `labels` (one per pixel, row by row) may change between calls.
    OutlineTracer(const std::vector<uint32_t>& labels, uint32_t width, uint32_t height);

    // The outlines of the 4-connected set of pixels labelled `label`: the
    // outer one first, then its holes. `first_pixel` is the set's first pixel
    // in row order; `next` links every pixel of the set, from `head` to kEnd.
    std::vector<Outline> trace(uint32_t label, uint32_t first_pixel, uint32_t head, const std::vector<uint32_t>& next);

    static constexpr uint32_t kEnd = 0xFFFFFFFFu;

private:
    bool inside(int x, int y, uint32_t label) const;
    Outline walk(int x, int y, int side, uint32_t label);

    const std::vector<uint32_t>& labels_;
    int width_;
    int height_;
    std::vector<uint8_t> walked_;  // per pixel: sides already walked (cleared after each set)
};

}  // namespace thelib::trace
