/*
 * Counts the files under given paths, and deletes files picked by regular expressions. A clearing
 * run compiles all its patterns before it touches the first path, so a bad pattern fails the call
 * with nothing deleted. One Clearing record then goes through the paths in turn and gathers the
 * number that becomes the answer. Walking the folders and deleting are left to thelib.
 */
#include "commands/file_count_cmd.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "platform/folder_walk.hpp"
#include "thelib/clear_files.hpp"
#include "thelib/file_count.hpp"
#include "thelib/log.hpp"
#include "thelib/regex.hpp"

namespace commands {
namespace {

constexpr std::string_view kTarget = "project::commands::file_cmd";


using Patterns = std::vector<std::unique_ptr<RE2>>;

// A missing list, or one that is not an array, gives no patterns instead of an error. An empty
// pattern is refused because an empty expression matches any text and would choose every file.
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
        // RE2 objects can be neither copied nor moved, so the vector holds them through owning
        // pointers.
        patterns.push_back(std::move(*re));
    }
    return patterns;
}

// The match may lie anywhere in the text: "tmp" matches "my_tmp_1.txt", while "^tmp$" matches only
// "tmp". An empty list matches nothing, so a call without any patterns chooses no file.
bool any_match(const Patterns& patterns, std::string_view text) {
    for (const auto& re : patterns)
        if (RE2::PartialMatch(text, *re)) return true;
    return false;
}

struct Clearing {
    Patterns names;
    Patterns paths;
    bool dry_run = false;
    uint64_t count = 0;
};

// A file is deleted when a name pattern matches its name or a path pattern its
// path text. Deleting never reaches outside the folders the caller named.
Status clear_path(const std::string& path, Clearing& run) {
    thelib::ClearOptions options{
        .chosen = [&](const std::string& file,
                      std::string_view name) { return any_match(run.names, name) || any_match(run.paths, file); },
        .on_error =
            [](const platform::WalkError& failure) {
                // Failures to open or read a folder are logged; other kinds leave no log line
                // here.
                if (failure.what == platform::WalkFailure::open)
                    LOG_ERROR(kTarget, "Error reading directory:{},error:{}", failure.path, failure.error.message);
                if (failure.what == platform::WalkFailure::read)
                    LOG_ERROR(kTarget, "Error reading entry:{}", failure.error.message);
            },
    };
    options.dry_run = run.dry_run;
    // A failure ends the whole call, so the count gathered from earlier paths is not answered,
    // although a real run has already worked through those paths.
    run.count += TRY(thelib::clear_files(path, options));
    return {};
}

// The first of "input_paths", "paths", "input_dir", "input_file" that gives an element.
Result<std::vector<Json>> clear_path_list(const CommandParams& params) {
    // An empty array falls through to the next key, but a value of another type fails at once:
    // with "input_paths" [] and "input_dir" "/a", the list is just "/a".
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

// Elements that are empty or not texts are dropped without an error, whereas a missing or
// non-array list fails.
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
    // The count a run would answer, with nothing deleted: what a form shows before deleting.
    const Json* dry_run = find_param(params, "dry_run");
    // Only the JSON boolean true turns this on. The text "true" or the number 1 leaves it false,
    // and the files are then really deleted.
    run.dry_run = dry_run && dry_run->is_boolean() && dry_run->get<bool>();
    for (const Json& element : list) {
        if (!element.is_string() || element.get_ref<const std::string&>().empty()) continue;
        TRY_STATUS(clear_path(element.get<std::string>(), run));
    }
    CommandResult result = CommandResult::ok().with_content(run.count);
    // The count is answered twice, as a number in the content and as text in the message.
    result.message = std::to_string(run.count);
    return result;
}

void register_file_count_commands(Router& router) {
    router.add("file.count_files", file_count_files, CallKind::long_running);
    router.add("files.clear", files_clear, CallKind::long_running);
}

}  // namespace commands
