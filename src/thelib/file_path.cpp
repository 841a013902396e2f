/*
 * Takes paths apart and builds new ones as plain text, and looks at the disk where existence,
 * kinds or extensions matter. The text functions rest on trimmed_length and last_component, so
 * they agree on what trailing slashes and dots mean; ".." is never resolved. The extension
 * functions walk folders twice, first gathering extensions and then counting files and folders,
 * and add markers such as "/files" to the same set. Failures within those walks leave partial
 * results instead of an error.
 */
#include "thelib/file_path.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "platform/folder_walk.hpp"
#include "platform/folders.hpp"
#include "platform/uuid.hpp"
#include "thelib/json.hpp"
#include "thelib/log.hpp"
#include "thelib/unicode_text.hpp"

namespace thelib::file_path {
namespace {

constexpr std::string_view kTarget = "project::thelib::file_path";
constexpr size_t kMaxExtensions = 100;

// Length of the path once trailing separators and trailing "." components are
// gone. The root "/" and a leading "." of a relative path are kept.
size_t trimmed_length(std::string_view s) {
    size_t end = s.size();
    for (;;) {
        while (end > 1 && s[end - 1] == '/') --end;
        // Removing a "." bares the slash before it, hence another round: "a/b/./" shrinks to
        // "a/b/.", then "a/b/", then "a/b". The "." in ".." stays, as no slash stands directly
        // before it.
        if (end >= 2 && s[end - 1] == '.' && s[end - 2] == '/') {
            --end;
            continue;
        }
        return end;
    }
}

// The last component and where it starts, or nullopt for "", "/" and ".".
struct LastComponent {
    // An offset into the untrimmed path, which parent_of uses to cut off everything before the
    // name. The name is a view into the caller's text and must not outlive it.
    size_t start;
    std::string_view name;
};

std::optional<LastComponent> last_component(std::string_view s) {
    std::string_view t = s.substr(0, trimmed_length(s));
    if (t.empty() || t == "/" || t == ".") return std::nullopt;
    size_t slash = t.rfind('/');
    size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    return LastComponent{start, t.substr(start)};
}

std::optional<std::string> home_text() {
    auto home = platform::home_dir();
    if (!home) return std::nullopt;
    std::string text = home->string();
    // An empty home counts as no home. A home of "/" passes this test and becomes "" below, so
    // that adding "/x" gives "/x" and not "//x".
    if (text.empty()) return std::nullopt;
    while (!text.empty() && text.back() == '/') text.pop_back();  // "/" becomes ""
    return text;
}

bool valid_name(std::string_view name) { return is_valid_utf8(name); }

}  // namespace

// "a/b" gives "a", "/a" gives "/", and both "a" and "." give "", the current folder. Only "" and
// "/" have no parent.
std::optional<std::string> parent_of(std::string_view path) {
    auto last = last_component(path);
    if (!last) {
        std::string_view t = path.substr(0, trimmed_length(path));
        if (t == ".") return std::string();
        return std::nullopt;
    }
    std::string_view before = path.substr(0, last->start);
    return std::string(before.substr(0, trimmed_length(before)));
}

std::optional<std::string> file_name_of(std::string_view path) {
    auto last = last_component(path);
    // ".." names a folder elsewhere in the tree, so it is no file name, though parent_of still
    // accepts it as a component.
    if (!last || last->name == "..") return std::nullopt;
    return std::string(last->name);
}

PathKind path_kind(const fs::path& path) {
    struct stat st;
    // Links are followed. A lookup that fails for lack of permission gives the same default answer
    // as a missing path.
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, S_ISREG(st.st_mode), S_ISDIR(st.st_mode)};
}

SplitPath split_path(std::string_view path) {
    SplitPath out;
    out.parent = parent_of(path).value_or("");
    auto name = file_name_of(path);
    if (!name) return out;
    size_t dot = name->rfind('.');
    // A leading dot belongs to the name: ".profile" is all stem. Otherwise the last dot decides,
    // so "a.tar.gz" splits into "a.tar" and "gz".
    if (dot == std::string::npos || dot == 0) {
        out.stem = *name;
        return out;
    }
    out.stem = name->substr(0, dot);
    out.extension = name->substr(dot + 1);
    return out;
}

std::string join_path(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return fmt::format("{}{}", folder, name);
    return fmt::format("{}/{}", folder, name);
}

Status ensure_parent_dir(const fs::path& path) {
    auto parent = parent_of(path.native());
    if (!parent) return fail("Failed to get parent dir");
    // An empty parent is the current folder, so there is nothing to create; the root has no parent
    // at all and has failed above.
    if (parent->empty()) return {};
    std::error_code ec;
    fs::create_directories(*parent, ec);
    if (ec) return fail(ec.message());
    return {};
}

// Creates the folder if needed but not the file itself. With an empty folder the answer is a bare
// name, relative to the current folder.
Result<std::string> make_temp_file_path(const fs::path& folder, std::string_view extension) {
    // The extension comes from outside: it must not lead the name into another folder.
    if (extension.find('/') != std::string_view::npos) return fail("Failed to get temporary file path");
    std::string name = fmt::format("{}.{}", platform::uuid_v4(), extension);
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return fail(ec.message());
    }
    std::string joined = join_path(folder.native(), name);
    if (!is_valid_utf8(joined)) return fail("Failed to get temporary file path");
    return joined;
}

Result<std::string> make_unused_path(std::string_view path, std::optional<std::string> new_stem,
                                     std::optional<std::string> new_extension) {
    // A new stem or extension is a name, never a way into another folder.
    if ((new_stem && new_stem->find('/') != std::string::npos) ||
        (new_extension && new_extension->find('/') != std::string::npos))
        return fail("Invalid new file path");
    SplitPath parts = split_path(path);
    // Whatever the caller does not replace is kept from the given path. If "d/a.txt" exists, the
    // loop tries "d/a-1.txt", then "d/a-2.txt", and answers the first that lstat cannot find; the
    // file is not created.
    std::string stem = new_stem ? std::move(*new_stem) : parts.stem;
    std::string ext = new_extension ? std::move(*new_extension) : parts.extension;
    std::string candidate = join_path(parts.parent, fmt::format("{}.{}", stem, ext));
    if (!is_valid_utf8(candidate)) return fail("Invalid new file path");
    struct stat st;
    // lstat: a dangling link is an entry too, and writing to it would land elsewhere.
    for (uint64_t n = 1; ::lstat(candidate.c_str(), &st) == 0; ++n)
        candidate = join_path(parts.parent, fmt::format("{}-{}.{}", stem, n, ext));
    return candidate;
}

std::string to_home_relative(std::string_view path) {
    auto home = home_text();
    if (!home || path.empty()) return std::string(path);
    if (!path.starts_with(*home)) return std::string(path);
    std::string_view rest = path.substr(home->size());
    // The match must end at a component: with home "/home/u", the path "/home/u2/x" leaves "2/x"
    // and stays as it is, while "/home/u" itself becomes "~".
    if (!rest.empty() && rest.front() != '/') return std::string(path);
    return fmt::format("~{}", rest);
}

std::string from_home_relative(std::string_view path) {
    // "~" alone and forms like "~name/x" come back unchanged. Below, only the tilde is dropped, so
    // the slash after it joins home and rest.
    if (!path.starts_with("~/")) return std::string(path);
    auto home = home_text();
    if (!home) return std::string(path);
    return fmt::format("{}{}", *home, path.substr(1));
}

Status collect_extensions(const std::string& path, int64_t& walked_files, std::set<std::string>& extensions) {
    // Entries that cannot be looked up are skipped; a folder that cannot be
    // listed ends the walk.
    auto skip_lookups = [](const platform::WalkError& failure) {
        return failure.what == platform::WalkFailure::lookup ? platform::WalkNext::go_on : platform::WalkNext::stop;
    };
    platform::FolderWalker walker({.on_error = skip_lookups});
    return walker.walk(path, [&](const platform::WalkEntry& entry) {
        // The set is shared by all paths of one request, and an entry adds at most one extension,
        // so this check before each entry keeps it from passing the cap.
        if (extensions.size() >= kMaxExtensions) return platform::WalkNext::stop;
        if (entry.kind == platform::FileKind::file) {
            ++walked_files;
            std::string ext = split_path(entry.path).extension;
            // Lower case makes "JPG" and "jpg" one extension; files without one still count as
            // walked.
            if (!ext.empty()) extensions.insert(to_lower_unicode(ext));
        }
        return platform::WalkNext::go_on;
    });
}

void count_files_and_dirs(const std::vector<std::string>& paths, uint64_t& files, uint64_t& dirs) {
    // The caller only tells none, one and several apart, so the walk may end once both counts
    // reach 2. They are therefore not totals: a folder with thousands of files may report far
    // fewer.
    auto enough = [&] { return files > 1 && dirs > 1; };
    // One walker for all paths: a folder is counted once however often it is met.
    platform::FolderWalker walker({.on_error = [](const platform::WalkError&) { return platform::WalkNext::go_on; }});
    for (const auto& given : paths) {
        if (enough()) return;
        (void)walker.walk(given, [&](const platform::WalkEntry& entry) {
            if (enough()) return platform::WalkNext::stop;
            if (entry.kind == platform::FileKind::file) ++files;
            if (entry.kind == platform::FileKind::folder) ++dirs;
            return platform::WalkNext::go_on;
        });
    }
}

std::set<std::string> get_all_extensions(const std::set<std::string>& paths, int32_t limit_walk_file) {
    KindCounts counts;
    return get_all_extensions(paths, limit_walk_file, counts);
}

std::set<std::string> get_all_extensions(const std::set<std::string>& paths, int32_t limit_walk_file,
                                         KindCounts& counts) {
    // Quoting and joining every path is worth doing only when the line will be written.
    if (log::enabled(log::Level::debug, kTarget)) {
        std::string listed;
        for (const auto& p : paths) listed += (listed.empty() ? "" : ", ") + debug_quote(p);
        LOG_DEBUG(kTarget, "get_all_extensions for paths: {{{}}}. limit_walk_file: {}", listed, limit_walk_file);
    }
    std::set<std::string> result;
    int64_t walked = 0;
    for (const auto& path : paths) {
        (void)collect_extensions(path, walked, result);  // what was collected before a failure stays
        // The limit is compared between paths, so a walk already begun is not cut short by it.
        if (walked >= limit_walk_file) break;
    }
    // Extensions come from file names and cannot hold a slash, so these markers never clash with
    // one. They are added after the cap was applied and may take the set beyond it.
    if (paths.size() > 1) result.insert("/paths");
    uint64_t& files = counts.files;
    uint64_t& dirs = counts.dirs;
    // The counting below adds to what it finds, so values left from an earlier use of the struct
    // must go first.
    files = dirs = 0;
    count_files_and_dirs(std::vector<std::string>(paths.begin(), paths.end()), files, dirs);
    if (files == 1) result.insert("/file");
    if (files > 1) result.insert("/files");
    if (dirs == 1) result.insert("/dir");
    if (dirs > 1) result.insert("/dirs");
    return result;
}

std::vector<std::string> list_sub_dirs(const fs::path& folder) {
    std::vector<std::string> names;
    platform::FolderWalker walker({
        .max_depth = 1,
        .keep_name = valid_name,
        .on_error = [](const platform::WalkError&) { return platform::WalkNext::go_on; },
    });
    (void)walker.walk(folder, [&](const platform::WalkEntry& entry) {
        // Depth 0 is the folder itself and is not one of its own children.
        if (entry.depth == 1 && entry.kind == platform::FileKind::folder) names.emplace_back(entry.name);
        return platform::WalkNext::go_on;
    });
    return names;
}

}  // namespace thelib::file_path
