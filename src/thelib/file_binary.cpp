#include "thelib/file_binary.hpp"

#include <fcntl.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "thelib/atomic_file.hpp"
#include "thelib/file_path.hpp"
#include "thelib/json.hpp"
#include "thelib/log.hpp"
#include "thelib/regular_file.hpp"

namespace thelib::file_binary {
namespace {

namespace fs = std::filesystem;
namespace fp = thelib::file_path;

constexpr std::string_view kTarget = "project::thelib::file_binary";

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { close(); }
    int get() const { return fd_; }
    // The close error is where some file systems report a failed write.
    int close() {
        int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// A regular file only: a FIFO or a device would hold the read for ever or never end.
Result<Fd> open_for_reading(const std::string& path) {
    Fd fd(TRY(open_regular_file(path)).release());
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Moves bytes from one descriptor to another: copy_file_range (no copy through
// user space, a reflink where the file system shares blocks), else sendfile,
// else read and write through one small buffer. A failure of the kernel paths
// that only says "not here" moves on to the next way for the rest of the job.
class ByteMover {
public:
    // Pseudo-files (size 0) and anything but regular files go by read and write:
    // the kernel paths may report their end at once.
    void prefer_plain_io() { mode_ = Mode::read_write; }

    // Up to `limit` bytes from `in` at `offset` (advanced) to `out`'s position;
    // fewer only at the end of the input. Answers the bytes moved.
    Result<uint64_t> move(int in, off_t& offset, int out, uint64_t limit) {
        uint64_t moved = 0;
        while (moved < limit) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(limit - moved, kMaxCall));
            ssize_t got = TRY(move_once(in, offset, out, want));
            if (got == 0) break;
            moved += static_cast<uint64_t>(got);
        }
        return moved;
    }

private:
    enum class Mode { copy_range, send_file, read_write };
    static constexpr size_t kMaxCall = size_t{1} << 30;
    static constexpr size_t kBlock = size_t{1} << 20;

    static bool means_unsupported(int error) {
        return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
    }

    Result<ssize_t> move_once(int in, off_t& offset, int out, size_t want) {
        for (;;) {
            ssize_t got = -1;
            switch (mode_) {
                case Mode::copy_range: got = ::copy_file_range(in, &offset, out, nullptr, want, 0); break;
                case Mode::send_file: got = ::sendfile(out, in, &offset, want); break;
                case Mode::read_write: return read_write(in, offset, out, want);
            }
            if (got >= 0) return got;
            if (errno == EINTR) continue;
            if (!means_unsupported(errno)) return fail_errno(errno);
            mode_ = mode_ == Mode::copy_range ? Mode::send_file : Mode::read_write;
        }
    }

    Result<ssize_t> read_write(int in, off_t& offset, int out, size_t want) {
        if (!buffer_) buffer_.reset(new char[kBlock]);
        ssize_t got;
        do got = ::pread(in, buffer_.get(), std::min(want, kBlock), offset);
        while (got < 0 && errno == EINTR);
        if (got < 0) return fail_errno(errno);
        for (ssize_t written = 0; written < got;) {
            ssize_t n = ::write(out, buffer_.get() + written, static_cast<size_t>(got - written));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail_errno(errno);
            written += n;
        }
        offset += got;
        return got;
    }

    Mode mode_ = Mode::copy_range;
    std::unique_ptr<char[]> buffer_;
};

ByteMover mover_for(int fd) {
    ByteMover mover;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) mover.prefer_plain_io();
    return mover;
}

// True while the input, judged by its current size, may still hold bytes at
// `offset`. A file that reports no size is read until it ends.
bool may_hold_more(int fd, off_t offset) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size == 0) return true;
    return offset < st.st_size;
}

std::string debug_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += debug_quote(items[i]);
    }
    return out + "]";
}

// Refuses an output that is one of the parts: the rename at the end would put
// the joined file in that part's place.
Status check_output_is_no_part(const std::vector<std::string>& parts, const std::string& output) {
    struct stat out;
    if (::lstat(output.c_str(), &out) != 0) return {};
    if (S_ISDIR(out.st_mode)) return fail_errno(EISDIR);
    for (const auto& part : parts) {
        struct stat st;
        if (::lstat(part.c_str(), &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino)
            return fail(fmt::format("The output file is one of the parts: {}", part));
    }
    return {};
}

Status append_part(const std::string& part, int out, ByteMover& mover) {
    Fd in = TRY(open_for_reading(part));
    struct stat st;
    if (::fstat(in.get(), &st) != 0) return fail_errno(errno);
    ByteMover plain;
    plain.prefer_plain_io();
    ByteMover& use = st.st_size > 0 ? mover : plain;  // a pseudo-file shows size 0
    off_t offset = 0;
    // To the end of the input, in as few calls as the kernel takes.
    TRY(use.move(in.get(), offset, out, UINT64_MAX));
    return {};
}

}  // namespace

std::string part_name(std::string_view base, uint64_t number) { return fmt::format("{}.{:03}", base, number); }

Result<std::vector<std::string>> split_file(const std::string& path, uint64_t chunk_size,
                                            const std::string& output_dir) {
    if (!fp::path_kind(path).is_file) return fail("Not a file");
    std::error_code ec;
    if (!fp::path_kind(output_dir).exists) fs::create_directories(output_dir, ec);
    if (ec) return fail(ec.message());
    Fd in = TRY(open_for_reading(path));
    std::vector<std::string> parts;
    if (chunk_size == 0) return parts;

    auto split = fp::split_path(path);
    std::string base = fmt::format("{}.{}", split.stem, split.extension);
    ByteMover mover = mover_for(in.get());
    AtomicFileOptions part_options;
    part_options.durable = false;
    off_t offset = 0;
    for (uint64_t number = 1; may_hold_more(in.get(), offset); ++number) {
        std::string part = fp::join_path(output_dir, part_name(base, number));
        // Parts are not flushed one by one; each still appears only whole.
        AtomicFile staged = TRY(AtomicFile::open(part, part_options));
        uint64_t moved = TRY(mover.move(in.get(), offset, staged.fd(), chunk_size));
        if (moved == 0) break;  // the file ended exactly at a part's end
        TRY_STATUS(staged.commit());
        parts.push_back(std::move(part));
    }
    return parts;
}

Result<std::string> join_in_bytes(const std::vector<std::string>& parts, const std::string& output) {
    LOG_INFO(kTarget, "join_in_bytes - input_files: {}, output_file: {}", debug_list(parts), output);
    TRY_STATUS(check_output_is_no_part(parts, output));
    TRY_STATUS(fp::ensure_parent_dir(output));
    // The output is replaced as a whole, a link at its path included. It is
    // not flushed to storage: the parts stay, so a crash loses nothing that
    // a second join cannot make again, and a flush of a large output takes
    // many times as long as the copy. It still appears only whole.
    AtomicFileOptions output_options;
    output_options.durable = false;
    AtomicFile staged = TRY(AtomicFile::open(output, output_options));
    ByteMover mover;
    for (const auto& part : parts) TRY_STATUS(append_part(part, staged.fd(), mover));
    TRY_STATUS(staged.commit());
    return output;
}

}  // namespace thelib::file_binary
