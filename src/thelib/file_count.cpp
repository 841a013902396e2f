#include "thelib/file_count.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "thelib/file_path.hpp"
#include "thelib/unicode_text.hpp"

namespace thelib {
namespace {

std::unexpected<Error> system_error(int error) { return fail(std::strerror(error)); }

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

// A sub-folder still to walk, or an entry whose lookup failed; kept in listing
// order so the walk meets failures in the same order as a depth-first walk.
struct Pending {
    std::string name;
    int error = 0;
};

struct Folder {
    std::string path;
    std::pair<dev_t, ino_t> id;
    std::vector<Pending> pending;
    size_t next = 0;
};

using FolderId = std::pair<dev_t, ino_t>;

// Opens and lists a folder unless it is one of `open_folders` (a link back to
// a folder being walked would repeat the walk forever). Files are counted at
// once, looked up relative to the open folder, which spares the kernel the
// full path; sub-folders and failed lookups are kept for the walk.
Result<bool> read_folder(Folder& folder, const std::set<FolderId>& open_folders, CountStats& stats) {
    int fd = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return system_error(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        return system_error(error);
    }
    folder.id = {st.st_dev, st.st_ino};
    if (open_folders.contains(folder.id)) {
        close(fd);
        return false;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int error = errno;
        close(fd);
        return system_error(error);
    }
    stats.dir_quantity += 1;
    while (true) {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (!entry) {
            int error = errno;
            closedir(dir);
            if (error != 0) return system_error(error);
            return true;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // A name that is not valid text stands for the empty path, whose lookup fails.
        if (!is_valid_utf8(name)) {
            folder.pending.push_back({std::string(name), ENOENT});
            continue;
        }
        if (entry->d_type == DT_DIR) {
            folder.pending.push_back({std::string(name), 0});
            continue;
        }
        if (fstatat(fd, entry->d_name, &st, 0) != 0) {
            folder.pending.push_back({std::string(name), errno});
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            folder.pending.push_back({std::string(name), 0});
        } else if (S_ISREG(st.st_mode)) {
            count_file(name, static_cast<uint64_t>(st.st_size), stats);
        }
    }
}

// Depth first without recursion, so deep trees cannot exhaust the stack.
Status walk_folder(const std::string& root, CountStats& stats) {
    std::vector<Folder> stack;
    std::set<FolderId> open_folders;
    auto enter = [&](std::string path) -> Status {
        Folder folder{std::move(path), {}, {}, 0};
        bool entered = TRY(read_folder(folder, open_folders, stats));
        if (!entered) return {};
        open_folders.insert(folder.id);
        stack.push_back(std::move(folder));
        return {};
    };

    TRY_STATUS(enter(root));
    while (!stack.empty()) {
        Folder& top = stack.back();
        if (top.next == top.pending.size()) {
            open_folders.erase(top.id);
            stack.pop_back();
            continue;
        }
        const Pending& item = top.pending[top.next++];
        if (item.error != 0) return system_error(item.error);
        TRY_STATUS(enter(file_path::join_path(top.path, item.name)));
    }
    return {};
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
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return system_error(errno);
    if (S_ISDIR(st.st_mode)) {
        TRY_STATUS(walk_folder(path, stats));
    } else if (S_ISREG(st.st_mode)) {
        count_file(path, static_cast<uint64_t>(st.st_size), stats);
    }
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
