#include "thelib/file_count.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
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

using FolderId = std::pair<dev_t, ino_t>;

struct Folder {
    std::string path;
    FolderId id;
    std::vector<Pending> pending;
    size_t next = 0;
};

// Opens and lists a folder unless `is_open` finds it among the folders being
// walked (a link back to one of them would repeat the walk forever). Files are counted at
// once, looked up relative to the open folder, which spares the kernel the
// full path; sub-folders and failed lookups are kept for the walk.
template <class IsOpen>
Result<bool> read_folder(Folder& folder, const IsOpen& is_open, CountStats& stats) {
    int fd = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return system_error(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        return system_error(error);
    }
    folder.id = {st.st_dev, st.st_ino};
    if (is_open(folder.id)) {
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
Status walk_folder_in_order(const std::string& root, CountStats& stats) {
    std::vector<Folder> stack;
    std::set<FolderId> open_folders;
    auto enter = [&](std::string path) -> Status {
        Folder folder{std::move(path), {}, {}, 0};
        auto is_open = [&](const FolderId& id) { return open_folders.contains(id); };
        bool entered = TRY(read_folder(folder, is_open, stats));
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

// The chain of folders from the walk's root down to one folder.
struct Ancestor {
    FolderId id;
    std::shared_ptr<const Ancestor> parent;
};

// Several threads list folders side by side: on a warm cache the walk is
// bound by system calls, which run in parallel. Sums do not depend on order.
// A failure stops the threads; the caller then repeats the walk in order to
// report the same failure an ordered walk meets first.
class ParallelWalk {
public:
    explicit ParallelWalk(unsigned threads) : threads_(threads) {}

    bool run(const std::string& root, CountStats& stats) {
        queue_.push_back({root, nullptr});
        std::vector<CountStats> partial(threads_);
        std::vector<std::thread> workers;
        for (unsigned i = 1; i < threads_; ++i) workers.emplace_back([this, &partial, i] { work(partial[i]); });
        work(partial[0]);
        for (auto& worker : workers) worker.join();
        if (failed_) return false;
        for (const auto& part : partial) stats.add(part);
        return true;
    }

private:
    struct Task {
        std::string path;
        std::shared_ptr<const Ancestor> parent;
    };

    void work(CountStats& stats) {
        while (true) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return failed_ || !queue_.empty() || busy_ == 0; });
                if (failed_ || queue_.empty()) return;
                task = std::move(queue_.back());
                queue_.pop_back();
                ++busy_;
            }
            std::vector<Task> children;
            bool ok = visit(task, stats, children);
            {
                std::lock_guard lock(mutex_);
                --busy_;
                if (!ok) failed_ = true;
                for (auto& child : children) queue_.push_back(std::move(child));
            }
            ready_.notify_all();
        }
    }

    static bool visit(const Task& task, CountStats& stats, std::vector<Task>& children) {
        Folder folder{task.path, {}, {}, 0};
        auto is_open = [&](const FolderId& id) {
            for (const Ancestor* a = task.parent.get(); a; a = a->parent.get())
                if (a->id == id) return true;
            return false;
        };
        auto entered = read_folder(folder, is_open, stats);
        if (!entered) return false;
        if (!*entered) return true;
        auto self = std::make_shared<const Ancestor>(Ancestor{folder.id, task.parent});
        for (const Pending& item : folder.pending) {
            if (item.error != 0) return false;
            children.push_back({file_path::join_path(folder.path, item.name), self});
        }
        return true;
    }

    unsigned threads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Task> queue_;
    unsigned busy_ = 0;
    bool failed_ = false;
};

Status walk_folder(const std::string& root, CountStats& stats) {
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    CountStats counted;
    if (threads > 1 && ParallelWalk(threads).run(root, counted)) {
        stats.add(counted);
        return {};
    }
    return walk_folder_in_order(root, stats);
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
