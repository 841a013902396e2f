#include "thelib/atomic_file.hpp"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

#include "platform/folder_walk.hpp"
#include "platform/uuid.hpp"
#include "thelib/file_path.hpp"

namespace thelib {
namespace {

namespace fs = std::filesystem;

// Where the bytes for `target` land: through a link to the file it names,
// so that replacing the content keeps the link, as writing into it would.
fs::path landing_path(const fs::path& target, bool follow_links) {
    struct stat st;
    if (!follow_links || ::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(target, ec);
    return ec ? target : resolved;
}

std::string folder_of(const fs::path& file) {
    auto parent = file_path::parent_of(file.native());
    return parent && !parent->empty() ? *parent : std::string(".");
}

// ".<name>.<uuid>.tmp", with the name shortened so that the whole stays
// within the 255 bytes a name may have.
std::string temporary_name_for(const std::string& name) {
    return "." + name.substr(0, 128) + "." + platform::quick_uuid_v4() + ".tmp";
}

// A file without a name needs /proc to be given one at the commit.
bool can_name_unnamed_files() {
    static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
    return proc;
}

// An unnamed file in the folder, or -1 with errno set; EOPNOTSUPP (and the
// other answers of a kernel or file system without O_TMPFILE) call for a name.
int open_unnamed_in(int dir_fd) {
    if (!can_name_unnamed_files()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool lacks_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

bool is_uuid_text(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

Result<AtomicFile> AtomicFile::open(const fs::path& target, AtomicFileOptions options) {
    const fs::path landing = landing_path(target, options.follow_links);
    auto name = file_path::file_name_of(landing.native());
    if (!name) return fail_errno(EISDIR);  // "/", "..": a folder
    int dir_fd = ::open(folder_of(landing).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return fail_errno(errno);
    auto file = open_at(dir_fd, true, *name, target.string(), options.follow_links, options);
    if (!file) ::close(dir_fd);
    return file;
}

Result<AtomicFile> AtomicFile::open_in(int dir_fd, const std::string& name, AtomicFileOptions options) {
    return open_at(dir_fd, false, name, name, false, options);
}

Result<AtomicFile> AtomicFile::open_at(int dir_fd, bool owns_dir, const std::string& name, const std::string& shown,
                                       bool follow_links, const AtomicFileOptions& options) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return fail_errno(EINVAL);
    AtomicFile file;
    file.dir_fd_ = dir_fd;
    file.name_ = name;
    file.mode_ = options.mode;
    file.times_ = options.times;
    file.durable_ = options.durable;
    file.flush_folder_ = options.flush_folder;
    // Inside an open folder the target is looked at only when the commit finds its name taken.
    if (owns_dir) {
        TRY_STATUS(file.inspect_target(shown, follow_links));
        file.inspected_ = true;
    }
    file.fd_ = open_unnamed_in(dir_fd);
    if (file.fd_ < 0) {
        if (!lacks_unnamed_files(errno)) return fail_errno(errno);
        for (int attempt = 0;; ++attempt) {
            std::string candidate = temporary_name_for(name);
            file.fd_ = ::openat(dir_fd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (file.fd_ >= 0) {
                file.named_temporary_ = std::move(candidate);
                break;
            }
            if (errno != EEXIST || attempt >= 8) return fail_errno(errno);
        }
    }
    file.owns_dir_ = owns_dir;  // from here on the object closes it
    return file;
}

Status AtomicFile::inspect_target(const std::string& shown, bool follow_links) {
    struct stat old;
    if (::fstatat(dir_fd_, name_.c_str(), &old, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (S_ISDIR(old.st_mode)) return fail_errno(EISDIR);
    // A FIFO or a device is not replaced by a regular file behind the user's back.
    if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return fail(fmt::format("Not a regular file: {}", shown));
    if (S_ISREG(old.st_mode)) {
        // A file the user may not write stays as it is, as an in-place write would.
        if (::faccessat(dir_fd_, name_.c_str(), W_OK, 0) != 0) return fail_errno(errno);
        replaces_ = true;
        owner_ = old.st_uid;
        group_ = old.st_gid;
        if (!mode_) mode_ = old.st_mode & 07777;
    }
    return {};
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : dir_fd_(std::exchange(other.dir_fd_, -1)),
      owns_dir_(std::exchange(other.owns_dir_, false)),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      named_temporary_(std::exchange(other.named_temporary_, {})),
      inspected_(other.inspected_),
      replaces_(other.replaces_),
      owner_(other.owner_),
      group_(other.group_),
      mode_(other.mode_),
      times_(other.times_),
      durable_(other.durable_),
      flush_folder_(other.flush_folder_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this == &other) return *this;
    discard();
    if (owns_dir_ && dir_fd_ >= 0) ::close(dir_fd_);
    dir_fd_ = std::exchange(other.dir_fd_, -1);
    owns_dir_ = std::exchange(other.owns_dir_, false);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    named_temporary_ = std::exchange(other.named_temporary_, {});
    inspected_ = other.inspected_;
    replaces_ = other.replaces_;
    owner_ = other.owner_;
    group_ = other.group_;
    mode_ = other.mode_;
    times_ = other.times_;
    durable_ = other.durable_;
    flush_folder_ = other.flush_folder_;
    return *this;
}

AtomicFile::~AtomicFile() {
    discard();
    if (owns_dir_ && dir_fd_ >= 0) ::close(dir_fd_);
}

void AtomicFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!named_temporary_.empty() && dir_fd_ >= 0) ::unlinkat(dir_fd_, named_temporary_.c_str(), 0);
    named_temporary_.clear();
}

Status AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0) return fail_errno(EBADF);
    return write_all(fd_, bytes);
}

Status AtomicFile::commit() {
    if (fd_ < 0) return fail_errno(EBADF);
    if (Status placed = place(); !placed) {
        discard();
        return placed;
    }
    // Best effort: makes the link or the rename itself durable.
    if (durable_ && flush_folder_) ::fsync(dir_fd_);
    return {};
}

Status AtomicFile::place() {
    TRY_STATUS(take_attributes());
    if (durable_ && ::fsync(fd_) != 0) return fail_errno(errno);
    if (named_temporary_.empty() && !replaces_) {
        // Nothing stood at the target (or it was not looked at): the whole
        // content gets the target's name in one step. A link never replaces,
        // so a name taken in the meantime is found out here.
        if (link_unnamed(name_) == 0) return close_placed();
        if (errno != EEXIST) return fail_errno(errno);
    }
    if (!inspected_) {
        TRY_STATUS(inspect_target(name_, false));
        inspected_ = true;
        if (replaces_) {
            TRY_STATUS(take_attributes());
            if (durable_ && ::fsync(fd_) != 0) return fail_errno(errno);
        }
    }
    if (named_temporary_.empty()) {
        // The content is whole; only now does it get a name, for the moment of the rename.
        for (int attempt = 0;; ++attempt) {
            std::string candidate = temporary_name_for(name_);
            if (link_unnamed(candidate) == 0) {
                named_temporary_ = std::move(candidate);
                break;
            }
            if (errno != EEXIST || attempt >= 8) return fail_errno(errno);
        }
    }
    int closed = ::close(fd_);
    fd_ = -1;
    // Some file systems report a failed write only here.
    if (closed != 0) return fail_errno(errno);
    if (::renameat(dir_fd_, named_temporary_.c_str(), dir_fd_, name_.c_str()) != 0) return fail_errno(errno);
    named_temporary_.clear();
    return {};
}

Status AtomicFile::take_attributes() {
    if (replaces_ && ::fchown(fd_, owner_, group_) != 0) {
        // Not permitted to give the file away: at least keep its group when we may.
        (void)::fchown(fd_, static_cast<uid_t>(-1), group_);
    }
    // After the owner: changing the owner clears the set-id bits.
    if (mode_ && ::fchmod(fd_, *mode_ & 07777) != 0) return fail_errno(errno);
    // After the last write, which would move the modification time again.
    if (times_ && ::futimens(fd_, times_->data()) != 0) return fail_errno(errno);
    return {};
}

int AtomicFile::link_unnamed(const std::string& as) const {
    // By the descriptor itself where the kernel lets us (it asks for a
    // capability that the user may lack), else through its /proc name.
    static std::atomic<bool> by_descriptor{true};
    if (by_descriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd_, "", dir_fd_, as.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM) return -1;
        by_descriptor.store(false, std::memory_order_relaxed);
    }
    const std::string proc_path = fmt::format("/proc/self/fd/{}", fd_);
    return ::linkat(AT_FDCWD, proc_path.c_str(), dir_fd_, as.c_str(), AT_SYMLINK_FOLLOW);
}

// The content stands under the target's name already: a failed close, where
// some file systems report a failed write, takes it away again.
Status AtomicFile::close_placed() {
    int closed = ::close(fd_);
    fd_ = -1;
    if (closed == 0) return {};
    const int error = errno;
    ::unlinkat(dir_fd_, name_.c_str(), 0);
    return fail_errno(error);
}

Status write_file_atomically(const fs::path& target, std::string_view bytes, AtomicFileOptions options) {
    AtomicFile file = TRY(AtomicFile::open(target, options));
    TRY_STATUS(file.write(bytes));
    return file.commit();
}

bool is_stray_temporary_name(std::string_view name) {
    // "." + name + "." + uuid + ".tmp", the name at least one character.
    constexpr size_t kUuid = 36;
    constexpr std::string_view kSuffix = ".tmp";
    if (!name.starts_with('.') || !name.ends_with(kSuffix)) return false;
    if (name.size() < 1 + 1 + 1 + kUuid + kSuffix.size()) return false;
    std::string_view rest = name.substr(0, name.size() - kSuffix.size());
    if (!is_uuid_text(rest.substr(rest.size() - kUuid))) return false;
    return rest[rest.size() - kUuid - 1] == '.';
}

size_t remove_stray_temporaries(const fs::path& folder) {
    size_t removed = 0;
    // Links are not followed: only the folder's own tree is cleaned. What
    // cannot be read is left alone.
    platform::FolderWalker walker({
        .links = platform::Links::own,
        .on_error = [](const platform::WalkError&) { return platform::WalkNext::go_on; },
    });
    (void)walker.walk(folder, [&](const platform::WalkEntry& entry) {
        if (entry.depth > 0 && entry.kind == platform::FileKind::file && is_stray_temporary_name(entry.name) &&
            ::unlink(std::string(entry.path).c_str()) == 0)
            ++removed;
        return platform::WalkNext::go_on;
    });
    return removed;
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

}  // namespace thelib
