/*
 * Finds other PNG storage formats that show exactly the same pixels as the input. PixelReader
 * turns any input format into 16-bit RGBA, which is the common form for all comparisons and
 * conversions. lossless_forms first has study gather facts about the picture, then direct_form and
 * palette_form use them to choose a colour type and depth and to write new rows. Since those facts
 * guarantee that each value has an exact level in the chosen format, the writers divide without
 * rounding. Last, adapt converts the ancillary chunks, and a form whose chunks cannot be carried
 * over is dropped.
 */
#include "thelib/image/png_reduce.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "thelib/image/png_format.hpp"

namespace thelib::image::png {
namespace {

struct Rgba16 {
    uint16_t r, g, b, a;
    // Packs all four channels without loss, so two pixels have equal keys exactly when they are
    // equal. study and palette_form unpack it with the same shifts.
    uint64_t key() const { return (uint64_t{r} << 48) | (uint64_t{g} << 32) | (uint64_t{b} << 16) | a; }
    // Leaves alpha out, because a transparent colour key is matched on colour alone.
    bool same_colour(const Rgba16& o) const { return r == o.r && g == o.g && b == o.b; }
};

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The 16-bit step between levels of a depth: 65535 / (2^depth - 1).
uint32_t level_step(uint8_t depth) { return 65535u / ((1u << depth) - 1u); }

// Below 8 bits the leftmost pixel sits in the highest bits. At depth 2, index 5 is in byte 1 (5 /
// 4) and is shifted down by (3 - 1) * 2 = 4 bits.
unsigned raw_sample(const uint8_t* row, size_t index, uint8_t depth) {
    if (depth == 16) return be16(row + index * 2);
    if (depth == 8) return row[index];
    const size_t per_byte = 8 / depth;
    return (row[index / per_byte] >> ((per_byte - 1 - index % per_byte) * depth)) & ((1u << depth) - 1);
}

// The value must fit the depth, as low depths do not mask it.
void put_sample(uint8_t* row, size_t index, uint8_t depth, unsigned value) {
    if (depth == 16) {
        row[index * 2] = static_cast<uint8_t>(value >> 8);
        row[index * 2 + 1] = static_cast<uint8_t>(value);
        return;
    }
    if (depth == 8) {
        row[index] = static_cast<uint8_t>(value);
        return;
    }
    const size_t per_byte = 8 / depth;
    const unsigned shift = static_cast<unsigned>((per_byte - 1 - index % per_byte) * depth);
    // Only sets bits, so the row must be zeroed beforehand and each sample written once.
    row[index / per_byte] = static_cast<uint8_t>(row[index / per_byte] | (value << shift));
}

// Reads every pixel as 16-bit RGBA, the way a decoder shows it.
class PixelReader {
public:
    // tRNS holds two bytes per channel at every bit depth. The keys are kept as raw levels, not
    // scaled to 16 bits, because at() compares them with raw samples.
    explicit PixelReader(const Raster& r) : r_(r) {
        const auto* t = reinterpret_cast<const uint8_t*>(r.trns.data());
        if (r.color_type == grey && r.trns.size() >= 2) grey_key_ = be16(t);
        if (r.color_type == rgb && r.trns.size() >= 6) rgb_key_ = {be16(t), be16(t + 2), be16(t + 4), 0};
    }

    // Scaling by the level step is exact at each PNG depth: at depth 4 the step is 4369, so level
    // 15 becomes 65535; at depth 8 it is 257, and at depth 16 it is 1.
    Rgba16 at(uint32_t x, uint32_t y) const {
        const uint8_t* row = r_.rows.data() + size_t{y} * r_.row_bytes();
        const uint8_t d = r_.bit_depth;
        const uint32_t step = level_step(d);
        auto scaled = [&](size_t i) { return static_cast<uint16_t>(raw_sample(row, i, d) * step); };
        const size_t c = r_.channels();
        switch (r_.color_type) {
            case grey: {
                unsigned raw = raw_sample(row, x, d);
                uint16_t v = static_cast<uint16_t>(raw * step);
                return {v, v, v, static_cast<uint16_t>(grey_key_ && *grey_key_ == raw ? 0 : 65535)};
            }
            case grey_alpha: {
                uint16_t v = scaled(x * c);
                return {v, v, v, scaled(x * c + 1)};
            }
            case rgb: {
                unsigned r = raw_sample(row, x * c, d), g = raw_sample(row, x * c + 1, d),
                         b = raw_sample(row, x * c + 2, d);
                bool keyed = rgb_key_ && rgb_key_->r == r && rgb_key_->g == g && rgb_key_->b == b;
                return {static_cast<uint16_t>(r * step), static_cast<uint16_t>(g * step),
                        static_cast<uint16_t>(b * step), static_cast<uint16_t>(keyed ? 0 : 65535)};
            }
            case indexed: {
                unsigned i = raw_sample(row, x, d);
                // An index past the palette reads as opaque black, which also keeps the lookup in
                // bounds.
                if (i >= r_.palette.size()) return {0, 0, 0, 65535};
                const auto& e = r_.palette[i];
                // tRNS may be shorter than the palette; the entries it does not reach are opaque.
                uint16_t a = i < r_.trns.size() ? static_cast<uint8_t>(r_.trns[i]) * 257 : 65535;
                return {static_cast<uint16_t>(e[0] * 257), static_cast<uint16_t>(e[1] * 257),
                        static_cast<uint16_t>(e[2] * 257), a};
            }
            default: return {scaled(x * 4), scaled(x * 4 + 1), scaled(x * 4 + 2), scaled(x * 4 + 3)};
        }
    }

private:
    // Held by reference, so the raster must outlive the reader.
    const Raster& r_;
    std::optional<unsigned> grey_key_;
    std::optional<Rgba16> rgb_key_;
};

// What study learns about the pixels. The flags start at the most favourable answer and are only
// ever withdrawn, so a picture without pixels keeps them all.
struct Facts {
    bool fits_8_bits = true;  // every 16-bit value is v * 257
    bool is_grey = true;
    bool opaque = true;
    std::optional<Rgba16> key;                       // one colour that alone is fully transparent, all else opaque
    // Doubled while a red value is no multiple of the level step: 21845 fails at depth 1 (step
    // 65535) and settles at depth 2 (step 21845). Only red is looked at, so the result means
    // something only when is_grey holds.
    uint8_t grey_depth = 1;                          // smallest depth that holds every grey level
    std::unordered_map<uint64_t, uint32_t> colours;  // up to 257 distinct colours (counts of runs)
};

// Gathers all facts in one walk over the pixels. A second walk happens only when a transparent key
// is still possible but the colour table overflowed.
Facts study(const Raster& r) {
    Facts f;
    PixelReader reader(r);
    bool key_possible = true;
    std::optional<Rgba16> transparent;
    std::vector<Rgba16> opaque_colours_seen;
    uint64_t last = 0;
    bool have_last = false;
    for (uint32_t y = 0; y < r.height; ++y) {
        for (uint32_t x = 0; x < r.width; ++x) {
            Rgba16 p = reader.at(x, y);
            // 8-bit samples widen to multiples of 257: 0xABAB is 0xAB * 257 and fits, while 0xAB00
            // is not a multiple and forces 16 bits.
            if (f.fits_8_bits && (p.r % 257 || p.g % 257 || p.b % 257 || p.a % 257)) f.fits_8_bits = false;
            if (f.is_grey && (p.r != p.g || p.g != p.b)) f.is_grey = false;
            if (p.a != 65535) f.opaque = false;
            if (key_possible) {
                if (p.a == 0) {
                    // A key can stand for one colour only, so a second fully transparent colour
                    // rules it out, as does partial alpha below.
                    if (!transparent) transparent = p;
                    else if (!transparent->same_colour(p)) key_possible = false;
                } else if (p.a != 65535) {
                    key_possible = false;
                }
            }
            while (f.grey_depth < 16 && p.r % level_step(f.grey_depth)) f.grey_depth *= 2;
            // Neighbours often share a colour: the table is asked only on a change.
            const uint64_t key = p.key();
            // have_last is needed because 0 is itself a real key, that of transparent black.
            if (!have_last || key != last) {
                // The table stops growing at 257 entries. That size means "too many for a
                // palette", and it bounds the memory used by photographs.
                if (f.colours.size() <= 256) ++f.colours[key];
                last = key;
                have_last = true;
            }
        }
    }
    if (key_possible && transparent) {
        // The key must not also be the colour of an opaque pixel.
        for (const auto& [key, count] : f.colours) {
            // The casts drop the higher channels left over by each shift.
            Rgba16 c{static_cast<uint16_t>(key >> 48), static_cast<uint16_t>(key >> 32),
                     static_cast<uint16_t>(key >> 16), static_cast<uint16_t>(key)};
            if (c.a == 65535 && c.same_colour(*transparent)) key_possible = false;
        }
        // An opaque pixel with the key's colour may have come after the table was full, so its
        // absence there proves nothing.
        if (f.colours.size() > 256) {  // colours not all known: look again
            for (uint32_t y = 0; y < r.height && key_possible; ++y)
                for (uint32_t x = 0; x < r.width && key_possible; ++x) {
                    Rgba16 p = reader.at(x, y);
                    if (p.a == 65535 && p.same_colour(*transparent)) key_possible = false;
                }
        }
        if (key_possible) f.key = transparent;
    }
    return f;
}

// Palette pictures count as colour here, which matters for profiles and background chunks.
bool grey_family(uint8_t color_type) { return color_type == grey || color_type == grey_alpha; }

// Writes every pixel of `from` in the truecolour or grey layout of `to`.
void fill_direct(const Raster& from, Raster& to, const std::optional<Rgba16>& key) {
    // The caller has already set the size, colour type and depth of `to`; this adds the rows and,
    // with a key, the tRNS data.
    PixelReader reader(from);
    const uint8_t d = to.bit_depth;
    const uint32_t step = level_step(d);
    const size_t c = to.channels();
    // The zero fill is required, since put_sample ORs low-depth samples into their bytes.
    to.rows.assign(to.row_bytes() * to.height, 0);
    for (uint32_t y = 0; y < to.height; ++y) {
        uint8_t* row = to.rows.data() + size_t{y} * to.row_bytes();
        for (uint32_t x = 0; x < to.width; ++x) {
            Rgba16 p = reader.at(x, y);
            // study grants a key only when every fully transparent pixel has this colour, so the
            // colour stored is unchanged.
            if (key && p.a == 0) p = {key->r, key->g, key->b, 0};
            switch (to.color_type) {
                // Exact because direct_form picks a depth whose step divides every value: at depth
                // 2, 43690 / 21845 gives level 2.
                case grey: put_sample(row, x, d, p.r / step); break;
                case grey_alpha:
                    put_sample(row, x * c, d, p.r / step);
                    put_sample(row, x * c + 1, d, p.a / step);
                    break;
                case rgb:
                    put_sample(row, x * c, d, p.r / step);
                    put_sample(row, x * c + 1, d, p.g / step);
                    put_sample(row, x * c + 2, d, p.b / step);
                    break;
                default:
                    put_sample(row, x * c, d, p.r / step);
                    put_sample(row, x * c + 1, d, p.g / step);
                    put_sample(row, x * c + 2, d, p.b / step);
                    put_sample(row, x * c + 3, d, p.a / step);
            }
        }
    }
    // Writes the key as tRNS, in levels of the new depth and two bytes per channel. White at depth
    // 2 is level 3, stored as bytes 0 and 3. Grey needs one such pair, RGB three.
    if (key) {
        std::string t;
        auto put = [&](uint16_t v) {
            unsigned level = v / step;
            t += static_cast<char>(level >> 8);
            t += static_cast<char>(level & 0xFF);
        };
        put(key->r);
        if (to.color_type == rgb) {
            put(key->g);
            put(key->b);
        }
        to.trns = t;
    }
}

// Picks the smallest format without a palette. Grey is preferred to colour, and a colour key to an
// alpha channel.
Raster direct_form(const Raster& from, const Facts& f) {
    Raster to;
    to.width = from.width;
    to.height = from.height;
    // An alpha channel is needed only when some pixel is not opaque and no single key can express
    // that.
    const bool alpha_channel = !f.opaque && !f.key;
    const uint8_t depth = f.fits_8_bits ? 8 : 16;
    if (f.is_grey) {
        to.color_type = alpha_channel ? grey_alpha : grey;
        // PNG allows depths below 8 for grey only without an alpha channel. When the samples need
        // 16 bits, grey_depth is 16 too, because the steps of all smaller depths are multiples of
        // 257.
        to.bit_depth = alpha_channel ? depth : std::min(depth, f.grey_depth);
    } else {
        to.color_type = alpha_channel ? rgba : rgb;
        to.bit_depth = depth;
    }
    fill_direct(from, to, alpha_channel ? std::nullopt : f.key);
    return to;
}

// Transparent entries first (so tRNS stays short), then by brightness.
std::optional<Raster> palette_form(const Raster& from, const Facts& f) {
    // PLTE and tRNS hold 8-bit values, so a 16-bit colour cannot be kept exactly. A table of 257
    // entries is also incomplete, and could not index every pixel.
    if (f.colours.size() > 256 || !f.fits_8_bits) return std::nullopt;
    std::vector<Rgba16> entries;
    entries.reserve(f.colours.size());
    for (const auto& [key, count] : f.colours)
        entries.push_back({static_cast<uint16_t>(key >> 48), static_cast<uint16_t>(key >> 32),
                           static_cast<uint16_t>(key >> 16), static_cast<uint16_t>(key)});
    // The final comparison by key makes the order total, so the palette does not depend on the
    // hash table's iteration order. The brightness sum is at most 1000 * 65535, which fits 32
    // bits.
    std::ranges::sort(entries, [](const Rgba16& a, const Rgba16& b) {
        uint32_t la = 299u * a.r + 587u * a.g + 114u * a.b, lb = 299u * b.r + 587u * b.g + 114u * b.b;
        if (a.a != b.a) return a.a < b.a;
        return la != lb ? la < lb : a.key() < b.key();
    });
    Raster to;
    to.width = from.width;
    to.height = from.height;
    to.color_type = indexed;
    const size_t n = entries.size();
    // Takes the smallest allowed depth whose index range covers the entries: 5 colours need 4
    // bits, as PNG has no 3-bit depth.
    to.bit_depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    std::unordered_map<uint64_t, uint8_t> index;
    for (size_t i = 0; i < n; ++i) {
        const Rgba16& e = entries[i];
        to.palette.push_back(
            {static_cast<uint8_t>(e.r / 257), static_cast<uint8_t>(e.g / 257), static_cast<uint8_t>(e.b / 257)});
        // At most 256 entries exist, so the index fits a byte.
        index[e.key()] = static_cast<uint8_t>(i);
        // Opaque entries sort last, so leaving them out keeps each tRNS byte at the position of
        // its palette entry.
        if (e.a != 65535) to.trns += static_cast<char>(e.a / 257);
    }
    PixelReader reader(from);
    to.rows.assign(to.row_bytes() * to.height, 0);
    for (uint32_t y = 0; y < to.height; ++y) {
        uint8_t* row = to.rows.data() + size_t{y} * to.row_bytes();
        uint64_t last = 0;
        uint8_t last_index = 0;
        bool have_last = false;
        for (uint32_t x = 0; x < to.width; ++x) {
            const uint64_t key = reader.at(x, y).key();
            if (!have_last || key != last) {
                last = key;
                // Every key is present, because study recorded all colours when there are at most
                // 256; the lookup therefore never inserts a new entry.
                last_index = index[key];
                have_last = true;
            }
            put_sample(row, x, to.bit_depth, last_index);
        }
    }
    return to;
}

// bKGD: its colour in 16-bit form, read in the input's format.
std::optional<Rgba16> background_of(const std::string& data, const Raster& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    const uint32_t step = level_step(r.bit_depth);
    if (r.color_type == indexed) {
        // No value means that the chunk has the wrong length or names a level or entry that does
        // not exist. adapt then keeps the chunk as it is.
        if (data.size() != 1 || p[0] >= r.palette.size()) return std::nullopt;
        const auto& e = r.palette[p[0]];
        return Rgba16{static_cast<uint16_t>(e[0] * 257), static_cast<uint16_t>(e[1] * 257),
                      static_cast<uint16_t>(e[2] * 257), 65535};
    }
    if (grey_family(r.color_type)) {
        if (data.size() != 2 || be16(p) > (1u << r.bit_depth) - 1) return std::nullopt;
        uint16_t v = static_cast<uint16_t>(be16(p) * step);
        return Rgba16{v, v, v, 65535};
    }
    if (data.size() != 6) return std::nullopt;
    unsigned max = (1u << r.bit_depth) - 1;
    if (be16(p) > max || be16(p + 2) > max || be16(p + 4) > max) return std::nullopt;
    return Rgba16{static_cast<uint16_t>(be16(p) * step), static_cast<uint16_t>(be16(p + 2) * step),
                  static_cast<uint16_t>(be16(p + 4) * step), 65535};
}

// The inverse of background_of for the new format. No value means that the format cannot express
// the colour exactly, which makes adapt reject the form.
std::optional<std::string> background_for(const Rgba16& c, const Raster& r) {
    const uint32_t step = level_step(r.bit_depth);
    std::string out;
    auto put = [&](uint16_t v) {
        out += static_cast<char>((v / step) >> 8);
        out += static_cast<char>((v / step) & 0xFF);
    };
    if (r.color_type == indexed) {
        if (c.r % 257 || c.g % 257 || c.b % 257) return std::nullopt;
        for (size_t i = 0; i < r.palette.size(); ++i)
            if (r.palette[i][0] * 257 == c.r && r.palette[i][1] * 257 == c.g && r.palette[i][2] * 257 == c.b)
                return std::string(1, static_cast<char>(i));
        return std::nullopt;
    }
    // The colour must fall on a level of this depth. Grey 32896 (128 * 257) leaves 2313 when
    // divided by the 4-bit step 4369, so a 4-bit form cannot carry it.
    if (c.r % step || c.g % step || c.b % step) return std::nullopt;
    if (grey_family(r.color_type)) {
        if (c.r != c.g || c.g != c.b) return std::nullopt;
        put(c.r);
        return out;
    }
    put(c.r);
    put(c.g);
    put(c.b);
    return out;
}

// sBIT: significant bits per channel, as grey/red, green, blue, alpha.
std::string significant_bits_for(const std::string& data, const Raster& from, const Raster& to) {
    // The slots are red, green, blue and alpha, whatever the input's format.
    std::array<int, 4> bits{};
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    const bool from_grey = grey_family(from.color_type);
    const size_t colour_count = from_grey ? 1 : 3;
    // A grey input has one value, which is copied to all three colour slots. A value missing from
    // the chunk counts as 8.
    for (size_t i = 0; i < 3; ++i) bits[i] = data.size() > (from_grey ? 0 : i) ? p[from_grey ? 0 : i] : 8;
    const bool from_alpha = from.color_type == grey_alpha || from.color_type == rgba;
    // An input without an alpha channel has no alpha entry, so the new depth is used.
    bits[3] = from_alpha && data.size() > colour_count ? p[colour_count] : to.bit_depth;
    // For a palette the limit is the 8 bits of its entries, not the depth of the indices.
    const int max = to.color_type == indexed ? 8 : to.bit_depth;
    // Significant bits cannot exceed the sample depth: 12 bits of a 16-bit input become 8 in an
    // 8-bit form.
    auto clamp = [&](int v) { return static_cast<char>(std::clamp(v, 1, max)); };
    std::string out;
    if (grey_family(to.color_type)) {
        // One grey value must cover all three channels, so the largest is kept: 5, 6, 5 gives 6.
        out += clamp(std::max({bits[0], bits[1], bits[2]}));
    } else {
        for (size_t i = 0; i < 3; ++i) out += clamp(bits[i]);
    }
    if (to.color_type == grey_alpha || to.color_type == rgba) out += clamp(bits[3]);
    return out;
}

// Converts one chunk list from the format of `from` to that of `to`, keeping its order. No value
// means that the whole form must be given up, not just the chunk.
std::optional<std::vector<Chunk>> adapt(const std::vector<Chunk>& chunks, const Raster& from, const Raster& to) {
    std::vector<Chunk> out;
    for (const Chunk& chunk : chunks) {
        // A histogram counts uses per palette entry in palette order, so it no longer matches once
        // the palette is rebuilt or removed.
        if (chunk.type == "hIST") return std::nullopt;
        // An ICC profile describes either grey or RGB data, and PNG requires it to match the
        // colour type.
        if (chunk.type == "iCCP" && grey_family(from.color_type) != grey_family(to.color_type)) return std::nullopt;
        if (chunk.type == "bKGD") {
            auto colour = background_of(chunk.data, from);
            if (!colour) {
                out.push_back(chunk);  // already unreadable: kept as it was
                continue;
            }
            auto data = background_for(*colour, to);
            if (!data) return std::nullopt;
            out.push_back({chunk.type, *data});
            continue;
        }
        if (chunk.type == "sBIT") {
            out.push_back({chunk.type, significant_bits_for(chunk.data, from, to)});
            continue;
        }
        out.push_back(chunk);
    }
    return out;
}

// The sizes are not compared because both reductions copy them from the input.
bool same_form(const Raster& a, const Raster& b) {
    return a.color_type == b.color_type && a.bit_depth == b.bit_depth && a.palette == b.palette && a.trns == b.trns &&
           a.rows == b.rows;
}

}  // namespace

std::vector<Form> lossless_forms(const PngFile& png) {
    std::vector<Form> forms;
    // Goes in before any test, so the result is never empty and its first form has the original
    // chunks.
    forms.push_back({png.raster, png.before_palette, png.before_data, png.after_data});
    const Facts facts = study(png.raster);
    std::vector<Raster> reduced;
    reduced.push_back(direct_form(png.raster, facts));
    if (auto palette = palette_form(png.raster, facts)) reduced.push_back(std::move(*palette));
    for (Raster& r : reduced) {
        // A reduction that reproduces the input would only add a duplicate.
        if (same_form(r, png.raster)) continue;
        auto before_palette = adapt(png.before_palette, png.raster, r);
        auto before_data = adapt(png.before_data, png.raster, r);
        auto after_data = adapt(png.after_data, png.raster, r);
        if (!before_palette || !before_data || !after_data) continue;
        // r may be moved from, as it is not read again; the input raster needed by the next round
        // is a separate object.
        forms.push_back({std::move(r), std::move(*before_palette), std::move(*before_data), std::move(*after_data)});
    }
    return forms;
}

}  // namespace thelib::image::png
