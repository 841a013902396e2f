#include "thelib/remove_below.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "thelib/regular_file.hpp"

namespace thelib {
namespace {

int open_folder_at(int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// One open folder of the walk, read entry by entry.
struct Level {
    DIR* dir = nullptr;
    std::string name;  // its name in the folder one level up
};

bool is_folder_entry(int parent, const dirent* entry) {
    if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
    struct stat st;
    return ::fstatat(parent, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Removes the folder `name` in `top` and all it holds, iteratively (a deep
// tree needs no deep stack).
Status remove_tree_at(int top, const std::string& name) {
    std::vector<Level> levels;
    auto close_all = [&] {
        for (auto& level : levels) ::closedir(level.dir);
        levels.clear();
    };
    // 0, or the errno of opening the folder `child` of `parent`.
    auto descend = [&](int parent, const std::string& child) -> int {
        int fd = open_folder_at(parent, child.c_str());
        if (fd < 0) return errno;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            int error = errno;
            ::close(fd);
            return error;
        }
        levels.push_back({dir, child});
        return 0;
    };
    if (int error = descend(top, name)) return fail_errno(error);
    while (!levels.empty()) {
        Level& level = levels.back();
        const int here = ::dirfd(level.dir);
        errno = 0;
        const dirent* entry = ::readdir(level.dir);
        if (!entry) {
            if (errno != 0) {
                int error = errno;
                close_all();
                return fail_errno(error);
            }
            std::string done = std::move(level.name);
            ::closedir(level.dir);
            levels.pop_back();
            const int parent = levels.empty() ? top : ::dirfd(levels.back().dir);
            if (::unlinkat(parent, done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                int error = errno;
                close_all();
                return fail_errno(error);
            }
            continue;
        }
        const std::string child = entry->d_name;
        if (child == "." || child == "..") continue;
        if (is_folder_entry(here, entry)) {
            int error = descend(here, child);
            if (error == 0) continue;
            // Swapped for a file or a link since it was listed: removed below as one.
            if (error != ELOOP && error != ENOTDIR) {
                close_all();
                return fail_errno(error);
            }
        }
        if (::unlinkat(here, child.c_str(), 0) != 0 && errno != ENOENT) {
            int error = errno;
            // A file swapped for a folder since it was listed: walk that too.
            if (error == EISDIR && descend(here, child) == 0) continue;
            close_all();
            return fail_errno(error);
        }
    }
    return {};
}

}  // namespace

Result<Removed> remove_below(const std::filesystem::path& folder, const std::filesystem::path& relative) {
    std::vector<std::string> names;
    for (const auto& part : relative) {
        const std::string name = part.string();
        if (name.empty()) continue;  // a trailing separator
        if (name == "." || name == ".." || name.find('/') != std::string::npos) return fail_errno(EINVAL);
        names.push_back(name);
    }
    if (names.empty()) return fail_errno(EINVAL);
    UniqueFd current(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0) return fail_errno(errno);
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        UniqueFd next(open_folder_at(current.get(), names[i].c_str()));
        if (next.get() < 0) {
            if (errno == ENOENT) return Removed::missing;
            return fail_errno(errno);  // a link or a file where a folder should be
        }
        current = std::move(next);
    }
    const std::string& last = names.back();
    struct stat st;
    if (::fstatat(current.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return Removed::missing;
        return fail_errno(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        TRY_STATUS(remove_tree_at(current.get(), last));
        return Removed::removed;
    }
    if (::unlinkat(current.get(), last.c_str(), 0) != 0) {
        if (errno == ENOENT) return Removed::missing;
        if (errno != EISDIR) return fail_errno(errno);
        TRY_STATUS(remove_tree_at(current.get(), last));  // swapped for a folder meanwhile
    }
    return Removed::removed;
}

}  // namespace thelib
