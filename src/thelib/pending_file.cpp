#include "thelib/pending_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include <fmt/format.h>

namespace thelib {
namespace {

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// A name no regular file of ours carries: hidden, random, ".part".
std::string temporary_name() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    return fmt::format(".bw-{:016x}.part", random());
}

}  // namespace

PendingFile::PendingFile(int dir_fd, std::string target_name, std::string temp_name, int fd)
    : dir_fd_(dir_fd), target_name_(std::move(target_name)), temp_name_(std::move(temp_name)), fd_(fd) {}

Result<PendingFile> PendingFile::create_in(int dir_fd, const std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = temporary_name();
        int fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) return PendingFile(dir_fd, name, std::move(temp), fd);
        if (errno != EEXIST) return fail(system_text(errno));
    }
    return fail(system_text(EEXIST));
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : dir_fd_(other.dir_fd_), target_name_(std::move(other.target_name_)), temp_name_(std::move(other.temp_name_)),
      fd_(other.fd_) {
    other.dir_fd_ = -1;
    other.fd_ = -1;
    other.temp_name_.clear();
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this != &other) {
        discard();
        dir_fd_ = other.dir_fd_;
        target_name_ = std::move(other.target_name_);
        temp_name_ = std::move(other.temp_name_);
        fd_ = other.fd_;
        other.dir_fd_ = -1;
        other.fd_ = -1;
        other.temp_name_.clear();
    }
    return *this;
}

PendingFile::~PendingFile() { discard(); }

Status PendingFile::write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(system_text(errno));
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

Status PendingFile::commit() {
    if (fd_ < 0 || temp_name_.empty()) return fail(system_text(EBADF));
    if (::close(fd_) != 0) {
        fd_ = -1;
        return fail(system_text(errno));
    }
    fd_ = -1;
    if (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, target_name_.c_str()) != 0) return fail(system_text(errno));
    temp_name_.clear();
    return {};
}

void PendingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_name_.empty() && dir_fd_ >= 0) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
    temp_name_.clear();
}

}  // namespace thelib
