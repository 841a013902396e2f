/*
 * Turns pixels into regions in stages: each pixel gets a key, touching pixels with equal keys
 * become components, and a union-find over the component numbers merges these, by colour first
 * (colour mode only) and then by size. The borders between components are listed once, before any
 * merge, and stay usable because their two sides are looked up again through find() whenever sets
 * may have changed. A last walk over the pixels resolves each to its final set and numbers the
 * regions.
 */
#include "thelib/trace/clusters.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace thelib::trace {
namespace {

// Colour keys fill at most 24 bits, so none can equal this value.
constexpr uint32_t kUnpainted = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Union-find with path halving; the root of a set is the index the caller chose.
class DisjointSets {
public:
    explicit DisjointSets(size_t count) : parent_(count) {
        for (size_t i = 0; i < count; ++i) parent_[i] = static_cast<uint32_t>(i);
    }
    uint32_t find(uint32_t x) {
        while (parent_[x] != x) {
            // Pointing x at its grandparent shortens the chain for later lookups; just below the
            // root it changes nothing.
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }
    // `root` must be the root of its set: giving an inner element a new parent would tear it and
    // whatever hangs below it out of the set.
    void attach(uint32_t root, uint32_t new_root) { parent_[root] = new_root; }
    // For a fresh element that nothing hangs from yet, as each pixel is when the labelling scan
    // reaches it.
    void set(uint32_t x, uint32_t parent) { parent_[x] = parent; }

private:
    std::vector<uint32_t> parent_;
};

// What is known of a set of components while they are merged.
struct Stats {
    uint32_t area = 0;
    uint32_t colored = 0;           // pixels whose colour is in `sum`
    std::array<uint32_t, 3> sum{};  // at most 255 x kMaxTracePixels
    std::array<uint8_t, 3> lo{};    // range of the grouping colours
    std::array<uint8_t, 3> hi{};
    bool painted = false;
};

// The pixels as 4-connected components of equal keys; answers the component of
// each pixel, numbered in the order of first pixels.
std::vector<uint32_t> label_components(const std::vector<uint32_t>& keys, uint32_t width, uint32_t height,
                                       uint32_t& count) {
    size_t n = keys.size();
    DisjointSets sets(n);
    auto unite = [&](uint32_t a, uint32_t b) {
        uint32_t ra = sets.find(a), rb = sets.find(b);
        // The smaller index becomes the root, so a root is the first pixel of its component in
        // reading order. The numbering below relies on that.
        if (ra < rb) sets.attach(rb, ra);
        else if (rb < ra) sets.attach(ra, rb);
    };
    for (uint32_t y = 0; y < height; ++y) {
        size_t row = size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            auto i = static_cast<uint32_t>(row + x);
            bool left = x > 0 && keys[i] == keys[i - 1];
            bool up = y > 0 && keys[i] == keys[i - width];
            if (left) sets.set(i, sets.find(i - 1));
            if (up) {
                // The pixel already joined its left neighbour; the upper one may still belong to a
                // separate set, as where the two arms of a U meet.
                if (left) unite(i, i - width);
                else sets.set(i, sets.find(i - width));
            }
        }
    }
    std::vector<uint32_t> labels(n);
    count = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t root = sets.find(static_cast<uint32_t>(i));
        // The root comes before the other pixels of its set, so its label is already there when
        // they are reached.
        labels[i] = root == i ? count++ : labels[root];
    }
    return labels;
}

// Where two components meet: each crack between neighbouring pixels of
// different components, as the first pixel's index times two plus 0 (its right
// side) or 1 (its bottom side); one crack per stretch of shared border.
class Borders {
public:
    Borders(const std::vector<uint32_t>& components, uint32_t width, uint32_t height)
        : components_(components), width_(width) {
        // No real pair equals this start value, since its two halves would be the same component.
        std::vector<uint64_t> last_in_column(width, ~uint64_t(0));
        for (uint32_t y = 0; y < height; ++y) {
            size_t row = size_t(y) * width;
            uint64_t last_down = ~uint64_t(0);
            for (uint32_t x = 0; x < width; ++x) {
                size_t i = row + x;
                uint32_t here = components[i];
                // A border on right sides runs down a column, so its last pair is remembered per
                // column; one on bottom sides runs along a row and needs a single value. Where
                // there is no border the memory is cleared, so the same two components meeting
                // again further on count as a new stretch.
                if (x + 1 < width && components[i + 1] != here) note(i, 0, here, components[i + 1], last_in_column[x]);
                else last_in_column[x] = ~uint64_t(0);
                if (y + 1 < height && components[i + width] != here) note(i, 1, here, components[i + width], last_down);
                else last_down = ~uint64_t(0);
            }
        }
    }

    size_t size() const { return cracks_.size(); }
    uint32_t first(size_t k) const { return components_[cracks_[k] >> 1]; }
    uint32_t second(size_t k) const {
        uint32_t crack = cracks_[k];
        // With a width of 10, crack 25 is the bottom side of pixel 12, so this reads pixel 22;
        // crack 24 would read pixel 13.
        return components_[(crack >> 1) + ((crack & 1) ? width_ : 1)];
    }

private:
    void note(size_t pixel, uint32_t side, uint32_t a, uint32_t b, uint64_t& last) {
        uint64_t pair = (uint64_t(a) << 32) | b;
        // Pixel indexes must stay below 2^31 for the doubled value to fit.
        if (pair != last) cracks_.push_back(static_cast<uint32_t>(pixel * 2 + side));
        last = pair;
    }

    // Kept by reference, so the component list must outlive this object.
    const std::vector<uint32_t>& components_;
    size_t width_;
    std::vector<uint32_t> cracks_;
};

// Merges components by number. Only the statistics at the root of a set are current: an absorbed
// component keeps its old values, so once merging has begun, reads go through find().
class Merger {
public:
    Merger(std::vector<Stats> stats) : stats_(std::move(stats)), sets_(stats_.size()) {}

    // Merges neighbours, closest colours first, while each merged region's
    // grouping colours stay within `spread` per channel.
    void merge_layers(const Borders& pairs, int32_t spread) {
        // Counting sort of the mergeable pairs by colour distance keeps the work
        // linear; pairs further apart than the spread can never merge.
        constexpr uint16_t kNever = 0xFFFF;
        std::vector<uint16_t> weights(pairs.size(), kNever);
        // Distances reach at most 3 x 255 = 765, so distance + 1 stays inside the 770 entries, and
        // after the running sum the last entry holds the number of mergeable pairs.
        std::vector<uint32_t> starts(3 * 256 + 2, 0);
        for (size_t i = 0; i < pairs.size(); ++i) {
            // Read without find(), so this must run before anything is merged. A single component
            // has lo equal to hi, which makes lo its grouping colour.
            const Stats& a = stats_[pairs.first(i)];
            const Stats& b = stats_[pairs.second(i)];
            if (!a.painted || !b.painted) continue;
            int distance = 0, widest = 0;
            for (int c = 0; c < 3; ++c) {
                int d = std::abs(int(a.lo[c]) - int(b.lo[c]));
                distance += d;
                widest = std::max(widest, d);
            }
            // The limit holds per channel and not for the sum: with a spread of 16, a difference
            // of 10 in each channel gives distance 30 and still qualifies.
            if (widest > spread) continue;
            weights[i] = static_cast<uint16_t>(distance);
            ++starts[distance + 1];
        }
        // Counting one place higher makes starts[d] the first position for distance d. Distances
        // 2, 0, 2 give starts 0, 1, 1, 3: the 0 goes to position 0 and the 2s to 1 and 2, in pair
        // order.
        for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
        std::vector<uint32_t> ordered(starts.back());
        for (size_t i = 0; i < pairs.size(); ++i)
            if (weights[i] != kNever) ordered[starts[weights[i]]++] = static_cast<uint32_t>(i);
        weights = {};
        for (uint32_t index : ordered) {
            uint32_t ra = sets_.find(pairs.first(index)), rb = sets_.find(pairs.second(index));
            // Both sides may have grown since the sort, so the whole merged range is tested again.
            // With a spread of 16 and greys 0, 10 and 20 in a row, once 0 and 10 have joined, 20
            // is refused.
            if (ra == rb || !within_spread(stats_[ra], stats_[rb], spread)) continue;
            unite(ra, rb);
        }
    }

    // Merges every region smaller than `min_area` pixels into a neighbour:
    // the closest painted colour, else the neighbour sharing most border.
    void merge_speckles(const Borders& pairs, uint32_t min_area) {
        // A region has at least one pixel, so none is smaller than 1.
        if (min_area <= 1) return;
        size_t count = stats_.size();
        // Neighbour lists of the small regions, as slices of one array; merged
        // regions chain their slices.
        std::vector<uint32_t> slot(count, kNone);
        std::vector<uint32_t> starts;
        auto small = [&](uint32_t root) { return stats_[root].area < min_area; };
        for (uint32_t i = 0; i < count; ++i) {
            // Only roots get a slot; components already absorbed by a layer are counted in their
            // root's area.
            if (sets_.find(i) == i && small(i)) {
                slot[i] = static_cast<uint32_t>(starts.size());
                starts.push_back(0);
            }
        }
        if (starts.empty()) return;
        // The extra entry closes the last slice: slot s owns the neighbours from starts[s] up to,
        // but not including, starts[s + 1].
        starts.push_back(0);
        // Two passes over the pairs: count each small region's neighbours, then fill.
        auto each_link = [&](auto&& take) {
            // Nothing may be merged between the two passes, or the second would find other roots
            // than were counted. A neighbour is listed once per border stretch, and pick_target()
            // counts these repeats.
            for (size_t k = 0; k < pairs.size(); ++k) {
                uint32_t ra = sets_.find(pairs.first(k)), rb = sets_.find(pairs.second(k));
                if (ra == rb) continue;
                if (slot[ra] != kNone) take(slot[ra], rb);
                if (slot[rb] != kNone) take(slot[rb], ra);
            }
        };
        each_link([&](uint32_t s, uint32_t) { ++starts[s + 1]; });
        for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
        std::vector<uint32_t> neighbours(starts.back());
        {
            // Filling advances a copy, because `starts` is still needed as the slice bounds.
            std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
            each_link([&](uint32_t s, uint32_t other) { neighbours[fill[s]++] = other; });
        }
        size_t slots = starts.size() - 1;
        // Each slice begins as a chain of one. last_slot is kept up to date only for the slot that
        // heads a chain, which lets two chains be joined without walking them.
        std::vector<uint32_t> next_slot(slots, kNone), last_slot(slots);
        for (size_t s = 0; s < slots; ++s) last_slot[s] = static_cast<uint32_t>(s);

        std::vector<std::vector<uint32_t>> by_area(min_area);
        for (uint32_t i = 0; i < count; ++i)
            if (slot[i] != kNone) by_area[stats_[i].area].push_back(i);

        std::vector<uint32_t> seen;
        // Smallest first. A merged region is larger than the one just absorbed, so if it is still
        // small it is queued in a later bucket, and the bucket being walked doesn't grow.
        for (uint32_t area = 1; area < min_area; ++area) {
            for (size_t k = 0; k < by_area[area].size(); ++k) {
                uint32_t r = by_area[area][k];
                // A stale entry: the region was absorbed, or has grown since it was queued here.
                if (sets_.find(r) != r || stats_[r].area != area) continue;
                seen.clear();
                for (uint32_t s = slot[r]; s != kNone; s = next_slot[s])
                    for (uint32_t j = starts[s]; j < starts[s + 1]; ++j) {
                        // The list holds the roots of the time it was filled; some have been
                        // absorbed since, perhaps by r itself.
                        uint32_t other = sets_.find(neighbours[j]);
                        if (other != r) seen.push_back(other);
                    }
                uint32_t target = pick_target(r, seen);
                // Without neighbours the region covers the whole picture and stays, however small.
                if (target == kNone) continue;
                // Must be read before absorb() enlarges the target. Being small now means it was
                // small at the start too, so it has a slot; a large target needs no neighbour list
                // any more.
                bool target_small = small(target);
                // The target stays the root even when its number is higher, unlike in unite(), so
                // that it keeps its own colour and slot.
                absorb(target, r, false);
                if (!target_small) continue;
                next_slot[last_slot[slot[target]]] = slot[r];
                last_slot[slot[target]] = last_slot[slot[r]];
                if (small(target)) by_area[stats_[target].area].push_back(target);
            }
        }
    }

    Clusters finish(const std::vector<uint32_t>& components, uint32_t width, uint32_t height) {
        Clusters out;
        out.width = width;
        out.height = height;
        out.labels.resize(components.size());
        std::vector<uint32_t> final_id(stats_.size(), kNone);
        for (size_t i = 0; i < components.size(); ++i) {
            uint32_t root = sets_.find(components[i]);
            // Numbers are given on first sight of a set, so regions follow their first pixels
            // whichever component ended up as root.
            if (final_id[root] == kNone) {
                final_id[root] = static_cast<uint32_t>(out.regions.size());
                const Stats& s = stats_[root];
                Region region;
                region.area = s.area;
                region.painted = s.painted;
                // The mean is rounded to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
                // An unpainted region has no coloured pixels and keeps zeros, which also avoids
                // dividing by zero.
                for (int c = 0; c < 3 && s.colored > 0; ++c)
                    region.color[c] = static_cast<uint8_t>((s.sum[c] + s.colored / 2) / s.colored);
                out.regions.push_back(region);
            }
            out.labels[i] = final_id[root];
        }
        return out;
    }

private:
    static bool within_spread(const Stats& a, const Stats& b, int32_t spread) {
        for (int c = 0; c < 3; ++c)
            if (std::max(a.hi[c], b.hi[c]) - std::min(a.lo[c], b.lo[c]) > spread) return false;
        return true;
    }

    // The earlier region stays the root, so regions keep first-pixel order.
    void unite(uint32_t ra, uint32_t rb) {
        if (rb < ra) std::swap(ra, rb);
        absorb(ra, rb);
    }

    // A merged layer adds its colours; a dropped speckle takes the colour of
    // the region that swallows it.
    void absorb(uint32_t root, uint32_t other, bool add_colours = true) {
        Stats& a = stats_[root];
        const Stats& b = stats_[other];
        a.area += b.area;
        // After a speckle is swallowed, `area` exceeds `colored`; means must therefore divide by
        // `colored`.
        if (add_colours && a.painted && b.painted) {
            a.colored += b.colored;
            for (int c = 0; c < 3; ++c) {
                a.sum[c] += b.sum[c];
                a.lo[c] = std::min(a.lo[c], b.lo[c]);
                a.hi[c] = std::max(a.hi[c], b.hi[c]);
            }
        }
        sets_.attach(other, root);
    }

    // Answers kNone only for an empty list. `candidates` may repeat a region and may be left
    // sorted.
    uint32_t pick_target(uint32_t r, std::vector<uint32_t>& candidates) const {
        if (candidates.empty()) return kNone;
        const Stats& self = stats_[r];
        uint32_t best = kNone;
        if (self.painted) {
            double best_distance = std::numeric_limits<double>::max();
            for (uint32_t c : candidates) {
                const Stats& s = stats_[c];
                if (!s.painted) continue;
                double distance = 0;
                for (int k = 0; k < 3; ++k) {
                    // A painted region has at least one coloured pixel, so neither division is by
                    // zero.
                    double d = double(self.sum[k]) / self.colored - double(s.sum[k]) / s.colored;
                    distance += d * d;
                }
                // On equal distance the larger region wins. `best` is set by then, as the first
                // painted candidate beats the starting maximum.
                if (distance < best_distance || (distance == best_distance && s.area > stats_[best].area)) {
                    best_distance = distance;
                    best = c;
                }
            }
            // Unpainted regions, and painted ones with only unpainted neighbours, go on to the
            // border count.
            if (best != kNone) return best;
        }
        // The neighbour met most often shares the longest border.
        std::sort(candidates.begin(), candidates.end());
        // Sorting puts repeats side by side: 7, 3, 7 becomes 3, 7, 7, and region 7 wins with a run
        // of 2. On equal runs the lower number stays.
        size_t best_run = 0;
        for (size_t i = 0; i < candidates.size();) {
            size_t j = i;
            while (j < candidates.size() && candidates[j] == candidates[i]) ++j;
            if (j - i > best_run) {
                best_run = j - i;
                best = candidates[i];
            }
            i = j;
        }
        return best;
    }

    // Declared before sets_, whose initializer reads its size.
    std::vector<Stats> stats_;
    DisjointSets sets_;
};

std::vector<Stats> component_stats(const image::Rgba8Image& picture, const std::vector<uint32_t>& keys,
                                   const std::vector<uint32_t>& components, uint32_t count, int shift) {
    std::vector<Stats> stats(count);
    std::vector<bool> started(count, false);
    for (size_t i = 0; i < components.size(); ++i) {
        Stats& s = stats[components[i]];
        ++s.area;
        if (keys[i] == kUnpainted) continue;
        const uint8_t* px = &picture.pixels[i * 4];
        s.painted = true;
        ++s.colored;
        // The sums take the full colours, so the final fill is not limited to the reduced
        // precision used for grouping.
        for (int c = 0; c < 3; ++c) s.sum[c] += px[c];
        if (!started[components[i]]) {
            started[components[i]] = true;
            // In colour mode one pixel is enough, since equal keys mean equal reduced colours.
            // With a shift of 3, a channel of 13 becomes 8.
            for (int c = 0; c < 3; ++c) s.lo[c] = s.hi[c] = static_cast<uint8_t>((px[c] >> shift) << shift);
        }
    }
    return stats;
}

Clusters cluster(const image::Rgba8Image& picture, const VectorizerConfig& config, std::vector<uint32_t> keys,
                 int shift, bool merge_colours) {
    uint32_t count = 0;
    std::vector<uint32_t> components = label_components(keys, picture.width, picture.height, count);
    Merger merger(component_stats(picture, keys, components, count, shift));
    keys = {};
    Borders pairs(components, picture.width, picture.height);
    if (merge_colours) merger.merge_layers(pairs, std::max<int32_t>(config.layer_difference, 0));
    // The setting is the side of a square: 4 merges away regions under 16 pixels. Squaring in 64
    // bits and capping at 2^20 keeps the value in range and bounds the per-area buckets of
    // merge_speckles().
    uint64_t speckle = uint64_t(config.filter_speckle) * config.filter_speckle;
    merger.merge_speckles(pairs, static_cast<uint32_t>(std::min<uint64_t>(speckle, 1u << 20)));
    return merger.finish(components, picture.width, picture.height);
}

}  // namespace

Clusters cluster_colors(const image::Rgba8Image& picture, const VectorizerConfig& config) {
    int bits = std::clamp(config.color_precision, 1, 8);
    // A precision of 6 bits gives a shift of 2, so channel values 200 to 203 all become 50 in the
    // key.
    int shift = 8 - bits;
    size_t n = size_t(picture.width) * picture.height;
    std::vector<uint32_t> keys(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* px = &picture.pixels[i * 4];
        keys[i] = px[3] < 128 ? kUnpainted
                              : (uint32_t(px[0] >> shift) << 16) | (uint32_t(px[1] >> shift) << 8) | (px[2] >> shift);
    }
    return cluster(picture, config, std::move(keys), shift, true);
}

Clusters cluster_binary(const image::Rgba8Image& picture, const VectorizerConfig& config) {
    size_t n = size_t(picture.width) * picture.height;
    std::vector<uint32_t> keys(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* px = &picture.pixels[i * 4];
        // The weights add up to 1000, so the result stays within 0 to 255.
        uint32_t luma = (299u * px[0] + 587u * px[1] + 114u * px[2]) / 1000u;
        // Light and transparent pixels share one key and can form one unpainted region together.
        keys[i] = px[3] >= 128 && luma < 128 ? 0 : kUnpainted;
    }
    // All dark pixels have the same key, so touching ones are already one component and no colour
    // merge is needed.
    Clusters out = cluster(picture, config, std::move(keys), 0, false);
    // Replaces the mean of the source colours that finish() computed.
    for (Region& region : out.regions) region.color[0] = region.color[1] = region.color[2] = 0;
    return out;
}

}  // namespace thelib::trace
