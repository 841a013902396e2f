#pragma once
// A zip entry's file, written under a temporary name inside an open folder and
// renamed over its target only by commit(): until then the target keeps what it
// held, and a pending file dropped uncommitted is removed. Unlike AtomicFile
// (atomic_file.hpp, the writer of whole files elsewhere) it works relative to a
// folder descriptor, so the folders an extraction walked down with O_NOFOLLOW
// are never looked up again by path, and it does not flush each entry to disk:
// an extraction of thousands of small files is not held up by as many syncs.
#include <cstddef>
#include <string>

#include "base/error.hpp"

namespace thelib {

class PendingFile {
public:
    // A temporary file inside the open folder `dir_fd` for the target `name`
    // (one path component). The folder descriptor stays the caller's.
    static Result<PendingFile> create_in(int dir_fd, const std::string& name);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // Writes all of the bytes; the error carries the system's text.
    Status write(const void* data, size_t size);
    // Closes the file and renames it over the target (a link at the target's
    // name is replaced, never followed).
    Status commit();
    // Removes the temporary file now.
    void discard();

private:
    PendingFile(int dir_fd, std::string target_name, std::string temp_name, int fd);

    int dir_fd_ = -1;
    std::string target_name_;
    std::string temp_name_;
    int fd_ = -1;
};

}  // namespace thelib
