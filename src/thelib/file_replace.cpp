#include "thelib/file_replace.hpp"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/uuid.hpp"
#include "thelib/file_path.hpp"

namespace thelib {
namespace {

namespace fs = std::filesystem;

std::unexpected<Error> fail_errno(int error) { return fail(::strerror(error)); }

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }
    int get() const { return fd_; }
    // Reports the close error, which is where some file systems report a failed write.
    int close() {
        int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Where the bytes for `target` land: through a link to the file it names,
// so that replacing the content keeps the link, as writing into it would.
fs::path landing_path(const fs::path& target) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(target, ec);
    return ec ? target : resolved;
}

std::string folder_of(const fs::path& file) {
    auto parent = file_path::parent_of(file.native());
    return parent && !parent->empty() ? *parent : std::string(".");
}

// A new, empty file beside the target, created with the default permissions
// (umask applied) unless the caller sets others.
struct Temporary {
    std::unique_ptr<Fd> fd;
    fs::path path;
};

Result<Temporary> create_temporary_beside(const fs::path& target) {
    std::string name = file_path::file_name_of(target.native()).value_or("file");
    for (int attempt = 0;; ++attempt) {
        fs::path candidate = file_path::join_path(folder_of(target), "." + name + "." + platform::uuid_v4() + ".tmp");
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return Temporary{std::make_unique<Fd>(fd), candidate};
        if (errno != EEXIST || attempt >= 8) return fail_errno(errno);
    }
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

Status copy_contents(int from, int to) {
    bool kernel_copy = true;
    std::unique_ptr<char[]> block;
    constexpr size_t kBlock = 1 << 20;
    for (;;) {
        if (kernel_copy) {
            ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, kBlock * 64, 0);
            if (moved > 0) continue;
            if (moved == 0) return {};
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return fail_errno(errno);
            kernel_copy = false;
            block.reset(new char[kBlock]);
        }
        ssize_t got = ::read(from, block.get(), kBlock);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        if (got == 0) return {};
        TRY_STATUS(write_all(to, std::string_view(block.get(), static_cast<size_t>(got))));
    }
}

// Best effort: makes the rename itself durable.
void sync_folder(const fs::path& file) {
    int fd = ::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Fills a temporary file with `fill`, flushes it and renames it over the
// landing path; on any failure the temporary file is removed.
template <class Fill>
Status replace_with(const fs::path& landing, mode_t mode, bool set_mode, Fill&& fill) {
    Temporary temp = TRY(create_temporary_beside(landing));
    Status done = [&]() -> Status {
        if (set_mode && ::fchmod(temp.fd->get(), mode & 07777) != 0) return fail_errno(errno);
        TRY_STATUS(fill(temp.fd->get()));
        if (::fsync(temp.fd->get()) != 0) return fail_errno(errno);
        if (temp.fd->close() != 0) return fail_errno(errno);
        if (::rename(temp.path.c_str(), landing.c_str()) != 0) return fail_errno(errno);
        return {};
    }();
    if (!done) {
        temp.fd->close();
        ::unlink(temp.path.c_str());
        return done;
    }
    sync_folder(landing);
    return {};
}

}  // namespace

Status write_file_replacing(const fs::path& target, std::string_view bytes) {
    fs::path landing = landing_path(target);
    struct stat old;
    bool existed = ::stat(landing.c_str(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode)) return fail_errno(EISDIR);
    // A file the user may not write stays as it is, as an in-place write would.
    if (existed && ::access(landing.c_str(), W_OK) != 0) return fail_errno(errno);
    return replace_with(landing, old.st_mode, existed, [&](int fd) { return write_all(fd, bytes); });
}

Status copy_file_replacing(const fs::path& source, const fs::path& target) {
    Fd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0) return fail_errno(errno);
    struct stat src;
    if (::fstat(from.get(), &src) != 0) return fail_errno(errno);
    if (S_ISDIR(src.st_mode)) return fail_errno(EISDIR);
    if (!S_ISREG(src.st_mode)) return fail("the source is not a regular file");
    fs::path landing = landing_path(target);
    struct stat dst;
    if (::stat(landing.c_str(), &dst) == 0) {
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
            return fail("the source and the destination are the same file");
        if (S_ISDIR(dst.st_mode)) return fail_errno(EISDIR);
        if (::access(landing.c_str(), W_OK) != 0) return fail_errno(errno);
    }
    ::posix_fadvise(from.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return replace_with(landing, src.st_mode, true, [&](int fd) { return copy_contents(from.get(), fd); });
}

Status move_path(const fs::path& source, const fs::path& target) {
    if (::rename(source.c_str(), target.c_str()) == 0) return {};
    if (errno != EXDEV) return fail_errno(errno);
    TRY_STATUS(copy_file_replacing(source, target));
    if (::unlink(source.c_str()) != 0) return fail_errno(errno);
    return {};
}

}  // namespace thelib
