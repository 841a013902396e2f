/*
 * Unpacks a zip archive into a folder, one entry after another. unzip first notes which folder on
 * the way to the output is missing, lets extract do the work, and removes that folder again on
 * failure. For each entry, extract turns the stored name into path components, FolderChain opens
 * or creates their folders step by step from an open root, and the decoder passes the bytes
 * through PendingSink into a PendingFile, which is committed only after decoding has succeeded.
 */
#include "thelib/compress.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "thelib/log.hpp"
#include "thelib/pending_file.hpp"
#include "thelib/remove_below.hpp"
#include "thelib/zip_decode.hpp"
#include "thelib/zip_reader.hpp"

namespace thelib::compress {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "project::thelib::compress";

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Logs the text and wraps the same text as an error. FolderChain returns its failures unlogged, so
// that extract logs them once when it gives up.
Error logged(std::string text) {
    LOG_ERROR(kTarget, "{}", text);
    return Error{std::move(text)};
}

// The result is used in messages only; folders and files are reached through open descriptors, not
// through this path.
fs::path joined(const fs::path& root, const std::vector<std::string>& parts, size_t count) {
    fs::path path = root;
    for (size_t i = 0; i < count; ++i) path /= parts[i];
    return path;
}

// The folders of the entry being written, held open from the output folder
// down: consecutive entries of one folder reuse them, and every step is taken
// with O_NOFOLLOW, so a link is never passed through.
class FolderChain {
public:
    // Takes over `root_fd`, which the destructor closes.
    FolderChain(int root_fd, fs::path root) : root_fd_(root_fd), root_(std::move(root)) {}
    ~FolderChain() {
        for (auto& [name, fd] : chain_) ::close(fd);
        ::close(root_fd_);
    }
    // A copy would close the same descriptors a second time.
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;

    // The folder parts[0..count), created where missing; the error names the
    // folder that failed.
    Result<int> enter(const std::vector<std::string>& parts, size_t count) {
        // With a/b open and a/c wanted, `common` is 1: b is closed, a is kept, and only c is
        // opened.
        size_t common = 0;
        while (common < chain_.size() && common < count && chain_[common].first == parts[common]) ++common;
        while (chain_.size() > common) {
            ::close(chain_.back().second);
            chain_.pop_back();
        }
        for (size_t i = common; i < count; ++i) {
            const int parent = chain_.empty() ? root_fd_ : chain_.back().second;
            auto fd = open_child(parent, parts[i]);
            if (!fd)
                return fail(fmt::format("Failed to create directory {}: {}", joined(root_, parts, i + 1).string(),
                                        fd.error().message));
            // Recorded as soon as it is open, so a failure at a later part leaves a chain that
            // still matches the open folders and is closed with them.
            chain_.emplace_back(parts[i], *fd);
        }
        // The descriptor stays owned by the chain: the caller must not close it, and a later enter
        // may.
        return chain_.empty() ? root_fd_ : chain_.back().second;
    }

private:
    static Result<int> open_child(int parent, const std::string& name) {
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(parent, name.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT) {
            // EEXIST is no failure: something else made the name since the first openat, and the
            // second openat decides whether it is a folder.
            if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return fail(system_text(errno));
            fd = ::openat(parent, name.c_str(), kFlags);
        }
        if (fd >= 0) return fd;
        // Saved first, because fstatat may overwrite errno.
        const int err = errno;
        struct stat st{};
        // ENOTDIR is also the answer for a plain file in the way, so the entry itself is looked at
        // before the message speaks of a link.
        if ((err == ELOOP || err == ENOTDIR) && ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            return fail("the path passes through a symbolic link, which is not followed");
        return fail(system_text(err));
    }

    int root_fd_;
    fs::path root_;
    // Each folder was opened inside the one before it, the first inside root_fd_, so folders may
    // only be dropped from the back.
    std::vector<std::pair<std::string, int>> chain_;
};

class PendingSink : public zip::Sink {
public:
    explicit PendingSink(PendingFile& file) : file_(file) {}
    Status write(const uint8_t* data, size_t size) override { return file_.write(data, size); }

private:
    PendingFile& file_;
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// "C:\a\..\b.txt" gives {"a", "b.txt"}: ".." is dropped and does not take "a" with it.
// "\\server\share\x" gives {"x"}. The result is empty when nothing usable is left, as for ".." or
// "/".
std::vector<std::string> sanitize_entry_name(std::string_view name) {
    if (auto nul = name.find('\0'); nul != std::string_view::npos) name = name.substr(0, nul);
    const bool share = name.size() >= 2 && is_separator(name[0]) && is_separator(name[1]);
    if (!share && name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        name.remove_prefix(2);  // a drive prefix
    std::vector<std::string> parts;
    int prefix_left = share ? 2 : 0;  // "\\server\share" names no folder of ours
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        std::string_view part = name.substr(start, end - start);
        if (!part.empty() && prefix_left > 0) {
            --prefix_left;
        } else if (!part.empty() && part != "." && part != "..") {
            parts.emplace_back(part);
        }
        // Steps over the separator; after the last part this is size + 1, which ends the loop.
        start = end + 1;
    }
    return parts;
}

namespace {

// The highest folder on the way to `dir` that does not exist yet, or "" when
// `dir` exists or its state cannot be told: what an extraction creates and so
// may remove again.
fs::path first_missing_folder(const std::string& dir) {
    fs::path path(dir);
    if (!path.has_filename()) path = path.parent_path();  // "a/b/" names "a/b"
    fs::path missing;
    // Climbs until the path is used up ("" for a relative one) or only the root is left. For
    // "x/new/sub" with just x present, `missing` goes from "x/new/sub" to "x/new", which is
    // returned when x is found.
    while (path.has_filename()) {
        const fs::path name = path.filename();
        // The parent of such a path as text need not be its parent on disk, so nothing is claimed
        // as ours.
        if (name == "." || name == "..") return {};
        struct stat st{};
        // lstat lets a dangling link count as existing, so it is never taken for a folder this
        // call creates.
        if (::lstat(path.c_str(), &st) == 0) return missing;
        if (errno != ENOENT) return {};
        missing = path;
        path = path.parent_path();
    }
    return missing;
}

// A path of one component has no parent text, so it is removed below ".". A failed removal is only
// logged, and the caller still gets the extraction's own error.
void remove_created(const fs::path& created) {
    const fs::path parent = created.has_parent_path() ? created.parent_path() : fs::path(".");
    if (auto removed = remove_below(parent, created.filename()); !removed)
        LOG_WARN(kTarget, "Failed to remove {} after the failed extraction: {}", created.string(),
                 removed.error().message);
}

Status extract(const std::string& archive_path, const std::string& output_dir) {
    LOG_DEBUG(kTarget, "Unzipping {} to {}", archive_path, output_dir);
    std::error_code ec;
    // Done before the archive is opened, so even an unreadable archive can leave new folders,
    // which unzip then removes.
    fs::create_directories(output_dir, ec);
    if (ec) return std::unexpected(logged(fmt::format("Failed to create directory {}: {}", output_dir, ec.message())));

    auto source = zip::FileSource::open(archive_path);
    if (!source)
        return std::unexpected(logged(fmt::format("Failed to open file {}: {}", archive_path, source.error().message)));
    auto archive = zip::Archive::read(**source);
    if (!archive)
        return std::unexpected(
            logged(fmt::format("Failed to read zip archive {}: {}", archive_path, archive.error().message)));

    // No O_NOFOLLOW here: the output folder itself may be a link, and only what lies below it is
    // opened without following links.
    const int root_fd = ::open(output_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0)
        return std::unexpected(
            logged(fmt::format("Failed to create directory {}: {}", output_dir, system_text(errno))));
    FolderChain folders(root_fd, output_dir);
    zip::EntryDecoder decoder;

    for (const auto& entry : archive->entries()) {
        // Runs for folder entries too, so a failure here ends the extraction whatever the kind of
        // entry.
        const zip::EntryData data = TRY(archive->open(**source, entry));
        const std::vector<std::string> parts = sanitize_entry_name(entry.name);
        const fs::path out_path = joined(output_dir, parts, parts.size());

        if (entry.is_dir()) {
            auto dir = folders.enter(parts, parts.size());
            if (!dir) return std::unexpected(logged(dir.error().message));
            continue;
        }
        // A file needs a name of its own, and parts.back() below needs at least one part. A file
        // entry called ".." ends here.
        if (parts.empty())
            return std::unexpected(
                logged(fmt::format("Failed to create file {}: {}", out_path.string(), system_text(EISDIR))));
        // All parts but the last are folders; for a file at the top the count is 0 and enter
        // answers the root.
        auto dir = folders.enter(parts, parts.size() - 1);
        if (!dir) return std::unexpected(logged(dir.error().message));
        auto file = PendingFile::create_in(*dir, parts.back());
        if (!file)
            return std::unexpected(
                logged(fmt::format("Failed to create file {}: {}", out_path.string(), file.error().message)));
        PendingSink sink(*file);
        if (auto copied = decoder.decode(**source, entry, data, sink); !copied)
            return std::unexpected(
                logged(fmt::format("Failed to copy file {}: {}", out_path.string(), copied.error().message)));
        // Reached only when decode succeeded, so a file that failed to decode never gets its final
        // name.
        if (auto placed = file->commit(); !placed)
            return std::unexpected(
                logged(fmt::format("Failed to create file {}: {}", out_path.string(), placed.error().message)));
    }
    return {};
}

}  // namespace

Status unzip(const std::string& archive_path, const std::string& output_dir) {
    // A failure leaves no half-filled folder of ours behind; what was there
    // before stays as it is.
    const fs::path created = first_missing_folder(output_dir);
    auto done = extract(archive_path, output_dir);
    // `created` had to be worked out before extract ran, since afterwards the new folders look
    // like old ones. When it is empty, nothing is removed.
    if (!done && !created.empty()) remove_created(created);
    return done;
}

}  // namespace thelib::compress
