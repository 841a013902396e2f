#include "commands/file_count_cmd.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "thelib/file_count.hpp"
#include "thelib/file_path.hpp"
#include "thelib/log.hpp"
#include "thelib/regex.hpp"
#include "thelib/unicode_text.hpp"

namespace commands {
namespace {

constexpr std::string_view kTarget = "project::commands::file_cmd";


using Patterns = std::vector<std::unique_ptr<RE2>>;

Result<Patterns> compile_patterns(const Json* list, std::string_view kind) {
    Patterns patterns;
    if (!list || !list->is_array()) return patterns;
    for (const Json& element : *list) {
        if (!element.is_string() || element.get_ref<const std::string&>().empty())
            return base::fail(fmt::format("Invalid include {} patterns:{}", kind, thelib::debug_notation(element)));
        auto re = thelib::compile_regex(element.get_ref<const std::string&>());
        if (!re)
            return base::fail(fmt::format("Invalid include {} patterns:{},error:{}", kind,
                                            thelib::debug_notation(element), thelib::debug_quote(re.error().message)));
        patterns.push_back(std::move(*re));
    }
    return patterns;
}

bool any_match(const Patterns& patterns, std::string_view text) {
    for (const auto& re : patterns)
        if (RE2::PartialMatch(text, *re)) return true;
    return false;
}

struct Clearing {
    Patterns names;
    Patterns paths;
    uint64_t count = 0;
};

Status clear_file(const std::string& path, std::string_view name, Clearing& run) {
    if (name.empty()) return {};
    if (!any_match(run.names, name) && !any_match(run.paths, path)) return {};
    // unlink removes a link itself, never its target.
    if (unlink(path.c_str()) != 0) return base::fail(std::strerror(errno));
    run.count += 1;
    return {};
}

// The entries of a folder as full path texts, in listing order; failures are
// logged and skipped.
std::vector<std::string> list_folder(const std::string& folder) {
    std::vector<std::string> entries;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        LOG_ERROR(kTarget, "Error reading directory:{},error:{}", folder, std::strerror(errno));
        return entries;
    }
    std::string prefix = folder.ends_with('/') ? folder : folder + '/';
    while (true) {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (!entry) {
            if (errno != 0) LOG_ERROR(kTarget, "Error reading entry:{}", std::strerror(errno));
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !thelib::is_valid_utf8(name)) continue;
        entries.push_back(prefix + entry->d_name);
    }
    closedir(dir);
    return entries;
}

using FolderId = std::pair<dev_t, ino_t>;

// Depth first without recursion. Inside the tree a link to a folder is never
// entered: deleting must not reach outside the folders the caller named, and
// without followed links the walk cannot loop (the visited set also covers
// bind mounts that lead back into the tree).
Status clear_folder(const std::string& root, const struct stat& root_stat, Clearing& run) {
    struct Frame {
        std::vector<std::string> entries;
        size_t next = 0;
    };
    std::set<FolderId> visited{{root_stat.st_dev, root_stat.st_ino}};
    std::vector<Frame> stack;
    stack.push_back({list_folder(root), 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        std::string path = std::move(top.entries[top.next++]);
        struct stat own {};
        struct stat st {};
        if (lstat(path.c_str(), &own) != 0 || stat(path.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            TRY_STATUS(clear_file(path, thelib::file_path::file_name_of(path).value_or(""), run));
            continue;
        }
        if (!S_ISDIR(st.st_mode) || S_ISLNK(own.st_mode)) continue;
        if (!visited.insert({st.st_dev, st.st_ino}).second) continue;
        stack.push_back({list_folder(path), 0});
    }
    return {};
}

Status clear_path(const std::string& path, Clearing& run) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    if (S_ISREG(st.st_mode)) return clear_file(path, thelib::file_path::file_name_of(path).value_or(""), run);
    if (S_ISDIR(st.st_mode)) return clear_folder(path, st, run);
    return {};
}

// The first of "input_paths", "paths", "input_dir", "input_file" that gives an element.
Result<std::vector<Json>> clear_path_list(const CommandParams& params) {
    for (const char* key : {"input_paths", "paths"}) {
        const Json* list = find_param(params, key);
        if (!list) continue;
        if (!list->is_array()) return base::fail(fmt::format("{} must be an array", key));
        if (!list->empty()) return std::vector<Json>(list->begin(), list->end());
    }
    for (const char* key : {"input_dir", "input_file"})
        if (const Json* one = find_param(params, key)) return std::vector<Json>{*one};
    return base::fail("Missing parameter `input_paths`");
}

}  // namespace

Result<CommandResult> file_count_files(const CommandParams& params) {
    const Json* list = find_param(params, "input_paths");
    if (!list) return base::fail("`input_paths` is required");
    if (!list->is_array()) return base::fail("`input_paths` must be an array");
    std::vector<std::string> paths;
    for (const Json& element : *list)
        if (element.is_string() && !element.get_ref<const std::string&>().empty())
            paths.push_back(element.get<std::string>());
    Json counts = TRY(thelib::count_files(paths));
    return CommandResult::ok().with_content(std::move(counts));
}

Result<CommandResult> files_clear(const CommandParams& params) {
    std::vector<Json> list = TRY(clear_path_list(params));
    const Json* includes = find_param(params, "includes");
    Clearing run;
    run.names = TRY(compile_patterns(includes ? find_param(*includes, "name_patterns") : nullptr, "name"));
    run.paths = TRY(compile_patterns(includes ? find_param(*includes, "path_patterns") : nullptr, "path"));
    for (const Json& element : list) {
        if (!element.is_string() || element.get_ref<const std::string&>().empty()) continue;
        TRY_STATUS(clear_path(element.get<std::string>(), run));
    }
    CommandResult result = CommandResult::ok().with_content(run.count);
    result.message = std::to_string(run.count);
    return result;
}

void register_file_count_commands(Router& router) {
    router.add("file.count_files", file_count_files, CallKind::long_running);
    router.add("files.clear", files_clear, CallKind::long_running);
}

}  // namespace commands
