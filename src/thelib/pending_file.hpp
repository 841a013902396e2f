#pragma once
// A zip entry's file, written inside an open folder and put over its target
// only by commit(): until then the target keeps what it held, and a pending
// file dropped uncommitted leaves nothing behind. The face of AtomicFile
// (atomic_file.hpp) that an extraction uses: it works relative to a folder
// descriptor, so the folders an extraction walked down with O_NOFOLLOW are
// never looked up again by path; a link at the target's name is replaced,
// never followed; and entries are not flushed one by one, so an extraction of
// thousands of small files is not held up by as many syncs. What stands at
// the name is looked at only when the commit finds the name taken, so a
// refusal of the target (a folder, a FIFO) comes from commit().
#include <cstddef>
#include <string>

#include "base/error.hpp"
#include "thelib/atomic_file.hpp"

namespace thelib {

class PendingFile {
public:
    // A pending file inside the open folder `dir_fd` for the target `name`
    // (one path component). The folder descriptor stays the caller's.
    static Result<PendingFile> create_in(int dir_fd, const std::string& name);

    // Writes all of the bytes; the error carries the system's text.
    Status write(const void* data, size_t size);
    // Puts the content in place of the target, or refuses the target.
    Status commit();
    // Drops the content now.
    void discard();

private:
    explicit PendingFile(AtomicFile file) : file_(std::move(file)) {}
    AtomicFile file_;
};

}  // namespace thelib
