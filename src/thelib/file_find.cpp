#include "thelib/file_find.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include <cerrno>

#include "thelib/file_path.hpp"
#include "thelib/json.hpp"
#include "thelib/log.hpp"
#include "thelib/regex.hpp"
#include "thelib/unicode_text.hpp"

namespace thelib {
namespace {

constexpr std::string_view kTarget = "project::thelib::file_find";

struct DirClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The entry's own kind, links not followed.
Result<mode_t> own_kind(DIR* dir, const dirent* entry) {
    if (entry->d_type == DT_REG) return S_IFREG;
    if (entry->d_type == DT_DIR) return S_IFDIR;
    if (entry->d_type != DT_UNKNOWN) return mode_t{0};  // a link or another kind: neither
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(::strerror(errno));
    return st.st_mode & S_IFMT;
}

}  // namespace

Result<std::vector<std::string>> find_files(const FindRequest& request) {
    std::vector<std::string> found;
    struct stat st;
    if (::stat(request.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return found;

    std::unique_ptr<RE2> pattern = TRY(compile_regex(request.pattern));

    std::unique_ptr<DIR, DirClose> dir(::opendir(request.folder.c_str()));
    if (!dir) return fail(fmt::format("Error reading directory:{}. {}", request.folder, ::strerror(errno)));
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            // The listing cannot go on after a failed read; what was read stands.
            if (errno != 0)
                LOG_ERROR(kTarget, "Error reading path:{}. {}", debug_quote(request.folder), ::strerror(errno));
            break;
        }
        std::string_view raw = entry->d_name;
        if (raw == "." || raw == "..") continue;
        std::string name = to_utf8_lossy(raw);
        if (request.ignore_file || request.ignore_dir) {
            mode_t kind = TRY(own_kind(dir.get(), entry));
            if (request.ignore_file && kind == S_IFREG) continue;
            if (request.ignore_dir && kind == S_IFDIR) continue;
        }
        if (!RE2::PartialMatch(name, *pattern)) continue;
        found.push_back(request.is_full_path ? file_path::join_path(request.folder, name) : std::move(name));
    }
    return found;
}

}  // namespace thelib
