/*
 * Opens a path, checks the file's type on the open descriptor and, for whole reads, gathers the
 * bytes up to a limit. A UniqueFd owns the descriptor throughout, so an early return closes it.
 * Both read_regular_file overloads go through read_whole and differ only in the failure they
 * build.
 */
#include "thelib/regular_file.hpp"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

namespace thelib {
namespace {}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this check, assigning an object to itself would close the descriptor it holds.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

// The -1 left behind turns the later reset() into a no-op, so the descriptor has one owner.
int UniqueFd::release() { return std::exchange(fd_, -1); }

void UniqueFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result<UniqueFd> open_regular_file(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return fail_errno(errno);
    struct stat st;
    // Asking the descriptor, not the path, ties the check to the file that will be read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
    if (S_ISDIR(st.st_mode)) return fail_errno(EISDIR);
    if (!S_ISREG(st.st_mode)) return fail(fmt::format("Not a regular file: {}", path.string()));
    // Reads of a regular file never wait anyway; the flag is dropped so that
    // nothing downstream sees an unexpected EAGAIN.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

namespace {

template <class TooLarge>
Result<std::string> read_whole(const std::filesystem::path& path, size_t limit, TooLarge too_large) {
    UniqueFd fd = TRY(open_regular_file(path));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
    // Refuses an oversized file before reserving memory for it; a size of exactly `limit` passes.
    if (static_cast<unsigned long long>(st.st_size) > limit) return too_large();
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail_errno(errno);
        // End of file ends the read, not the measured size, so a file that shrank still succeeds
        // with what was there.
        if (got == 0) return text;
        // The file may have grown since it was measured.
        if (text.size() + static_cast<size_t>(got) > limit) return too_large();
        text.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, size_t limit) {
    return read_whole(path, limit, [&] {
        return fail(fmt::format("File too large: {} (more than {} bytes)", path.string(), limit));
    });
}

Result<std::string> read_regular_file(const std::filesystem::path& path, size_t limit, std::string_view too_large) {
    return read_whole(path, limit, [&] { return fail(std::string(too_large)); });
}

}  // namespace thelib
