#include "platform/folder_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
namespace {

using FolderId = std::pair<dev_t, ino_t>;

// One listed entry, looked up while its folder was open.
struct Found {
    std::string name;
    FileKind kind = FileKind::other;
    bool is_link = false;
    uint64_t size = 0;
    FolderId id{};
    int error = 0;  // the lookup's errno
};

struct Listing {
    std::vector<Found> entries;
    int read_error = 0;  // the listing broke off with this errno
};

FileKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::file;
    if (S_ISDIR(mode)) return FileKind::folder;
    if (S_ISLNK(mode)) return FileKind::link;
    return FileKind::other;
}

FileKind kind_of_type(unsigned char type) {
    if (type == DT_REG) return FileKind::file;
    if (type == DT_DIR) return FileKind::folder;
    if (type == DT_LNK) return FileKind::link;
    return FileKind::other;
}

std::string join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

Error system_error(int code) { return Error{std::strerror(code)}; }

// Looks an entry up as far as the walk needs: the listing's type is enough
// unless the entry is a link to follow, a file whose size is wanted or a folder
// that may be walked into (its (device, inode) is needed).
void look_up(int folder_fd, unsigned char type, const WalkOptions& options, bool may_enter, Found& found) {
    struct stat st{};
    bool looked_up = false;
    if (type == DT_UNKNOWN) {
        if (::fstatat(folder_fd, found.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            found.error = errno;
            return;
        }
        looked_up = true;
        type = IFTODT(st.st_mode);
    }
    found.is_link = type == DT_LNK;
    if (found.is_link && options.links != Links::own) {
        if (::fstatat(folder_fd, found.name.c_str(), &st, 0) != 0) {
            found.error = errno;
            return;
        }
    } else if (!looked_up) {
        const FileKind own = kind_of_type(type);
        const bool needed = (own == FileKind::file && options.file_sizes) || (own == FileKind::folder && may_enter);
        if (!needed) {
            found.kind = own;
            return;
        }
        if (::fstatat(folder_fd, found.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            found.error = errno;
            return;
        }
    }
    found.kind = kind_of_mode(st.st_mode);
    found.id = {st.st_dev, st.st_ino};
    if (found.kind == FileKind::file && options.file_sizes) found.size = static_cast<uint64_t>(st.st_size);
}

// Opens and lists one folder; its entries are looked up relative to the open
// folder, which spares the kernel the full paths. Below the given path a folder
// is opened without following a link unless links are followed, so a link put
// in its place after the lookup does not lead the walk elsewhere.
Result<Listing> list_folder(const std::string& path, bool is_given, const WalkOptions& options, bool may_enter) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!is_given && options.links != Links::follow) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return std::unexpected(system_error(errno));
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(system_error(error));
    }
    Listing listing;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            listing.read_error = errno;
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (options.keep_name && !options.keep_name(name)) continue;
        Found found;
        found.name = name;
        look_up(fd, entry->d_type, options, may_enter, found);
        listing.entries.push_back(std::move(found));
    }
    ::closedir(dir);
    return listing;
}

bool walks_into(const WalkOptions& options, FileKind kind, bool is_link, unsigned depth) {
    return kind == FileKind::folder && depth < options.max_depth && (options.links == Links::follow || !is_link);
}

// True when the walk goes on past the failure.
bool let_go(const WalkOptions& options, const WalkError& failure) {
    return options.on_error && options.on_error(failure) == WalkNext::go_on;
}

// The given path, looked up with links followed.
struct Given {
    WalkEntry entry;
    FolderId id;
};

Result<std::optional<Given>> look_up_given(const std::string& path, const WalkOptions& options) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        WalkError failure{WalkFailure::lookup, path, system_error(errno)};
        if (let_go(options, failure)) return std::nullopt;
        return std::unexpected(std::move(failure.error));
    }
    WalkEntry entry{path, "", kind_of_mode(st.st_mode)};
    if (entry.kind == FileKind::file && options.file_sizes) entry.size = static_cast<uint64_t>(st.st_size);
    return Given{entry, {st.st_dev, st.st_ino}};
}

// Depth first in listing order, one folder at a time.
class InOrderWalk {
public:
    InOrderWalk(const WalkOptions& options, std::set<FolderId>& visited, const WalkVisitor& visit)
        : options_(options), visited_(visited), visit_(visit) {}

    Status run(const std::string& path) {
        auto given = TRY(look_up_given(path, options_));
        if (!given) return {};
        const bool into = walks_into(options_, given->entry.kind, false, 0);
        if (into && !admit(given->id)) return {};
        if (visit_(given->entry) == WalkNext::stop) return {};
        if (into) TRY_STATUS(enter(path, given->id, 0));
        while (!stack_.empty()) {
            if (stopped_) return {};
            TRY_STATUS(step());
        }
        return {};
    }

private:
    struct Frame {
        std::string path;
        FolderId id;
        unsigned depth;
        Listing listing;
        size_t next = 0;
    };

    // Marks a folder as walked into; false when it must not be, again or now.
    bool admit(const FolderId& id) {
        if (options_.revisits == Revisits::never) return visited_.insert(id).second;
        return !open_.contains(id);
    }

    Status enter(const std::string& path, const FolderId& id, unsigned depth) {
        auto listing = list_folder(path, depth == 0, options_, depth + 1 < options_.max_depth);
        if (!listing) {
            WalkError failure{WalkFailure::open, path, std::move(listing.error())};
            if (let_go(options_, failure)) return {};
            return std::unexpected(std::move(failure.error));
        }
        if (options_.revisits == Revisits::outside_itself) open_.insert(id);
        stack_.push_back(Frame{path, id, depth, std::move(*listing)});
        return {};
    }

    // Leaves the folder on top, reporting a listing that broke off.
    Status leave() {
        Frame done = std::move(stack_.back());
        stack_.pop_back();
        if (options_.revisits == Revisits::outside_itself) open_.erase(done.id);
        if (done.listing.read_error == 0) return {};
        WalkError failure{WalkFailure::read, done.path, system_error(done.listing.read_error)};
        if (let_go(options_, failure)) return {};
        return std::unexpected(std::move(failure.error));
    }

    // Visits the next entry of the folder on top.
    Status step() {
        Frame& top = stack_.back();
        if (top.next == top.listing.entries.size()) return leave();
        const Found& found = top.listing.entries[top.next++];
        const std::string path = join(top.path, found.name);
        const unsigned depth = top.depth + 1;
        if (found.error != 0) {
            WalkError failure{WalkFailure::lookup, path, system_error(found.error)};
            if (let_go(options_, failure)) return {};
            return std::unexpected(std::move(failure.error));
        }
        const bool into = walks_into(options_, found.kind, found.is_link, depth);
        if (into && !admit(found.id)) return {};
        const FolderId id = found.id;
        if (visit_(WalkEntry{path, found.name, found.kind, found.is_link, found.size, depth}) == WalkNext::stop) {
            stopped_ = true;
            return {};
        }
        if (into) return enter(path, id, depth);  // `top` and `found` are not used past here
        return {};
    }

    const WalkOptions& options_;
    std::set<FolderId>& visited_;
    const WalkVisitor& visit_;
    std::set<FolderId> open_;  // folders being walked (Revisits::outside_itself)
    std::vector<Frame> stack_;
    bool stopped_ = false;
};

// Several threads list folders side by side: on a warm cache a walk is bound by
// system calls, which run in parallel.
class ParallelWalk {
public:
    ParallelWalk(const WalkOptions& options, std::set<FolderId>& visited, const WalkVisitor& visit)
        : options_(options), visited_(visited), visit_(visit) {}

    Status run(const std::string& path) {
        auto given = TRY(look_up_given(path, options_));
        if (!given) return {};
        const bool into = walks_into(options_, given->entry.kind, false, 0);
        if (into && !admit(given->id, nullptr)) return {};
        if (visit_(given->entry) == WalkNext::stop || !into) return {};
        queue_.push_back(Task{path, 0, std::make_shared<const Chain>(Chain{given->id, nullptr})});
        std::vector<std::thread> workers;
        for (unsigned i = 1; i < options_.threads; ++i) workers.emplace_back([this, i] { work(i); });
        work(0);
        for (auto& worker : workers) worker.join();
        if (failure_) return std::unexpected(std::move(*failure_));
        return {};
    }

private:
    // The folders from the given path down to one folder.
    struct Chain {
        FolderId id;
        std::shared_ptr<const Chain> parent;
    };
    struct Task {
        std::string path;
        unsigned depth;
        std::shared_ptr<const Chain> chain;  // ends with this folder
    };

    bool admit(const FolderId& id, const Chain* chain) {
        if (options_.revisits == Revisits::never) {
            std::lock_guard lock(mutex_);
            return visited_.insert(id).second;
        }
        for (; chain; chain = chain->parent.get())
            if (chain->id == id) return false;
        return true;
    }

    void work(unsigned worker) {
        while (true) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return ended_ || !queue_.empty() || busy_ == 0; });
                if (ended_ || queue_.empty()) return;
                task = std::move(queue_.back());
                queue_.pop_back();
                ++busy_;
            }
            std::vector<Task> found;
            std::optional<Error> failure;
            const bool go_on = visit_folder(task, worker, found, failure);
            {
                std::lock_guard lock(mutex_);
                --busy_;
                if (!go_on) ended_ = true;
                if (failure && !failure_) failure_ = std::move(failure);
                for (auto& child : found) queue_.push_back(std::move(child));
            }
            ready_.notify_all();
        }
    }

    // False when the walk ends here (a failure not let go, or the visitor's stop).
    bool handled(WalkFailure what, const std::string& path, int code, std::optional<Error>& failure) {
        WalkError error{what, path, system_error(code)};
        if (let_go(options_, error)) return true;
        failure = std::move(error.error);
        return false;
    }

    bool visit_folder(const Task& task, unsigned worker, std::vector<Task>& found, std::optional<Error>& failure) {
        const unsigned depth = task.depth + 1;
        auto listing = list_folder(task.path, task.depth == 0, options_, depth < options_.max_depth);
        if (!listing) {
            WalkError error{WalkFailure::open, task.path, std::move(listing.error())};
            if (let_go(options_, error)) return true;
            failure = std::move(error.error);
            return false;
        }
        for (const Found& entry : listing->entries) {
            if (ended_) return false;
            const std::string path = join(task.path, entry.name);
            if (entry.error != 0) {
                if (!handled(WalkFailure::lookup, path, entry.error, failure)) return false;
                continue;
            }
            const bool into = walks_into(options_, entry.kind, entry.is_link, depth);
            if (into && !admit(entry.id, task.chain.get())) continue;
            WalkEntry seen{path, entry.name, entry.kind, entry.is_link, entry.size, depth, worker};
            if (visit_(seen) == WalkNext::stop) return false;
            if (into) found.push_back(Task{path, depth, std::make_shared<const Chain>(Chain{entry.id, task.chain})});
        }
        if (listing->read_error != 0) return handled(WalkFailure::read, task.path, listing->read_error, failure);
        return true;
    }

    const WalkOptions& options_;
    std::set<FolderId>& visited_;
    const WalkVisitor& visit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Task> queue_;
    unsigned busy_ = 0;
    std::atomic<bool> ended_ = false;
    std::optional<Error> failure_;
};

}  // namespace

Status FolderWalker::walk(const std::string& path, const WalkVisitor& visit) {
    if (options_.threads > 1) return ParallelWalk(options_, visited_, visit).run(path);
    return InOrderWalk(options_, visited_, visit).run(path);
}

}  // namespace platform
