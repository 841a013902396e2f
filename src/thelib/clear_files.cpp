#include "thelib/clear_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "thelib/file_path.hpp"

namespace thelib {
namespace {

using FolderId = std::pair<dev_t, ino_t>;

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Listed {
    std::string name;
    unsigned char type;
};

// One open folder of the walk; its entries are listed before any is handled.
struct Level {
    std::unique_ptr<DIR, CloseDir> dir;
    std::string path;
    std::vector<Listed> entries;
    size_t next = 0;
    int read_error = 0;
};

std::string join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

enum class Kind { file, folder, skipped };

// What the entry `name` of the open folder `folder` is now. A link counts as
// a file when it leads to one and is passed over otherwise.
Kind kind_at(int folder, const Listed& entry, FolderId& id) {
    unsigned char type = entry.type;
    struct stat st{};
    if (type == DT_UNKNOWN || type == DT_DIR) {
        if (::fstatat(folder, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::skipped;
        type = IFTODT(st.st_mode);
    }
    if (type == DT_LNK) {
        if (::fstatat(folder, entry.name.c_str(), &st, 0) != 0) return Kind::skipped;
        return S_ISREG(st.st_mode) ? Kind::file : Kind::skipped;
    }
    if (type == DT_REG) return Kind::file;
    if (type != DT_DIR) return Kind::skipped;
    id = {st.st_dev, st.st_ino};
    return Kind::folder;
}

class ClearWalk {
public:
    explicit ClearWalk(const ClearOptions& options) : options_(options) {}

    // Walks the folder `path`, which is followed if it is a link.
    Result<uint64_t> run(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            report(platform::WalkFailure::open, path, errno);
            return 0;
        }
        struct stat st{};
        if (::fstat(fd, &st) == 0) visited_.insert({st.st_dev, st.st_ino});
        enter(fd, path);
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (level.next == level.entries.size()) {
                leave();
                continue;
            }
            const Listed entry = level.entries[level.next++];
            TRY_STATUS(handle(level, entry));  // may push a level: `level` is not used past here
        }
        return count_;
    }

private:
    Status handle(const Level& level, const Listed& entry) {
        const int here = ::dirfd(level.dir.get());
        FolderId id{};
        const Kind kind = kind_at(here, entry, id);
        if (kind == Kind::skipped) return {};
        std::string path = join(level.path, entry.name);
        if (kind == Kind::file) {
            if (!options_.chosen(path, entry.name)) return {};
            // unlinkat removes a link itself, never its target.
            if (!options_.dry_run && ::unlinkat(here, entry.name.c_str(), 0) != 0) return fail_errno(errno);
            ++count_;
            return {};
        }
        if (!visited_.insert(id).second) return {};
        const int fd = ::openat(here, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Also a folder swapped for a link since it was looked up (ELOOP).
            report(platform::WalkFailure::open, path, errno);
            return {};
        }
        enter(fd, path);
        return {};
    }

    // Lists the open folder `fd` (taken over) and puts it on top.
    void enter(int fd, const std::string& path) {
        std::unique_ptr<DIR, CloseDir> dir(::fdopendir(fd));
        if (!dir) {
            const int error = errno;
            ::close(fd);
            report(platform::WalkFailure::open, path, error);
            return;
        }
        Level level{std::move(dir), path};
        while (true) {
            errno = 0;
            const dirent* entry = ::readdir(level.dir.get());
            if (!entry) {
                level.read_error = errno;
                break;
            }
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            level.entries.push_back(Listed{std::string(name), entry->d_type});
        }
        levels_.push_back(std::move(level));
        if (options_.listed) options_.listed(path);
    }

    // Leaves the folder on top, reporting a listing that broke off.
    void leave() {
        Level done = std::move(levels_.back());
        levels_.pop_back();
        if (done.read_error != 0) report(platform::WalkFailure::read, done.path, done.read_error);
    }

    void report(platform::WalkFailure what, const std::string& path, int error) {
        if (options_.on_error) options_.on_error(platform::WalkError{what, path, Error{::strerror(error)}});
    }

    const ClearOptions& options_;
    std::vector<Level> levels_;
    std::set<FolderId> visited_;  // also ends a bind mount that leads back into the tree
    uint64_t count_ = 0;
};

}  // namespace

Result<uint64_t> clear_files(const std::string& path, const ClearOptions& options) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) {
        const std::string name = file_path::file_name_of(path).value_or("");
        if (name.empty() || !options.chosen(path, name)) return 0;
        if (!options.dry_run && ::unlink(path.c_str()) != 0) return fail_errno(errno);
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) return 0;
    return ClearWalk(options).run(path);
}

}  // namespace thelib
