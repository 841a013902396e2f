#pragma once
// Opening a file to read its content. The open never blocks (a FIFO would hold
// the call until a writer came) and only a regular file is taken: a FIFO, a
// device such as /dev/zero, or a socket has no end to read to.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace thelib {

// An open descriptor, closed when the object goes away.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    int release();
    void reset();

private:
    int fd_ = -1;
};

// Opens `path` for reading (close-on-exec). A folder fails with "Is a
// directory", any other kind of file that is not regular with "Not a regular
// file: {}" (the path), a missing one with the system's text.
Result<UniqueFd> open_regular_file(const std::filesystem::path& path);

// The whole content of a regular file opened as above. A file larger than
// `limit` bytes fails with "File too large: {} (more than {} bytes)".
Result<std::string> read_regular_file(const std::filesystem::path& path, size_t limit);

// The same, failing with `too_large` as the whole text for a file over the limit.
Result<std::string> read_regular_file(const std::filesystem::path& path, size_t limit, std::string_view too_large);

}  // namespace thelib
