/*
 * Writes closed paths as compact SVG path data, using fixed-point integers in units of the last
 * decimal place. Each path starts with an absolute move and continues with relative commands;
 * letters, separators and leading or trailing zeros are dropped where the text still reads the
 * same. The last command and the form of the last number carry over between calls, so all output
 * has to go through the same two writing steps.
 */
#include "thelib/trace/path_data.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace thelib::trace {

// Six decimals at most keep the fraction within the digit buffer used by number; 2 decimals give a
// scale of 100.
PathDataWriter::PathDataWriter(std::string& out, uint32_t decimals, Point origin)
    : out_(out), decimals_(std::min(decimals, 6u)), scale_(1), origin_(origin) {
    for (uint32_t i = 0; i < decimals_; ++i) scale_ *= 10;
}

int64_t PathDataWriter::units(double value) const { return std::llround(value * double(scale_)); }

void PathDataWriter::command(char letter) {
    // A repeated command needs no letter: its numbers simply follow.
    if (letter == last_command_ && letter != 'M' && letter != 'Z') return;
    out_ += letter;
    last_command_ = letter;
    after_number_ = false;
}

// With 2 decimals, 105 splits into 1 and 5, is padded to "05" and gives 1.05, while -50 gives -.5.
// The magnitude is taken in unsigned arithmetic because the lowest int64_t cannot be negated.
void PathDataWriter::number(int64_t value) {
    char text[32];
    char* p = text;
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    uint64_t whole = magnitude / uint64_t(scale_), fraction = magnitude % uint64_t(scale_);
    if (value < 0) *p++ = '-';
    if (whole != 0 || fraction == 0) p += std::snprintf(p, 24, "%llu", static_cast<unsigned long long>(whole));
    bool has_point = fraction != 0;
    if (has_point) {
        *p++ = '.';
        char digits[8];
        std::snprintf(digits, sizeof digits, "%0*llu", int(decimals_), static_cast<unsigned long long>(fraction));
        size_t length = decimals_;
        while (length > 0 && digits[length - 1] == '0') --length;
        for (size_t i = 0; i < length; ++i) *p++ = digits[i];
    }
    // A sign, or a second decimal point, already ends the number before.
    if (after_number_ && text[0] != '-' && !(text[0] == '.' && last_had_point_)) out_ += ' ';
    out_.append(text, p);
    after_number_ = true;
    last_had_point_ = has_point;
}

void PathDataWriter::add(const ClosedPath& path) {
    // Offsets are taken between rounded positions, so rounding errors do not add up. With 0
    // decimals, x at 0, 0.4, 0.8 and 1.2 becomes 0, 0, 1 and 1, whereas rounding each step of 0.4
    // would never leave 0.
    int64_t x = units(path.start.x - origin_.x), y = units(path.start.y - origin_.y);
    const int64_t start_x = x, start_y = y;
    command('M');
    number(x);
    number(y);
    for (size_t i = 0; i < path.segments.size(); ++i) {
        const Segment& s = path.segments[i];
        int64_t ex = units(s.end.x - origin_.x), ey = units(s.end.y - origin_.y);
        if (s.cubic) {
            command('c');
            // Both control points are relative to the segment's start, not to each other.
            number(units(s.control1.x - origin_.x) - x);
            number(units(s.control1.y - origin_.y) - y);
            number(units(s.control2.x - origin_.x) - x);
            number(units(s.control2.y - origin_.y) - y);
            number(ex - x);
            number(ey - y);
        } else if (i + 1 == path.segments.size() && ex == start_x && ey == start_y) {
            break;  // the closing line is drawn by "Z"
        } else if (ey == y) {
            // A line that rounds to no length is left out; the current point is already right.
            if (ex == x) continue;
            command('h');
            number(ex - x);
        } else if (ex == x) {
            command('v');
            number(ey - y);
        } else {
            command('l');
            number(ex - x);
            number(ey - y);
        }
        x = ex;
        y = ey;
    }
    command('Z');
}

}  // namespace thelib::trace
