#include "thelib/file_count.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/folder_walk.hpp"
#include "thelib/file_path.hpp"
#include "thelib/json.hpp"

namespace thelib {
namespace {

void add_to(CountStats::PerType& map, std::string_view key, uint64_t amount) {
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(std::string(key), 0).first;
    it->second += amount;
}

void count_file(std::string_view name_or_path, uint64_t size, CountStats& stats) {
    const std::string extension = file_path::split_path(name_or_path).extension;
    stats.file_quantity += 1;
    stats.file_size_sum += size;
    add_to(stats.file_quantity_of_types, extension, 1);
    add_to(stats.file_size_of_types, extension, size);
}

// Links are followed like folders; only a link back into a folder being walked
// is not entered, so trees without cycles count as if links were copies. Any
// failure ends the walk. Every name counts, text or not.
Status count_with(const std::string& path, unsigned threads, CountStats& stats) {
    std::vector<CountStats> partial(threads);
    platform::FolderWalker walker({
        .links = platform::Links::follow,
        .revisits = platform::Revisits::outside_itself,
        .file_sizes = true,
        .threads = threads,
    });
    TRY_STATUS(walker.walk(path, [&](const platform::WalkEntry& entry) {
        CountStats& mine = partial[entry.worker];
        if (entry.kind == platform::FileKind::folder) mine.dir_quantity += 1;
        if (entry.kind == platform::FileKind::file)
            count_file(entry.depth == 0 ? entry.path : entry.name, entry.size, mine);
        return platform::WalkNext::go_on;
    }));
    for (const auto& part : partial) stats.add(part);
    return {};
}

// Several threads first: on a warm cache the walk is bound by system calls,
// which run in parallel, and sums do not depend on order. After a failure the
// walk is repeated in order, to report the failure an ordered walk meets first.
Status walk_path(const std::string& path, CountStats& stats) {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    if (threads > 1) {
        CountStats counted;
        if (count_with(path, threads, counted)) {
            stats.add(counted);
            return {};
        }
    }
    return count_with(path, 1, stats);
}

}  // namespace

void CountStats::add(const CountStats& other) {
    dir_quantity += other.dir_quantity;
    file_quantity += other.file_quantity;
    file_size_sum += other.file_size_sum;
    for (const auto& [key, n] : other.file_quantity_of_types) add_to(file_quantity_of_types, key, n);
    for (const auto& [key, n] : other.file_size_of_types) add_to(file_size_of_types, key, n);
}

Json CountStats::to_json() const {
    Json quantities = Json::object();
    for (const auto& [key, n] : file_quantity_of_types) quantities[key] = n;
    Json sizes = Json::object();
    for (const auto& [key, n] : file_size_of_types) sizes[key] = n;
    return Json{
        {"dir_quantity", dir_quantity},
        {"file_quantity", file_quantity},
        {"file_quantity_of_types", std::move(quantities)},
        {"file_size_sum", file_size_sum},
        {"file_size_of_types", std::move(sizes)},
        {"file_type_quantity", file_type_quantity},
    };
}

Status count_path(const std::string& path, CountStats& stats) {
    TRY_STATUS(walk_path(path, stats));
    stats.file_type_quantity = stats.file_quantity_of_types.size();
    return {};
}

Result<Json> count_files(const std::vector<std::string>& paths) {
    Json answer = Json::object();
    CountStats total;
    for (const std::string& path : paths) {
        CountStats stats;
        TRY_STATUS(count_path(path, stats));
        answer[file_path::to_home_relative(path)] = stats.to_json();
        total.add(stats);
    }
    total.file_type_quantity = total.file_quantity_of_types.size();
    answer["total"] = total.to_json();
    return answer;
}

}  // namespace thelib
