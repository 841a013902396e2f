/*
 * Copies go from an open source descriptor into an AtomicFile whose commit is the last step, so an
 * earlier failure returns without putting anything in the target's place. A move tries rename
 * first and borrows the copy only when the paths are on different file systems. copy_contents
 * transfers the bytes, in the kernel where it can and through a buffer otherwise.
 */
#include "thelib/file_replace.hpp"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "thelib/atomic_file.hpp"
#include "thelib/regular_file.hpp"

namespace thelib {
namespace {

namespace fs = std::filesystem;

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
            // Null offset arguments make the kernel copy advance both descriptors, so read and
            // write_all resume exactly where it stopped, even after some data was moved.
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

}  // namespace

Status write_file_replacing(const fs::path& target, std::string_view bytes) {
    return write_file_atomically(target, bytes);
}

Status copy_file_replacing(const fs::path& source, const fs::path& target) {
    UniqueFd from = TRY(open_regular_file(source));
    struct stat src;
    if (::fstat(from.get(), &src) != 0) return fail_errno(errno);
    struct stat dst;
    // lstat looks at a link itself, so a target link to the source passes here, as does a missing
    // target.
    if (::lstat(target.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
        return fail("the source and the destination are the same file");
    AtomicFile out = TRY(AtomicFile::open(target, {.mode = src.st_mode & 07777}));
    ::posix_fadvise(from.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    TRY_STATUS(copy_contents(from.get(), out.fd()));
    return out.commit();
}

Status move_path(const fs::path& source, const fs::path& target) {
    if (::rename(source.c_str(), target.c_str()) == 0) return {};
    if (errno != EXDEV) return fail_errno(errno);
    TRY_STATUS(copy_file_replacing(source, target));
    // Reached only after the copy is committed; if the deletion fails, both files remain and the
    // error is reported.
    if (::unlink(source.c_str()) != 0) return fail_errno(errno);
    return {};
}

}  // namespace thelib
