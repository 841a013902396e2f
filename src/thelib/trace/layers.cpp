/*
 * Links the pixels of each painted region into a list and records which regions touch, then
 * repeatedly takes the smallest region, emits its shape and merges it into a neighbour. Merging
 * relabels pixels, splices the pixel lists, adds the areas and joins the neighbour lists, so the
 * next shape traced for the target covers both. A shape has to be traced before its region is
 * merged, since tracing reads the labels that merging overwrites. Regions left without neighbours
 * are emitted at the end, as the bottom layers.
 */
#include "thelib/trace/layers.hpp"

#include <algorithm>
#include <queue>

namespace thelib::trace {
namespace {

constexpr uint32_t kEnd = OutlineTracer::kEnd;

class Stacker {
public:
    explicit Stacker(Clusters clusters)
        : c_(std::move(clusters)),
          next_(c_.labels.size(), kEnd),
          head_(c_.regions.size(), kEnd),
          tail_(c_.regions.size(), kEnd),
          merged_into_(c_.regions.size()),
          neighbours_(c_.regions.size()),
          tracer_(c_.labels, c_.width, c_.height) {
        for (uint32_t r = 0; r < merged_into_.size(); ++r) merged_into_[r] = r;
        link_pixels();
        find_neighbours();
    }

    void run(const std::function<void(const Shape&)>& emit) {
        using Entry = std::pair<uint32_t, uint32_t>;  // area, region
        // Ordered by area, then by region number, so equal areas are taken in a fixed order.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> smallest;
        for (uint32_t r = 0; r < c_.regions.size(); ++r)
            if (c_.regions[r].painted) smallest.emplace(c_.regions[r].area, r);
        while (!smallest.empty()) {
            auto [area, r] = smallest.top();
            smallest.pop();
            // Entries are not removed when a region changes, so outdated ones are dropped here. If
            // areas 2 and 3 merge, the target is queued again with 5 and its old entry with 3 no
            // longer matches.
            if (merged_into_[r] != r || c_.regions[r].area != area) continue;
            uint32_t target = closest_neighbour(r);
            if (target == kEnd) continue;  // alone: stays a bottom layer
            emit(shape_of(r));
            merge(r, target);
            smallest.emplace(c_.regions[target].area, target);
        }
        for (uint32_t r = 0; r < c_.regions.size(); ++r)
            if (c_.regions[r].painted && merged_into_[r] == r) emit(shape_of(r));
    }

private:
    // Pixel lists per region, each starting at the region's first pixel.
    void link_pixels() {
        for (uint32_t i = 0; i < c_.labels.size(); ++i) {
            uint32_t r = c_.labels[i];
            if (!c_.regions[r].painted) continue;
            if (head_[r] == kEnd) head_[r] = i;
            else next_[tail_[r]] = i;
            tail_[r] = i;
        }
    }

    void find_neighbours() {
        // Skips a pair equal to the last one seen along the same border line, so a long straight
        // border adds one entry rather than one per pixel. Borders with an unpainted region are
        // ignored, which keeps such regions from becoming merge targets.
        auto add = [&](uint32_t a, uint32_t b, uint64_t& last) {
            uint64_t pair = (uint64_t(a) << 32) | b;
            if (pair == last || !c_.regions[a].painted || !c_.regions[b].painted) return;
            last = pair;
            neighbours_[a].push_back(b);
            neighbours_[b].push_back(a);
        };
        uint32_t w = c_.width, h = c_.height;
        // Borders between left and right pixels run down a column, so their last pair is kept per
        // column; those between upper and lower pixels run along a row and need one value. All
        // bits set stands for no pair yet.
        std::vector<uint64_t> last_in_column(w, ~uint64_t(0));
        for (uint32_t y = 0; y < h; ++y) {
            uint64_t last_down = ~uint64_t(0);
            for (uint32_t x = 0; x < w; ++x) {
                size_t i = size_t(y) * w + x;
                uint32_t here = c_.labels[i];
                if (x + 1 < w && c_.labels[i + 1] != here) add(here, c_.labels[i + 1], last_in_column[x]);
                if (y + 1 < h && c_.labels[i + w] != here) add(here, c_.labels[i + w], last_down);
            }
        }
        for (auto& list : neighbours_) {
            std::sort(list.begin(), list.end());
            list.erase(std::unique(list.begin(), list.end()), list.end());
        }
    }

    uint32_t find(uint32_t r) {
        while (merged_into_[r] != r) {
            // Points the region at its grandparent while climbing, which shortens the chain for
            // later lookups.
            merged_into_[r] = merged_into_[merged_into_[r]];
            r = merged_into_[r];
        }
        return r;
    }

    // The squared distance is enough, as it is only compared. Merging leaves the target's colour
    // unchanged, so a grown region is still judged by its own first colour.
    static int distance(const Region& a, const Region& b) {
        int sum = 0;
        for (int c = 0; c < 3; ++c) {
            int d = int(a.color[c]) - int(b.color[c]);
            sum += d * d;
        }
        return sum;
    }

    // The neighbour whose own colour is closest; the larger one on a tie. The
    // list is left holding each current neighbour once.
    uint32_t closest_neighbour(uint32_t r) {
        std::vector<uint32_t>& list = neighbours_[r];
        // Neighbours may have been merged since they were listed, so each is replaced by the
        // region that now holds it. This can produce duplicates and r itself, which are removed
        // next; keeping r could merge it into itself.
        for (uint32_t& other : list) other = find(other);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        list.erase(std::remove(list.begin(), list.end(), r), list.end());
        uint32_t best = kEnd;
        int best_distance = 0;
        for (uint32_t other : list) {
            int d = distance(c_.regions[r], c_.regions[other]);
            if (best == kEnd || d < best_distance ||
                (d == best_distance && c_.regions[other].area > c_.regions[best].area)) {
                best = other;
                best_distance = d;
            }
        }
        return best;
    }

    Shape shape_of(uint32_t r) {
        Shape shape;
        std::copy(c_.regions[r].color, c_.regions[r].color + 3, shape.color);
        uint32_t first = head_[r];
        // The list head also serves as the first pixel in row order, which the tracer needs to
        // start on the outer outline; merge keeps that true.
        shape.outlines = tracer_.trace(r, first, head_[r], next_);
        return shape;
    }

    void merge(uint32_t r, uint32_t target) {
        // Relabelled before the lists are joined, so the walk covers r's pixels and not the
        // target's as well.
        for (uint32_t i = head_[r]; i != kEnd; i = next_[i]) c_.labels[i] = target;
        // Keep the target's list in row order of first pixels: the earlier list leads.
        if (head_[r] < head_[target]) {
            // Only the head has to be the earliest pixel; the rest of the joined list need not be
            // in order. With heads 3 and 10 the result starts at 3, and the tail stays the
            // target's.
            next_[tail_[r]] = head_[target];
            head_[target] = head_[r];
        } else {
            next_[tail_[target]] = head_[r];
            tail_[target] = tail_[r];
        }
        c_.regions[target].area += c_.regions[r].area;
        merged_into_[r] = target;
        std::vector<uint32_t>& from = neighbours_[r];
        std::vector<uint32_t>& into = neighbours_[target];
        // Swaps the contents so that the shorter list is appended to the longer one; the target
        // owns the result either way.
        if (from.size() > into.size()) std::swap(from, into);
        into.insert(into.end(), from.begin(), from.end());
        std::vector<uint32_t>().swap(from);
    }

    // Declared first because the other members are sized from it, and tracer_ keeps a reference to
    // its labels and so sees every relabelling.
    Clusters c_;
    std::vector<uint32_t> next_;
    std::vector<uint32_t> head_;
    std::vector<uint32_t> tail_;
    std::vector<uint32_t> merged_into_;
    std::vector<std::vector<uint32_t>> neighbours_;
    OutlineTracer tracer_;
};

}  // namespace

// Each shape passed to emit is a temporary, so a reference to it must not be kept after the call
// returns.
void stack_shapes(Clusters clusters, const std::function<void(const Shape&)>& emit) {
    Stacker(std::move(clusters)).run(emit);
}

}  // namespace thelib::trace
