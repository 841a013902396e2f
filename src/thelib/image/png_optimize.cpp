#include "thelib/image/png_optimize.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "thelib/atomic_file.hpp"
#include "thelib/image/limits.hpp"
#include "thelib/image/png_format.hpp"
#include "thelib/image/png_reduce.hpp"
#include "thelib/image/task_pool.hpp"
#include "thelib/log.hpp"
#include "thelib/regular_file.hpp"

namespace thelib::image {
namespace {

constexpr std::string_view kTarget = "project::thelib::png_optimize";
constexpr uint32_t kMaxChunkData = 0x7FFFFFFF;

enum class Strategy { none, sub, entropy, bigrams };
constexpr Strategy kStrategies[] = {Strategy::none, Strategy::sub, Strategy::entropy, Strategy::bigrams};

const char* strategy_name(Strategy s) {
    switch (s) {
        case Strategy::none: return "none";
        case Strategy::sub: return "sub";
        case Strategy::entropy: return "entropy";
        case Strategy::bigrams: return "bigrams";
    }
    return "";
}

// -sum(c * log2(c / n)) over the byte histogram: an estimate of the bits a
// row costs after entropy coding. Every row of a picture has the same n, so
// each term c * log2(c / n) is worked out once per count and picture.
class RowEntropy {
public:
    explicit RowEntropy(size_t row) : n_(static_cast<double>(row)), terms_(row + 1, NAN) {}

    double of(const uint8_t* bytes, size_t size) {
        std::array<uint64_t, 4> present{};
        for (size_t i = 0; i < size; ++i) {
            ++counts_[bytes[i]];
            present[bytes[i] >> 6] |= uint64_t{1} << (bytes[i] & 63);
        }
        // The byte values that occur, in ascending order, as a walk over all
        // would add them; their counts are cleared on the way, which for a
        // short row costs less than clearing all 256.
        double bits = 0;
        for (size_t word = 0; word < present.size(); ++word)
            for (uint64_t left = present[word]; left; left &= left - 1) {
                uint32_t& count = counts_[word * 64 + static_cast<size_t>(std::countr_zero(left))];
                bits -= term(count);
                count = 0;
            }
        return bits;
    }

private:
    double term(uint32_t c) {
        double& t = terms_[c];
        if (std::isnan(t)) t = c * std::log2(c / n_);
        return t;
    }

    double n_;
    std::vector<double> terms_;
    std::array<uint32_t, 256> counts_{};
};

// The number of distinct byte pairs: rows with fewer repeat better.
class BigramCounter {
public:
    size_t count(const uint8_t* bytes, size_t size) {
        if (++generation_ == 0) {
            seen_.fill(0);
            generation_ = 1;
        }
        size_t distinct = 0;
        for (size_t i = 1; i < size; ++i) {
            uint16_t pair = static_cast<uint16_t>((bytes[i - 1] << 8) | bytes[i]);
            if (seen_[pair] != generation_) {
                seen_[pair] = generation_;
                ++distinct;
            }
        }
        return distinct;
    }

private:
    std::array<uint32_t, 65536> seen_{};
    uint32_t generation_ = 0;
};

// One counter per thread, kept: clearing its table costs more than counting
// the pairs of a small picture.
BigramCounter& bigram_counter() {
    thread_local auto counter = std::make_unique<BigramCounter>();
    return *counter;
}

// The row, filtered each of the five ways, and the one a heuristic strategy
// picks: the first of those with the lowest score.
template <class Score>
png::Filter pick_filter(const uint8_t* filtered, size_t row, Score score) {
    png::Filter chosen = png::none;
    double best = INFINITY;
    for (png::Filter f : {png::none, png::sub, png::up, png::average, png::paeth}) {
        double s = score(filtered + size_t{f} * row);
        if (s < best) {
            best = s;
            chosen = f;
        }
    }
    return chosen;
}

// Filter bytes and filtered rows for each of the strategies, ready for
// compression. One pass: each row is filtered each way once, and every
// strategy takes its rows from those.
std::vector<std::vector<uint8_t>> filter_rows(const png::Raster& r, std::span<const Strategy> strategies) {
    const size_t row = r.row_bytes();
    const size_t bpp = r.filter_bpp();
    auto asks = [&](Strategy s) { return std::ranges::find(strategies, s) != strategies.end(); };
    const bool heuristic = asks(Strategy::entropy) || asks(Strategy::bigrams);
    std::vector<std::vector<uint8_t>> out(strategies.size(), std::vector<uint8_t>((row + 1) * r.height));
    std::vector<uint8_t> five(5 * row);
    std::optional<RowEntropy> entropy;
    if (asks(Strategy::entropy)) entropy.emplace(row);
    for (uint32_t y = 0; y < r.height; ++y) {
        std::span<const uint8_t> current(r.rows.data() + size_t{y} * row, row);
        std::span<const uint8_t> previous;
        if (y > 0) previous = {r.rows.data() + size_t{y - 1} * row, row};
        for (png::Filter f : {png::none, png::sub, png::up, png::average, png::paeth})
            if (heuristic || (f == png::none && asks(Strategy::none)) || (f == png::sub && asks(Strategy::sub)))
                png::filter_row(f, current, previous, bpp, five.data() + size_t{f} * row);
        for (size_t i = 0; i < strategies.size(); ++i) {
            png::Filter f = png::none;
            switch (strategies[i]) {
                case Strategy::none: f = png::none; break;
                case Strategy::sub: f = png::sub; break;
                case Strategy::entropy:
                    f = pick_filter(five.data(), row, [&](const uint8_t* b) { return entropy->of(b, row); });
                    break;
                case Strategy::bigrams:
                    f = pick_filter(five.data(), row, [&](const uint8_t* b) {
                        return static_cast<double>(bigram_counter().count(b, row));
                    });
                    break;
            }
            uint8_t* dest = out[i].data() + size_t{y} * (row + 1);
            dest[0] = f;
            std::memcpy(dest + 1, five.data() + size_t{f} * row, row);
        }
    }
    return out;
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per level and thread, kept: making one costs more than
// compressing a small picture with it.
libdeflate_compressor* compressor_for(int level) {
    thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorFree>, 13> compressors;
    auto& slot = compressors[static_cast<size_t>(level)];
    if (!slot) slot.reset(libdeflate_alloc_compressor(level));
    return slot.get();
}

// The zlib stream of the data, or an empty text when memory ran out.
std::string compress(const std::vector<uint8_t>& data, int level) {
    libdeflate_compressor* compressor = compressor_for(level);
    if (!compressor) return {};
    std::string out(libdeflate_zlib_compress_bound(compressor, data.size()), '\0');
    size_t size = libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size());
    out.resize(size);
    return out;
}

struct Trial {
    size_t form = 0;
    Strategy strategy = Strategy::none;
    size_t bytes = 0;  // file bytes the candidate costs; 0 when the trial failed
};

// Trials at once: each holds its filtered rows and their compressed form,
// and together they stay within about this much memory.
constexpr size_t kTrialMemory = size_t{1} << 30;

// Below this many filtered bytes in all, the trials run one after another on
// the calling thread: handing a small picture's trials to other threads
// costs more than it saves.
constexpr size_t kSerialTrialBytes = size_t{256} << 10;

// The bytes a form adds besides its image data: its palette and tRNS chunks.
size_t form_overhead(const png::Raster& r) {
    size_t bytes = r.trns.empty() ? 0 : 12 + r.trns.size();
    if (r.color_type == png::indexed) bytes += 12 + r.palette.size() * 3;
    return bytes;
}

bool must_follow_palette(const std::string& type) { return type == "bKGD" || type == "hIST"; }

std::string assemble(const png::Form& form, const std::string& suggested_palette, const std::string& zlib) {
    const png::Raster& r = form.raster;
    std::string file(png::kSignature);
    png::append_chunk(file, "IHDR", png::ihdr_data(r.width, r.height, r.bit_depth, r.color_type, 0));
    std::vector<const png::Chunk*> after_palette;
    for (const png::Chunk& c : form.before_palette) {
        if (must_follow_palette(c.type)) after_palette.push_back(&c);
        else png::append_chunk(file, c.type, c.data);
    }
    if (r.color_type == png::indexed) {
        std::string plte;
        for (const auto& e : r.palette) plte.append(e.begin(), e.end());
        png::append_chunk(file, "PLTE", plte);
    } else if ((r.color_type == png::rgb || r.color_type == png::rgba) && !suggested_palette.empty()) {
        png::append_chunk(file, "PLTE", suggested_palette);
    }
    if (!r.trns.empty()) png::append_chunk(file, "tRNS", r.trns);
    for (const png::Chunk* c : after_palette) png::append_chunk(file, c->type, c->data);
    for (const png::Chunk& c : form.before_data) png::append_chunk(file, c.type, c.data);
    for (size_t at = 0; at < zlib.size(); at += kMaxChunkData)
        png::append_chunk(file, "IDAT", std::string_view(zlib).substr(at, kMaxChunkData));
    for (const png::Chunk& c : form.after_data) png::append_chunk(file, c.type, c.data);
    png::append_chunk(file, "IEND", "");
    return file;
}

// The file bytes a candidate costs, or 0 when memory ran out.
size_t trial_bytes(const std::vector<uint8_t>& filtered, const png::Raster& r) {
    std::string zlib = compress(filtered, PngOptimizeOptions::trial_level);
    return zlib.empty() ? 0 : zlib.size() + form_overhead(r);
}

// Every candidate judged one after another on the calling thread; answers
// each form's filtered data for each strategy, in the order of `trials`.
std::vector<std::vector<uint8_t>> run_trials_here(const std::vector<png::Form>& forms, std::vector<Trial>& trials) {
    std::vector<std::vector<uint8_t>> data;
    for (size_t form = 0; form < forms.size(); ++form) {
        const size_t first = data.size();
        for (auto& filtered : filter_rows(forms[form].raster, kStrategies)) data.push_back(std::move(filtered));
        for (size_t i = first; i < data.size(); ++i) {
            // Strategies that picked the same filters for every row cost the same.
            auto same = std::find(data.begin() + static_cast<ptrdiff_t>(first), data.begin() + static_cast<ptrdiff_t>(i),
                                  data[i]);
            trials[i].bytes = same != data.begin() + static_cast<ptrdiff_t>(i)
                                  ? trials[static_cast<size_t>(same - data.begin())].bytes
                                  : trial_bytes(data[i], forms[form].raster);
        }
    }
    return data;
}

Result<std::string> optimize(std::string_view input) {
    png::PngFile png = TRY(png::read_png(input));
    std::vector<png::Form> forms = png::lossless_forms(png);
    std::vector<Trial> trials;
    for (size_t i = 0; i < forms.size(); ++i)
        for (Strategy s : kStrategies) trials.push_back({i, s, 0});
    // Every candidate is judged by a quick compression, as many at once as
    // the memory budget allows; the best is then compressed at the final level.
    const size_t filtered = (png.raster.row_bytes() + 1) * png.raster.height;
    std::vector<std::vector<uint8_t>> kept;  // each trial's filtered data, when small enough to keep
    if (filtered * trials.size() <= kSerialTrialBytes) {
        kept = run_trials_here(forms, trials);
    } else {
        auto run_trial = [&](Trial& trial) {
            try {
                const png::Raster& r = forms[trial.form].raster;
                trial.bytes = trial_bytes(filter_rows(r, {&trial.strategy, 1}).front(), r);
            } catch (const std::bad_alloc&) {
                trial.bytes = 0;
            }
        };
        const size_t at_once = std::clamp<size_t>(kTrialMemory / (2 * filtered + 1), 1, trials.size());
        for (size_t first = 0; first < trials.size(); first += at_once)
            run_parallel(std::min(at_once, trials.size() - first), [&](size_t i) { run_trial(trials[first + i]); });
    }
    const Trial* best = nullptr;
    for (const Trial& t : trials)
        if (t.bytes && (!best || t.bytes < best->bytes)) best = &t;
    if (!best) return fail("Not enough memory to optimise the PNG file");
    const png::Form& form = forms[best->form];
    LOG_INFO(kTarget, "Chosen: colour type {}, bit depth {}, filter strategy {}", form.raster.color_type,
             form.raster.bit_depth, strategy_name(best->strategy));
    const size_t chosen = static_cast<size_t>(best - trials.data());
    std::string zlib = compress(kept.empty() ? filter_rows(form.raster, {&best->strategy, 1}).front() : kept[chosen],
                                PngOptimizeOptions::final_level);
    if (zlib.empty()) return fail("Not enough memory to optimise the PNG file");
    return assemble(form, png.suggested_palette, zlib);
}

// The most an optimisation holds for a picture of width x height pixels of
// bytes_per_pixel bytes as stored (R bytes in all): the stored rows, the
// reduced forms and the final compression (7 R), and the trials' filtered
// rows and compressions, two buffers of R each for at most 16 at once, within
// the trials' own limit.
uint64_t optimizing_memory(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
    const uint64_t raw = width * height * bytes_per_pixel;
    return 7 * raw + std::min<uint64_t>(kTrialMemory + 2 * raw, 32 * raw);
}

std::string system_reason(int error) { return std::strerror(error); }

Result<std::string> read_input(const std::string& path, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return fail(fmt::format("Unable to read {}: {}", path, system_reason(EISDIR)));
    auto bytes = thelib::read_regular_file(path, max_decoded_bytes(), "the file is too large");
    if (!bytes) return fail(fmt::format("Unable to read {}: {}", path, bytes.error().message));
    return bytes;
}

}  // namespace

Result<std::string> optimize_png(std::string_view png) {
    try {
        return optimize(png);
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory to optimise the PNG file");
    }
}

Status optimize_png_file(const std::string& input, const std::string& output) {
    struct stat info{};
    if (::stat(input.c_str(), &info) != 0)
        return fail(fmt::format("Unable to read the metadata of {}: {}", input, system_reason(errno)));
    LOG_INFO(kTarget, "Processing: {}", input);
    auto started = std::chrono::steady_clock::now();
    std::string bytes = TRY(read_input(input, info));
    CallMemory memory(optimizing_memory, bytes.size());
    std::string optimized = TRY(optimize_png(bytes));
    // The input's permissions and times are given to the new file before it
    // takes the output's name. The content is flushed before it replaces a
    // file; the folder is not: a lost rename leaves the old file, and the
    // input stays to run again.
    auto written = write_file_atomically(output, optimized,
                                         {.mode = info.st_mode & 07777,
                                          .times = std::array<timespec, 2>{info.st_atim, info.st_mtim},
                                          .flush_folder = false});
    if (!written) return fail(fmt::format("Unable to write to {}: {}", output, written.error().message));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    LOG_INFO(kTarget, "{} bytes -> {} bytes ({:+.2f}%) in {} ms: {}", bytes.size(), optimized.size(),
             bytes.empty() ? 0.0 : (static_cast<double>(optimized.size()) / bytes.size() - 1.0) * 100.0, ms.count(),
             output);
    return {};
}

}  // namespace thelib::image
