#pragma once
// Path operations the command families share, on the POSIX grammar: "/"
// separates (repeats count as one, a trailing one is ignored), "\" is an
// ordinary name character, a "." component inside a path is dropped and ".."
// stays a component. The home marker is "~/".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace thelib::file_path {

namespace fs = std::filesystem;

struct SplitPath {
    std::string parent;     // "" when there is none
    std::string stem;       // "" when there is no file name
    std::string extension;  // without the dot; "" when none
    bool operator==(const SplitPath&) const = default;
};

// What the file system says of a path with links followed; a path whose
// information cannot be read (missing, dangling link, no access) does not exist.
struct PathKind {
    bool exists = false;
    bool is_file = false;
    bool is_dir = false;
};
PathKind path_kind(const fs::path& path);

// Parent folder, stem and extension, each a piece of the given text.
// "archive.tar.gz" -> ("", "archive.tar", "gz"); ".gitignore" has no extension.
SplitPath split_path(std::string_view path);

// The parent of a path as text, or nullopt when it has none ("" and "/").
// A single relative component has the empty parent.
std::optional<std::string> parent_of(std::string_view path);

// The last component when it is an ordinary name (not "..", ".", or the root).
std::optional<std::string> file_name_of(std::string_view path);

// folder + "/" + name; no separator is added after an empty folder or one
// that already ends with "/".
std::string join_path(std::string_view folder, std::string_view name);

// Creates the parent folders of a file path. "Failed to get parent dir" when
// the path has none; the system's text when a folder cannot be made.
Status ensure_parent_dir(const fs::path& path);

// folder/<uuid v4>.<extension> after creating the folder; the file is not made.
Result<std::string> make_temp_file_path(const fs::path& folder, std::string_view extension);

// The first of stem.ext, stem-1.ext, stem-2.ext ... beside the path under which
// nothing exists (a dangling link counts as something). Nothing is created.
Result<std::string> make_unused_path(std::string_view path, std::optional<std::string> new_stem = std::nullopt,
                                     std::optional<std::string> new_extension = std::nullopt);

// "/home/ann/docs" -> "~/docs" and "/home/ann" -> "~" for the home /home/ann;
// only a leading home folder followed by "/" or the end is replaced.
std::string to_home_relative(std::string_view path);

// "~/docs" -> "/home/ann/docs"; only the leading "~/" is expanded, and a lone
// "~" is left as it is.
std::string from_home_relative(std::string_view path);

// The lower-cased extensions found in the paths and below them (at most 100),
// plus "/paths" for more than one path and "/file", "/files", "/dir", "/dirs"
// by the counts of files and folders. Given paths stop being visited once
// limit_walk_file files were seen.
std::set<std::string> get_all_extensions(const std::set<std::string>& paths, int32_t limit_walk_file);

// The files and folders counted for the kind tokens (see count_files_and_dirs).
struct KindCounts {
    uint64_t files = 0;
    uint64_t dirs = 0;
};

// The same, and the counts behind the kind tokens, so a caller needs no second walk.
std::set<std::string> get_all_extensions(const std::set<std::string>& paths, int32_t limit_walk_file,
                                         KindCounts& counts);

// Adds the extensions of one path (a file, or a folder walked to its end) to
// the set and the files seen to the counter; stops adding at 100 extensions.
Status collect_extensions(const std::string& path, int64_t& walked_files, std::set<std::string>& extensions);

// Counts files and folders in and below the paths, stopping as soon as both
// counts exceed 1. Unreadable entries are skipped.
void count_files_and_dirs(const std::vector<std::string>& paths, uint64_t& files, uint64_t& dirs);

// Names of the folders (links followed) in a folder, in listing order; empty
// when it is not a readable folder.
std::vector<std::string> list_sub_dirs(const fs::path& folder);

}  // namespace thelib::file_path
