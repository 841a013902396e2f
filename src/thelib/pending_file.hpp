#pragma once
// A file written beside its target and moved over the target only by commit():
// until then the target keeps what it held, and a pending file that is dropped
// uncommitted leaves nothing behind. The streaming face of AtomicFile for
// downloads and zip entries: not flushed to the disk file by file, and a link
// at the target's name is replaced, never followed.
#include <cstddef>
#include <filesystem>
#include <string>

#include "base/error.hpp"
#include "thelib/atomic_file.hpp"

namespace thelib {

class PendingFile {
public:
    // A pending file in the folder of `target` (which must exist).
    static Result<PendingFile> create(const std::filesystem::path& target);
    // The same inside an open folder: `name` is one path component below `dir_fd`.
    static Result<PendingFile> create_in(int dir_fd, const std::string& name);

    // Writes all of the bytes; the error carries the system's text.
    Status write(const void* data, size_t size);
    // Puts the content in place of the target.
    Status commit();
    // Drops the content now.
    void discard();

private:
    explicit PendingFile(AtomicFile file) : file_(std::move(file)) {}
    AtomicFile file_;
};

}  // namespace thelib
