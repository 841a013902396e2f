#pragma once
// The "d" text of SVG paths: compact, relative after the first point, numbers
// rounded to a fixed number of decimals.
#include <cstdint>
#include <string>

#include "thelib/trace/curves.hpp"

namespace thelib::trace {

class PathDataWriter {
public:
    // Numbers get at most `decimals` decimals (at most 6); coordinates are
    // written relative to `origin`.
    PathDataWriter(std::string& out, uint32_t decimals, Point origin);

    // One closed sub-path: "M", relative segments, "Z".
    void add(const ClosedPath& path);

private:
    int64_t units(double value) const;
    void command(char letter);
    void number(int64_t value);

    std::string& out_;
    uint32_t decimals_;
    int64_t scale_;
    Point origin_;
    char last_command_ = 0;
    bool after_number_ = false;
    bool last_had_point_ = false;
};

}  // namespace thelib::trace
