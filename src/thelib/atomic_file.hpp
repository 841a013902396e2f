#pragma once
// Whole-file replacement that never leaves a target half written: the new
// content goes to a file without a name (O_TMPFILE) in the target's folder, is
// flushed, and only then gets a name. Where nothing stands at the target, it
// is linked in under the target's name directly (a link never replaces, so a
// name taken meanwhile is found out); else it is linked in under a temporary
// name and renamed over the target in one step. A crash before the commit
// leaves nothing behind; where the file system has no O_TMPFILE, a hidden
// named temporary (".<name>.<uuid>.tmp") stands in, and
// remove_stray_temporaries() clears those that a crash left.
//
// Every writer of a whole file (settings, file.write, copies, downloads, zip
// entries, joins, image outputs) goes through here. A link at a writer's
// output name is replaced by the new file; the file it names is never
// changed. Permissions, owner and times are set on the open file before it
// takes the name, never through the name afterwards:
//
//     auto out = TRY(thelib::AtomicFile::open(target));
//     TRY_STATUS(out.write(bytes));          // or write to out.fd() directly
//     TRY_STATUS(out.commit());
//
// A file that is never committed is discarded when the object goes away.
#include <sys/types.h>
#include <time.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace thelib {

struct AtomicFileOptions {
    // false: a link at the target is itself replaced by the new file, and the
    // file it names is never changed. true: the link is written through (the
    // file it names is replaced, the link stays); only for a file of our own
    // that the user may keep elsewhere, never for a caller's output.
    bool follow_links = false;
    // Permissions of the new file. Default: those of the file it replaces, else
    // 0666 less the umask.
    std::optional<mode_t> mode = std::nullopt;
    // Access and modification times of the new file. Default: the time of writing.
    std::optional<std::array<timespec, 2>> times = std::nullopt;
    // false: the content and the rename are not flushed to the disk (many small
    // files, as a zip holds, where a crash may lose the newest but never tears one).
    bool durable = true;
    // false (with durable): the content is flushed before it takes the
    // target's name, so a crash leaves the old file or the new one, whole; the
    // folder is not, so the name change itself may be lost to a crash (the
    // old file, or none, then stands). The journal still orders it before any
    // later change to the folder. For many outputs made from inputs that stay.
    bool flush_folder = true;
};

class AtomicFile {
public:
    // Prepares the replacement of `target`. Refuses a target that exists and is
    // not a regular file ("Is a directory", "Not a regular file: {}"), and an
    // existing file the user may not write (the system's text). A link is not
    // refused (unless followed): whatever it names, the link is what is replaced.
    static Result<AtomicFile> open(const std::filesystem::path& target, AtomicFileOptions options = {});
    // The same inside an open folder: `name` is one path component below
    // `dir_fd`, which stays the caller's and must outlive the file. A link at
    // `name` is replaced, never followed (follow_links is not looked at). The
    // target is looked at only when the commit finds its name taken, so the
    // refusals come from commit() (with `name` for the path), and a file made
    // where nothing stood costs no look-up of its own.
    static Result<AtomicFile> open_in(int dir_fd, const std::string& name, AtomicFileOptions options = {});

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // The open descriptor (write only, close-on-exec) for callers that copy or
    // stream into the file themselves.
    int fd() const { return fd_; }
    Status write(std::string_view bytes);
    // Sets the owner, permissions and times on the descriptor, flushes the
    // content (when durable) and only then puts it in place of the target: no
    // attribute is ever set through the target's name, where a link may stand
    // by then. Keeps the replaced file's permissions and, where permitted, its
    // owner and group.
    Status commit();

    // Drops the content now; the target stays as it was.
    void discard();

private:
    AtomicFile() = default;
    static Result<AtomicFile> open_at(int dir_fd, bool owns_dir, const std::string& name, const std::string& shown,
                                      bool follow_links, const AtomicFileOptions& options);
    // Refuses what may not be replaced at the target and notes a regular
    // file's owner and permissions.
    Status inspect_target(const std::string& shown, bool follow_links);
    Status place();
    Status take_attributes();
    // linkat's answer (errno set) for naming the unnamed file `as`.
    int link_unnamed(const std::string& as) const;
    Status close_placed();

    int dir_fd_ = -1;        // the target's folder
    bool owns_dir_ = false;  // opened here, closed here
    int fd_ = -1;
    std::string name_;             // the target's name in its folder
    std::string named_temporary_;  // in the same folder; empty while the file has no name
    bool inspected_ = false;       // the target was looked at
    bool replaces_ = false;        // a regular file existed at the target
    uid_t owner_ = 0;
    gid_t group_ = 0;
    std::optional<mode_t> mode_;
    std::optional<std::array<timespec, 2>> times_;
    bool durable_ = true;
    bool flush_folder_ = true;
};

// open, write, commit.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             AtomicFileOptions options = {});

// Removes the temporary files of our own naming that a crash left in `folder`
// and the folders below it; answers how many were removed.
size_t remove_stray_temporaries(const std::filesystem::path& folder);

// True for a name that a temporary of AtomicFile carries.
bool is_stray_temporary_name(std::string_view name);

// Writes all of `bytes` to `fd`, retrying short and interrupted writes.
Status write_all(int fd, std::string_view bytes);

}  // namespace thelib
