#include "thelib/trace/curves.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace thelib::trace {
namespace {

constexpr double kPi = 3.14159265358979323846;
// How far (pixels) the simplified polygon may stray from the staircase's points.
constexpr double kSimplifyTolerance = 0.5;
// A fitted piece whose control points lie this close to its chord is written as a line.
constexpr double kFlatness = 0.15;
// A fitted piece that strays farther than this from its points is split in two.
constexpr double kFitTolerance = 0.8;
constexpr int kMaxFitSplits = 4;
// An edge this short (pixels) between two turns the same way may be a rounded-off corner.
constexpr double kShortEdge = 2.0;
// ... and so may an edge at most this part as long as its neighbours.
constexpr double kShortEdgeRatio = 0.35;

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double norm(Point a) { return std::hypot(a.x, a.y); }
Point unit(Point a, Point fallback) {
    double n = norm(a);
    return n > 1e-12 ? a * (1.0 / n) : fallback;
}
Point to_point(GridPoint p) { return {double(p.x), double(p.y)}; }

// Angle in degrees between two directions.
double angle_between(Point a, Point b) {
    double n = norm(a) * norm(b);
    if (n < 1e-12) return 0;
    return std::acos(std::clamp(dot(a, b) / n, -1.0, 1.0)) * 180.0 / kPi;
}

double distance_to_line(Point p, Point a, Point b) {
    Point ab = b - a;
    double n = norm(ab);
    if (n < 1e-12) return norm(p - a);
    return std::abs(cross(ab, p - a)) / n;
}

struct Marked {
    std::vector<Point> points;
    std::vector<bool> fixed;  // must stay a vertex of the simplified polygon
};

// The staircase of pixel corners becomes the middles of its runs, which lie on
// the edge the pixels sample; a corner stays where neither run beside it is a
// one-pixel step of a staircase. Corners that turn the same way as a
// neighbouring corner (the ends of a thin line, a rectangle) must stay. A run
// much longer than the runs parallel to it is a straight edge meeting a bend:
// it keeps points one pixel in from its ends, so the bend starts where the
// pixels say rather than somewhere along the edge.
Marked staircase_points(const std::vector<GridPoint>& turns) {
    size_t m = turns.size();
    std::vector<int> turn(m), length(m);
    for (size_t i = 0; i < m; ++i) {
        GridPoint prev = turns[(i + m - 1) % m], here = turns[i], next = turns[(i + 1) % m];
        int in_x = (here.x > prev.x) - (here.x < prev.x), in_y = (here.y > prev.y) - (here.y < prev.y);
        int out_x = (next.x > here.x) - (next.x < here.x), out_y = (next.y > here.y) - (next.y < here.y);
        turn[i] = in_x * out_y - in_y * out_x;
        length[i] = std::abs(next.x - here.x) + std::abs(next.y - here.y);
    }
    auto step = [&](size_t i) { return length[i] == 1 && turn[i] != turn[(i + 1) % m]; };
    std::vector<bool> kept(m);
    for (size_t i = 0; i < m; ++i) kept[i] = !step((i + m - 1) % m) && !step(i);
    Marked out;
    auto add = [&](Point p, bool fixed) {
        out.points.push_back(p);
        out.fixed.push_back(fixed);
    };
    for (size_t i = 0; i < m; ++i) {
        size_t prev = (i + m - 1) % m, next = (i + 1) % m;
        if (kept[i]) add(to_point(turns[i]), turn[i] == turn[prev] || turn[i] == turn[next]);
        Point a = to_point(turns[i]), b = to_point(turns[next]);
        Point along = (b - a) * (1.0 / length[i]);
        int parallel = std::max(length[(i + m - 2) % m], length[(i + 2) % m]);
        bool straight = length[i] >= 4 && length[i] > 3 * parallel + 1;
        if (straight && !kept[i]) add(a + along, true);
        add((a + b) * 0.5, false);
        if (straight && !kept[next]) add(b - along, true);
    }
    return out;
}

double wrap_angle(double a) {
    while (a > kPi) a -= 2 * kPi;
    while (a <= -kPi) a += 2 * kPi;
    return a;
}

// Keeps as few points as possible while every dropped point stays within the
// tolerance of the edge that replaces it. Each edge grows through a cone of
// allowed directions, so the work is linear in the points.
std::vector<Point> simplify_closed(const Marked& marked, double tolerance) {
    size_t k = marked.points.size();
    size_t start = 0;
    for (size_t i = 0; i < k; ++i)
        if (marked.fixed[i]) {
            start = i;
            break;
        }
    auto at = [&](size_t j) { return marked.points[(start + j) % k]; };
    auto fixed = [&](size_t j) { return marked.fixed[(start + j) % k]; };
    std::vector<Point> out{at(0)};
    size_t anchor = 0;
    while (anchor < k) {
        double lo = -kPi, hi = kPi, reference = 0, farthest = 0;
        bool has_reference = false;
        size_t end = anchor + 1;
        for (size_t j = anchor + 1; j <= k; ++j) {
            Point v = at(j) - at(anchor);
            double d = norm(v);
            if (d < farthest - tolerance) break;
            if (d > tolerance) {
                double theta = std::atan2(v.y, v.x);
                if (!has_reference) {
                    reference = theta;
                    has_reference = true;
                }
                double phi = wrap_angle(theta - reference);
                if (phi < lo || phi > hi) break;
                double half = std::asin(tolerance / d);
                lo = std::max(lo, phi - half);
                hi = std::min(hi, phi + half);
                farthest = std::max(farthest, d);
            }
            end = j;
            if (j < k && fixed(j)) break;
        }
        if (end < k) out.push_back(at(end));
        anchor = end;
    }
    return out;
}

// Signed change of direction at each vertex, in degrees (positive turns right).
std::vector<double> turning(const std::vector<Point>& polygon) {
    size_t k = polygon.size();
    std::vector<double> turn(k);
    for (size_t i = 0; i < k; ++i) {
        Point in = polygon[i] - polygon[(i + k - 1) % k];
        Point out = polygon[(i + 1) % k] - polygon[i];
        double angle = angle_between(in, out);
        turn[i] = cross(in, out) < 0 ? -angle : angle;
    }
    return turn;
}

// A vertex is a corner where the outline turns by the threshold; so are both
// ends of an edge, short beside its neighbours, whose ends together turn that
// much the same way (a corner the pixels rounded off).
std::vector<bool> find_corners(const std::vector<Point>& polygon, double threshold) {
    size_t k = polygon.size();
    std::vector<double> turn = turning(polygon);
    std::vector<double> length(k);
    for (size_t i = 0; i < k; ++i) length[i] = norm(polygon[(i + 1) % k] - polygon[i]);
    std::vector<bool> corner(k);
    for (size_t i = 0; i < k; ++i) {
        if (std::abs(turn[i]) >= threshold) corner[i] = true;
        size_t j = (i + 1) % k;
        bool short_edge =
            length[i] <= kShortEdge || length[i] <= kShortEdgeRatio * std::min(length[(i + k - 1) % k], length[j]);
        if (short_edge && turn[i] * turn[j] > 0 && std::abs(turn[i] + turn[j]) >= threshold)
            corner[i] = corner[j] = true;
    }
    return corner;
}

// Direction of the curve at each vertex: the two edges' directions weighted
// by their squared lengths, so a long straight edge keeps its direction into a
// bend and the bend stays on the short side; at a corner the direction of the
// edge on the given side.
Point tangent_at(const std::vector<Point>& points, const std::vector<bool>& corner, size_t i, bool leaving) {
    size_t k = points.size();
    Point in = points[i] - points[(i + k - 1) % k];
    Point out = points[(i + 1) % k] - points[i];
    Point in_unit = unit(in, {1, 0});
    Point out_unit = unit(out, in_unit);
    if (corner[i]) return leaving ? out_unit : in_unit;
    return unit(in * norm(in) + out * norm(out), out_unit);
}

// Splits every edge longer than `longest` at the middle of the cubic that
// leaves and enters its ends along their tangents, round after round.
// Corners stay put, and an edge's bend is bounded by its own length.
void subdivide(std::vector<Point>& points, std::vector<bool>& corner, double longest, uint32_t rounds) {
    for (uint32_t round = 0; round < rounds; ++round) {
        size_t k = points.size();
        std::vector<Point> next;
        std::vector<bool> next_corner;
        next.reserve(k * 2);
        next_corner.reserve(k * 2);
        bool changed = false;
        for (size_t i = 0; i < k; ++i) {
            Point a = points[i], b = points[(i + 1) % k];
            next.push_back(a);
            next_corner.push_back(corner[i]);
            double length = norm(b - a);
            if (length <= longest) continue;
            Point ta = tangent_at(points, corner, i, true);
            Point tb = tangent_at(points, corner, (i + 1) % k, false);
            next.push_back((a + b) * 0.5 + (ta - tb) * (length / 8));
            next_corner.push_back(false);
            changed = true;
        }
        points = std::move(next);
        corner = std::move(next_corner);
        if (!changed) return;
    }
}

Point bezier(Point p0, Point p1, Point p2, Point p3, double u) {
    double v = 1 - u;
    return p0 * (v * v * v) + p1 * (3 * u * v * v) + p2 * (3 * u * u * v) + p3 * (u * u * u);
}

// Fits one cubic to the points with the given end tangents (least squares on
// the two handle lengths), splitting where the fit strays too far.
void fit_piece(const std::vector<Point>& pts, Point tangent_start, Point tangent_end, int splits,
               std::vector<Segment>& out) {
    size_t n = pts.size();
    Point p0 = pts.front(), p3 = pts.back();
    double chord = norm(p3 - p0);
    std::vector<double> u(n, 0.0);
    for (size_t i = 1; i < n; ++i) u[i] = u[i - 1] + norm(pts[i] - pts[i - 1]);
    double total = u[n - 1];
    for (size_t i = 1; i < n && total > 0; ++i) u[i] /= total;

    double handle1 = chord / 3, handle2 = chord / 3;
    if (n > 2) {
        double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
        for (size_t i = 0; i < n; ++i) {
            double t = u[i], s = 1 - t;
            double b0 = s * s * s, b1 = 3 * t * s * s, b2 = 3 * t * t * s, b3 = t * t * t;
            Point a1 = tangent_start * b1, a2 = tangent_end * b2;
            Point rest = pts[i] - (p0 * (b0 + b1) + p3 * (b2 + b3));
            c00 += dot(a1, a1);
            c01 += dot(a1, a2);
            c11 += dot(a2, a2);
            x0 += dot(a1, rest);
            x1 += dot(a2, rest);
        }
        double det = c00 * c11 - c01 * c01;
        if (std::abs(det) > 1e-12) {
            double h1 = (x0 * c11 - x1 * c01) / det, h2 = (c00 * x1 - c01 * x0) / det;
            if (h1 > chord * 1e-3 && h2 > chord * 1e-3 && h1 < chord * 2 && h2 < chord * 2) {
                handle1 = h1;
                handle2 = h2;
            }
        }
    }
    Point c1 = p0 + tangent_start * handle1, c2 = p3 + tangent_end * handle2;

    size_t worst = 0;
    double worst_error = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
        double e = norm(bezier(p0, c1, c2, p3, u[i]) - pts[i]);
        if (e > worst_error) {
            worst_error = e;
            worst = i;
        }
    }
    if (worst_error > kFitTolerance && splits > 0 && n >= 4) {
        Point through = unit(pts[worst + 1] - pts[worst - 1], unit(p3 - p0, {1, 0}));
        fit_piece({pts.begin(), pts.begin() + worst + 1}, tangent_start, through * -1, splits - 1, out);
        fit_piece({pts.begin() + worst, pts.end()}, through, tangent_end, splits - 1, out);
        return;
    }
    bool flat = distance_to_line(c1, p0, p3) <= kFlatness && distance_to_line(c2, p0, p3) <= kFlatness;
    for (size_t i = 1; flat && i + 1 < n; ++i) flat = distance_to_line(pts[i], p0, p3) <= kFlatness;
    if (flat) out.push_back({false, {}, {}, p3});
    else out.push_back({true, c1, c2, p3});
}

// Cuts the smoothed outline at its corners and where its direction has turned
// by the splice angle, and fits each piece with cubics.
ClosedPath fit_outline(std::vector<Point> points, std::vector<bool> corner, double splice) {
    size_t k = points.size();
    size_t first_corner = std::find(corner.begin(), corner.end(), true) - corner.begin();
    if (first_corner < k) {
        std::rotate(points.begin(), points.begin() + first_corner, points.end());
        std::rotate(corner.begin(), corner.begin() + first_corner, corner.end());
    }
    auto at = [&](size_t i) { return points[i % k]; };
    ClosedPath path;
    path.start = points[0];
    size_t a = 0;
    while (a < k) {
        Point reference = at(a + 1) - at(a);
        size_t b = a + 1;
        while (b < k && !corner[b] && angle_between(at(b + 1) - at(b), reference) < splice) ++b;
        Point chord = unit(at(b) - at(a), {1, 0});
        Point start_tangent = corner[a] ? unit(at(a + 1) - at(a), chord) : unit(at(a + 1) - at(a + k - 1), chord);
        Point end_tangent =
            corner[b % k] ? unit(at(b - 1) - at(b), chord * -1) : unit(at(b - 1) - at(b + 1), chord * -1);
        std::vector<Point> piece;
        for (size_t i = a; i <= b; ++i) piece.push_back(at(i));
        fit_piece(piece, start_tangent, end_tangent, kMaxFitSplits, path.segments);
        a = b;
    }
    return path;
}

ClosedPath polygon_path(const std::vector<Point>& polygon) {
    ClosedPath path;
    path.start = polygon.front();
    for (size_t i = 1; i <= polygon.size(); ++i) path.segments.push_back({false, {}, {}, polygon[i % polygon.size()]});
    return path;
}

}  // namespace

ClosedPath outline_to_path(const std::vector<GridPoint>& turns, const VectorizerConfig& config) {
    std::vector<Point> pixel_corners;
    pixel_corners.reserve(turns.size());
    for (GridPoint p : turns) pixel_corners.push_back(to_point(p));
    if (config.path_mode == PathMode::none) return polygon_path(pixel_corners);

    std::vector<Point> polygon = simplify_closed(staircase_points(turns), kSimplifyTolerance);
    if (polygon.size() < 3) return polygon_path(pixel_corners);
    if (config.path_mode == PathMode::polygon) return polygon_path(polygon);

    std::vector<bool> corner = find_corners(polygon, config.corner_threshold);
    subdivide(polygon, corner, std::max(config.length_threshold, 0.5), std::min(config.max_iterations, 20u));
    return fit_outline(std::move(polygon), std::move(corner), config.splice_threshold);
}

}  // namespace thelib::trace
