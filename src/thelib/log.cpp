/*
 * Keeps the one sink, level filter and verbosity ceiling that the whole process logs through. A
 * log statement asks enabled first, which rejects records above the ceiling without a lock and
 * then looks up the target's own level under a shared lock. A record that passes goes to write,
 * which copies the sink pointer under the lock and calls the sink after releasing it. A slow sink
 * therefore does not hold up install or uninstall, and cannot be destroyed in the middle of a
 * call.
 */
#include "thelib/log.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace thelib::log {
namespace {

struct Filter {
    Level fallback = Level::info;
    std::vector<std::pair<std::string, Level>> by_target;  // longest prefix wins

    Level level_for(std::string_view target) const {
        Level best = fallback;
        size_t best_len = 0;
        for (const auto& [prefix, level] : by_target) {
            // A prefix matches whole "::" parts: "a::b" covers "a::b" and "a::b::c" but not
            // "a::bc". With >=, the later of two equal entries wins.
            if (target.starts_with(prefix) && prefix.size() >= best_len &&
                (target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::"))) {
                best = level;
                best_len = prefix.size();
            }
        }
        return best;
    }
    // Must cover the fallback and every entry: a lower ceiling would make enabled drop records
    // that some target lets through.
    Level max_level() const {
        Level most = fallback;
        for (const auto& entry : by_target) most = std::max(most, entry.second);
        return most;
    }
};

std::optional<Level> parse_level(std::string_view text) {
    static constexpr std::pair<std::string_view, Level> kNames[] = {
        {"error", Level::error}, {"warn", Level::warn},   {"info", Level::info},
        {"debug", Level::debug}, {"trace", Level::trace},
    };
    for (const auto& [name, level] : kNames) {
        // Setting bit 0x20 turns ASCII capitals into small letters, so "WARN" matches "warn".
        if (text.size() == name.size() &&
            std::equal(text.begin(), text.end(), name.begin(),
                       [](char a, char b) { return (a | 0x20) == b; }))
            return level;
    }
    return std::nullopt;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "info, net=debug" gives the fallback info and one entry for "net". Empty items are skipped, but
// one unknown level or a second default discards the whole specification, entries already read
// included.
Filter parse_spec(std::string_view spec) {
    Filter filter;
    bool default_seen = false;
    while (!spec.empty()) {
        size_t comma = spec.find(',');
        std::string_view item = trim(spec.substr(0, comma));
        spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
        if (item.empty()) continue;
        size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            auto level = parse_level(item);
            if (!level || default_seen) return Filter{};
            filter.fallback = *level;
            default_seen = true;
            continue;
        }
        auto level = parse_level(trim(item.substr(eq + 1)));
        if (!level) return Filter{};
        filter.by_target.emplace_back(std::string(trim(item.substr(0, eq))), *level);
    }
    return filter;
}

std::shared_mutex g_mutex;
std::shared_ptr<Sink> g_sink;
Filter g_filter;
// Fast path for statements far below the most verbose level in force.
std::atomic<int> g_max_level{0};

}  // namespace

const char* level_name(Level level) {
    switch (level) {
        case Level::error: return "ERROR";
        case Level::warn: return "WARN";
        case Level::info: return "INFO";
        case Level::debug: return "DEBUG";
        case Level::trace: return "TRACE";
    }
    return "TRACE";
}

bool enabled(Level level, std::string_view target) {
    if (static_cast<int>(level) > g_max_level.load(std::memory_order_relaxed)) return false;
    std::shared_lock lock(g_mutex);
    return g_sink && level <= g_filter.level_for(target);
}

void write(Level level, std::string_view target, std::string message) {
    std::shared_ptr<Sink> sink;
    {
        std::shared_lock lock(g_mutex);
        sink = g_sink;
    }
    // Called without the lock, so several threads may be inside the sink at once and it has to do
    // its own locking.
    if (sink) sink->write(Record{level, target, message});
}

void flush() {
    std::shared_ptr<Sink> sink;
    {
        std::shared_lock lock(g_mutex);
        sink = g_sink;
    }
    if (sink) sink->flush();
}

void install(std::shared_ptr<Sink> sink, std::string_view level_spec) {
    std::unique_lock lock(g_mutex);
    g_sink = std::move(sink);
    g_filter = parse_spec(level_spec);
    g_max_level = static_cast<int>(g_filter.max_level());
}

void uninstall() {
    std::unique_lock lock(g_mutex);
    g_sink.reset();
    // Zero lies below Level::error (1), so enabled refuses each level at its first comparison.
    g_max_level = 0;
}

}  // namespace thelib::log
