#include "thelib/atomic_file.hpp"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "platform/uuid.hpp"
#include "thelib/file_path.hpp"

namespace thelib {
namespace {

namespace fs = std::filesystem;

std::unexpected<Error> fail_errno(int error) { return fail(::strerror(error)); }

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

fs::path temporary_name_beside(const fs::path& landing) {
    std::string name = file_path::file_name_of(landing.native()).value_or("file");
    return file_path::join_path(folder_of(landing), "." + name + "." + platform::uuid_v4() + ".tmp");
}

// A file without a name needs /proc to be given one at the commit.
bool can_name_unnamed_files() {
    static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
    return proc;
}

// An unnamed file in the folder, or -1 with errno set; EOPNOTSUPP (and the
// other answers of a kernel or file system without O_TMPFILE) call for a name.
int open_unnamed_in(const std::string& folder) {
    if (!can_name_unnamed_files()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool lacks_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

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

// Best effort: makes the rename itself durable.
void sync_folder(const fs::path& file) {
    int fd = ::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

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
    AtomicFile file;
    file.landing_ = landing_path(target, options.follow_links);
    file.mode_ = options.mode;
    file.flush_ = options.flush;
    struct stat old;
    int found = options.follow_links ? ::stat(file.landing_.c_str(), &old) : ::lstat(file.landing_.c_str(), &old);
    if (found == 0) {
        if (S_ISDIR(old.st_mode)) return fail_errno(EISDIR);
        // A FIFO or a device is not replaced by a regular file behind the user's back.
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
            return fail(fmt::format("Not a regular file: {}", target.string()));
        // A file the user may not write stays as it is, as an in-place write would.
        if (S_ISREG(old.st_mode) && ::access(file.landing_.c_str(), W_OK) != 0) return fail_errno(errno);
        if (S_ISREG(old.st_mode)) {
            file.replaces_ = true;
            file.owner_ = old.st_uid;
            file.group_ = old.st_gid;
            if (!file.mode_) file.mode_ = old.st_mode & 07777;
        }
    }
    const std::string folder = folder_of(file.landing_);
    file.fd_ = open_unnamed_in(folder);
    if (file.fd_ >= 0) return file;
    if (!lacks_unnamed_files(errno)) return fail_errno(errno);
    for (int attempt = 0;; ++attempt) {
        fs::path candidate = temporary_name_beside(file.landing_);
        file.fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd_ >= 0) {
            file.named_temporary_ = std::move(candidate);
            return file;
        }
        if (errno != EEXIST || attempt >= 8) return fail_errno(errno);
    }
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      landing_(std::move(other.landing_)),
      named_temporary_(std::exchange(other.named_temporary_, {})),
      replaces_(other.replaces_),
      owner_(other.owner_),
      group_(other.group_),
      mode_(other.mode_),
      flush_(other.flush_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this == &other) return *this;
    discard();
    fd_ = std::exchange(other.fd_, -1);
    landing_ = std::move(other.landing_);
    named_temporary_ = std::exchange(other.named_temporary_, {});
    replaces_ = other.replaces_;
    owner_ = other.owner_;
    group_ = other.group_;
    mode_ = other.mode_;
    flush_ = other.flush_;
    return *this;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!named_temporary_.empty()) ::unlink(named_temporary_.c_str());
    named_temporary_.clear();
}

Status AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0) return fail_errno(EBADF);
    return write_all(fd_, bytes);
}

Status AtomicFile::commit() {
    if (fd_ < 0) return fail_errno(EBADF);
    Status done = [&]() -> Status {
        if (replaces_ && ::fchown(fd_, owner_, group_) != 0) {
            // Not permitted to give the file away: at least keep its group when we may.
            (void)::fchown(fd_, static_cast<uid_t>(-1), group_);
        }
        // After the owner: changing the owner clears the set-id bits.
        if (mode_ && ::fchmod(fd_, *mode_ & 07777) != 0) return fail_errno(errno);
        if (flush_ && ::fsync(fd_) != 0) return fail_errno(errno);
        if (named_temporary_.empty()) {
            // The content is whole; only now does it get a name, for the moment of the rename.
            const std::string proc_path = fmt::format("/proc/self/fd/{}", fd_);
            for (int attempt = 0;; ++attempt) {
                fs::path candidate = temporary_name_beside(landing_);
                if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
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
        if (::rename(named_temporary_.c_str(), landing_.c_str()) != 0) return fail_errno(errno);
        named_temporary_.clear();
        return {};
    }();
    if (!done) {
        discard();
        return done;
    }
    if (flush_) sync_folder(landing_);
    return {};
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
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        if (!is_stray_temporary_name(it->path().filename().native())) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace thelib
