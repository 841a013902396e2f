#pragma once
// A file written under a temporary name beside its target and moved over the
// target only by commit(): until then the target keeps what it held, and a
// pending file that is dropped uncommitted is removed.
#include <cstddef>
#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace thelib {

class PendingFile {
public:
    // A temporary file in the folder of `target` (which must exist).
    static Result<PendingFile> create(const std::filesystem::path& target);
    // The same inside an open folder: `name` is one path component below `dir_fd`.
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
    PendingFile(int dir_fd, bool owns_dir, std::string target_name, std::string temp_name, int fd);
    void release();

    int dir_fd_ = -1;
    bool owns_dir_ = false;
    std::string target_name_;
    std::string temp_name_;
    int fd_ = -1;
};

}  // namespace thelib
