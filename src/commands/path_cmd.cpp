/*
 * Answers requests about paths: testing, splitting, joining, listing, showing, deleting and
 * describing them. The handlers check the JSON parameters with small local helpers and leave most
 * path work to the file_path and file_find libraries. Deletion is the strictest part: it resolves
 * where each path really lies, compares that with the application's data folder, and only then
 * chooses between refusal, direct removal and the trash. Descriptions of large selections are
 * built directly as JSON text to save memory.
 */
#include "commands/path_cmd.hpp"


#include <set>

#include "functions/matcher.hpp"
#include "platform/reveal.hpp"
#include "platform/trash.hpp"
#include "thelib/file_find.hpp"
#include "thelib/file_path.hpp"
#include "thelib/log.hpp"
#include "thelib/remove_below.hpp"
#include "thelib/sys.hpp"
#include "thelib/unicode_text.hpp"

namespace commands {
namespace {

namespace fs = std::filesystem;
namespace fp = thelib::file_path;

constexpr std::string_view kTarget = "project::commands::path_cmd";


// Lenient flag: a value of another type counts as false, where optional_bool would refuse the
// request.
bool is_true(const CommandParams& params, std::string_view key) {
    const Json* value = find_param(params, key);
    return value && value->is_boolean() && value->get<bool>();
}

// An optional boolean: absent is false, anything but a boolean is refused.
Result<bool> optional_bool(const CommandParams& params, std::string_view key) {
    const Json* value = find_param(params, key);
    if (!value) return false;
    if (!value->is_boolean()) return base::fail(fmt::format("{} must be a boolean", key));
    return value->get<bool>();
}

// An optional text: absent is nullopt, anything but a text is refused.
Result<std::optional<std::string>> optional_text(const CommandParams& params, std::string_view key) {
    const Json* value = find_param(params, key);
    if (!value) return std::optional<std::string>();
    if (!value->is_string()) return base::fail(fmt::format("{} must be a string", key));
    return std::optional<std::string>(value->get<std::string>());
}

// Turns a non-text element into an empty text, so callers can drop or keep it without a type
// error.
std::string text_or_empty(const Json& element) { return element.is_string() ? element.get<std::string>() : ""; }

// Applies convert to each element of "input_paths" and keeps the order, so result i belongs to
// input i. One element that is not text fails the whole call, since skipping it would shift the
// results after it. An empty array gives an empty array.
template <class Convert>
Result<CommandResult> convert_input_paths(const CommandParams& params, Convert convert) {
    const Json* input = find_param(params, "input_paths");
    if (!input) return base::fail("input_paths is required");
    if (!input->is_array()) return base::fail("input_paths must be an array");
    Json converted = Json::array();
    for (const auto& element : *input) {
        if (!element.is_string())
            return base::fail(fmt::format("path must be a string: {}", thelib::debug_notation(element)));
        converted.push_back(convert(element.get_ref<const std::string&>()));
    }
    return CommandResult::ok().with_content(std::move(converted));
}

// Sets only the folder and the form of the results; the pattern and the ignore flags keep the
// defaults of FindRequest.
Result<std::vector<std::string>> list_folder(const std::string& folder, bool full_paths) {
    thelib::FindRequest request;
    request.folder = folder;
    request.is_full_path = full_paths;
    return thelib::find_files(request);
}

// Where a path to delete really is: its folder with every link resolved, then
// its own name, which is never followed. ".." and "." are settled first.
fs::path real_location(const std::string& text) {
    std::error_code ec;
    fs::path path = fs::absolute(text, ec);
    if (ec) path = text;
    path = path.lexically_normal();
    // After normalising, "/home/u/x/../link/" is "/home/u/link/", whose file name is empty. Taking
    // the parent gives "/home/u/link", so the last name is the entry itself.
    if (path.filename().empty() && path.has_relative_path()) path = path.parent_path();
    if (!path.has_relative_path()) return path;  // the root itself
    // Only the parent is resolved. If the last name were resolved too, deleting a link would
    // delete its target instead of the link.
    fs::path folder = fs::weakly_canonical(path.parent_path(), ec);
    if (ec) return path;
    return folder / path.filename();
}

// Tells whether path equals folder or lies below it, comparing whole components instead of
// characters: "/data/app2" is not inside "/data/app", though the text begins the same. Both paths
// should be normalised first, because ".." is compared as a plain name.
bool is_inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (const auto& part : folder) {
        if (part.empty()) break;  // a trailing separator ends the folder
        if (p == path.end() || *p != part) return false;
        ++p;
    }
    return true;
}

// Collects the texts to delete from "input_paths", or from "paths" only when the first key is
// absent. An "input_paths" that is present wins even when empty, and null there is refused because
// it is not an array.
Result<std::vector<std::string>> delete_list(const CommandParams& params) {
    const Json* list = find_param(params, "input_paths");
    if (list && !list->is_array()) return base::fail("input_paths must be an array");
    if (!list) {
        list = find_param(params, "paths");
        if (list && !list->is_array()) return base::fail("paths must be an array");
    }
    if (!list) return base::fail("parameter `input_paths` or `paths` is required");
    std::vector<std::string> paths;
    for (const auto& element : *list) {
        // Empty and non-text elements are skipped here, so they neither fail the request nor count
        // as handled.
        std::string text = text_or_empty(element);
        if (!text.empty()) paths.push_back(std::move(text));
    }
    return paths;
}

// One path's record as JSON text, its keys in byte order as every object of
// the system writes them. A selection may hold hundreds of thousands of
// paths: written as text, a record costs its own bytes, where a tree of JSON
// nodes took a few kilobytes.
void append_parsed_path(std::string& out, const std::string& full) {
    const auto parts = fp::split_path(full);
    const fp::PathKind kind = fp::path_kind(full);
    // Each key piece brings its own punctuation, the opening brace or a leading comma, so the
    // calls below must stay in this order to give valid JSON.
    auto text = [&out](const char* key, std::string_view value) {
        out += key;
        thelib::append_json_string(out, value);
    };
    auto flag = [&out](const char* key, bool value) {
        out += key;
        out += value ? "true" : "false";
    };
    text("{\"dir\":", parts.parent);
    // A folder has no extension here: "photos.old" gives an empty "ext" when it is a folder and
    // "old" when it is a file.
    text(",\"ext\":", kind.is_dir ? std::string_view() : std::string_view(parts.extension));
    text(",\"full\":", full);
    flag(",\"is_dir\":", kind.is_dir);
    flag(",\"is_exist\":", kind.exists);
    flag(",\"is_file\":", kind.is_file);
    text(",\"rel_full\":", fp::to_home_relative(full));
    text(",\"stem\":", parts.stem);
    out += '}';
}

}  // namespace

Result<CommandResult> path_exists(const CommandParams& params) {
    std::string path = TRY(get_param_value({"input_path", "path"}, params));
    return CommandResult::ok().with_content(fp::path_kind(path).exists);
}

Result<CommandResult> path_relative_with_home_dir(const CommandParams& params) {
    return convert_input_paths(params, [](const std::string& path) { return fp::to_home_relative(path); });
}

Result<CommandResult> path_absolute_with_home_dir(const CommandParams& params) {
    return convert_input_paths(params, [](const std::string& path) { return fp::from_home_relative(path); });
}

// Works for paths that do not exist too, as no file state is asked for. The extension is
// lower-cased, the other parts keep their case.
Result<CommandResult> path_split(const CommandParams& params) {
    std::string path = TRY(get_param_value({"file_path", "path"}, params));
    auto parts = fp::split_path(path);
    return CommandResult::ok().with_content(
        Json{{"dir", parts.parent}, {"stem", parts.stem}, {"ext", thelib::to_lower_unicode(parts.extension)}});
}

// Describes one path whether or not it exists; a missing one still gets its name parts, with the
// state in the three flags.
Result<CommandResult> path_read(const CommandParams& params) {
    std::string path = TRY(get_param_value({"file_path", "path"}, params));
    bool want_names = is_true(params, "list_sub_names");
    bool want_paths = is_true(params, "list_sub_paths");
    fp::PathKind kind = fp::path_kind(path);
    auto parts = fp::split_path(path);
    Json info = {
        {"is_exists", kind.exists},
        {"is_file", kind.is_file},
        {"is_dir", kind.is_dir},
        {"parent_dir", parts.parent},
        {"file_name", fp::file_name_of(path).value_or("")},
        {"file_stem", parts.stem},
        {"file_ext", thelib::to_lower_unicode(parts.extension)},
    };
    // The two lists appear only when asked for and the path is a folder; otherwise the key is left
    // out. A listing that fails makes the whole call fail.
    if (want_names && kind.is_dir) info["sub_names"] = TRY(list_folder(path, false));
    if (want_paths && kind.is_dir) info["sub_paths"] = TRY(list_folder(path, true));
    return CommandResult::ok().with_content(std::move(info));
}

// The extension keys are tried in order, but an unusable value stops the search: {"ext": "",
// "format": "png"} keeps the input's own extension, as the empty "ext" is an error before "format"
// is read.
Result<CommandResult> path_make_unused_path(const CommandParams& params) {
    std::string path = TRY(get_param_value({"input_file", "input_path"}, params));
    // Any unusable extension parameter means "keep the input's own".
    auto ext = get_param_value({"ext", "extension", "to_format", "format"}, params);
    std::optional<std::string> new_ext = ext ? std::optional<std::string>(*ext) : std::nullopt;
    std::string unused = TRY(fp::make_unused_path(path, std::nullopt, std::move(new_ext)));
    return CommandResult::ok().with_content(std::move(unused));
}

// Reduces the request to paths that exist now, expanding the home-relative form before the test,
// because the file system does not know that form. Empty, non-text and missing entries are dropped
// silently; only a missing or non-array list is an error.
Result<std::vector<std::string>> paths_to_locate(const CommandParams& params) {
    const Json* input = find_param(params, "input_paths");
    if (!input || !input->is_array()) return base::fail("Missing input_paths");
    std::vector<std::string> existing;
    for (const auto& element : *input) {
        if (!element.is_string() || element.get_ref<const std::string&>().empty()) continue;
        std::string path = fp::from_home_relative(element.get_ref<const std::string&>());
        if (fp::path_kind(path).exists) existing.push_back(std::move(path));
    }
    return existing;
}

Result<CommandResult> path_locate(const CommandParams& params) {
    // A press that shows nothing must say so: the interface toasts the failure.
    for (const auto& path : TRY(paths_to_locate(params))) {
        // The first path that cannot be shown ends the loop, so the ones after it are not tried.
        if (Status shown = platform::reveal_in_file_manager(path); !shown)
            return fail(fmt::format("Could not show {} in a file manager: {}", path, shown.error().message));
    }
    return CommandResult::ok();
}

Result<CommandResult> path_locate_app_data_dir(const CommandParams&) {
    fs::path data = TRY(thelib::get_app_data_dir());
    // JSON text has to be valid UTF-8, while a folder name on disk may hold any bytes, so the name
    // is checked before it becomes a JSON string.
    if (!thelib::is_valid_utf8(data.native())) return base::fail("path contains invalid UTF-8 characters");
    // Goes through the ordinary handler, so the existence filter and the failure message are the
    // same as for paths given by the caller.
    return path_locate(Json{{"input_paths", Json::array({data.native()})}});
}

// Joins by text alone, without settling "." or "..": ["a", "b/", "c"] gives "a/b/c", and ["a",
// "/b", "c"] gives "/b/c".
Result<CommandResult> path_join(const CommandParams& params) {
    const Json* parts = find_param(params, "parts");
    if (!parts) return base::fail("`parts` is required");
    if (!parts->is_array()) return base::fail("`parts` must be an array");
    // Built in place: copying the path so far for each part made many parts quadratic.
    std::string joined;
    bool first = true;
    for (const auto& element : *parts) {
        std::string_view part = element.is_string() ? std::string_view(element.get_ref<const std::string&>()) : "";
        if (first || part.starts_with('/')) {
            joined.assign(part);  // an absolute part starts the path afresh
        } else {
            // The separator is added only where one is needed. An empty or non-text part after "a"
            // therefore leaves "a/", and a following "b" gives "a/b" with no doubled slash.
            if (!joined.empty() && joined.back() != '/') joined += '/';
            joined += part;
        }
        first = false;
    }
    LOG_DEBUG(kTarget, "joined path: {}", thelib::debug_quote(joined));
    return CommandResult::ok().with_content(std::move(joined));
}

Result<CommandResult> dir_list(const CommandParams& params) {
    thelib::FindRequest request;
    request.folder = TRY(get_param_value({"input_dir", "dir"}, params));
    // Without a "pattern" the request keeps its default; a value that is not text, null included,
    // is refused.
    if (const Json* pattern = find_param(params, "pattern")) {
        if (!pattern->is_string()) return base::fail("regex `pattern` must be a string");
        request.pattern = pattern->get<std::string>();
    }
    // These flags are strict: a value such as "true" in quotes is an error and not a silent false,
    // so a mistyped filter cannot change the listing unnoticed.
    request.is_full_path = TRY(optional_bool(params, "is_full_path"));
    request.ignore_file = TRY(optional_bool(params, "ignore_file"));
    request.ignore_dir = TRY(optional_bool(params, "ignore_dir"));
    return CommandResult::ok().with_content(TRY(thelib::find_files(request)));
}

Result<CommandResult> path_new_temp_file_path(const CommandParams& params) {
    auto ext = TRY(optional_text(params, "ext"));
    // The second name counts only when the first is absent. An empty "ext" is present, so it is
    // passed on as it is and "tmp" is not used.
    if (!ext) ext = TRY(optional_text(params, "extension"));
    auto folder = TRY(optional_text(params, "parent_dir"));
    if (!folder) folder = TRY(optional_text(params, "dir"));
    fs::path dir;
    // An empty folder text is treated like an absent one and leads to ".temp" in the data folder.
    if (folder && !folder->empty()) {
        dir = *folder;
    } else {
        auto data = thelib::get_app_data_dir();
        if (!data) return base::fail(fmt::format("Can't get dir for temp file: {}", data.error().message));
        dir = *data / ".temp";
    }
    std::string path = TRY(fp::make_temp_file_path(dir, ext.value_or("tmp")));
    return CommandResult::ok().with_content(std::move(path));
}

// Deletes in two passes: the first sorts every path into own files or trash and may refuse the
// request, the second acts. One refused path therefore stops the call before anything is removed.
Result<CommandResult> path_delete(const CommandParams& params) {
    std::vector<std::string> paths = TRY(delete_list(params));
    fs::path data = TRY(thelib::get_app_data_dir());
    std::error_code ec;
    // The data folder is resolved like the parents of the paths below; if it were not, a link on
    // the way to it would make its own files look foreign.
    fs::path data_real = fs::weakly_canonical(data, ec);
    if (ec) data_real = data.lexically_normal();

    // Every path is judged before any is touched.
    std::vector<fs::path> own;  // below the data folder, relative to it
    std::vector<fs::path> to_trash;
    for (const auto& text : paths) {
        // A relative path would be taken from the working folder, which the caller does not see.
        if (!text.starts_with('/')) return base::fail(fmt::format("Refusing to delete a relative path: {}", text));
        fs::path real = real_location(text);
        // The arguments are swapped on purpose: this asks whether the data folder lies in the path
        // to delete. With data in "/home/u/.app", both "/home/u/.app" and "/home/u" are refused.
        if (is_inside(data_real, real))
            return base::fail(fmt::format("Refusing to delete the data folder or a folder that holds it: {}", text));
        if (is_inside(real, data_real)) {
            // For data in "/home/u/.app", the path "/home/u/.app/.temp/x.tmp" becomes
            // ".temp/x.tmp". The data folder itself was refused above, so this is never just ".".
            own.push_back(real.lexically_relative(data_real));
            continue;
        }
        to_trash.push_back(std::move(real));
    }

    // Our own files are removed at once; the user's go to the trash, where
    // they can be restored. Removal walks down from the data folder and never
    // follows a link, so a folder swapped for one meanwhile cannot lead it out.
    uint64_t handled = 0;
    for (const auto& relative : own) {
        // A failure here or in the trash loop ends the call with an error; what was handled before
        // it stays deleted, and the count is not reported.
        TRY(thelib::remove_below(data_real, relative));
        ++handled;
    }
    for (const auto& path : to_trash) {
        TRY_STATUS(platform::move_to_trash(path));
        ++handled;
    }
    return CommandResult::ok().with_content(handled);
}

// Describes a whole selection in one answer: the kind tokens, the functions that accept them, two
// flags and a record for each distinct path.
Result<CommandResult> path_parse_for_task(const CommandParams& params) {
    const Json* input = find_param(params, "input_paths");
    if (!input || !input->is_array()) return base::fail("Missing input_paths");
    std::set<std::string> distinct;
    // The set drops duplicates and sorts by bytes, so the answer does not follow the order of the
    // request. Elements that are not text all fall together into one empty path.
    for (const auto& element : *input) distinct.insert(text_or_empty(element));

    // The counts behind the kind tokens are the ones the two flags need: one walk for both.
    fp::KindCounts counts;
    // Fills counts as well as returning the tokens, so it must run before the flags below are
    // written.
    std::set<std::string> tokens = fp::get_all_extensions(distinct, 500, counts);

    // Written as text, keys in byte order; "paths" last, in the set's order,
    // which is byte order too.
    std::string out = "{\"file_exts\":" + thelib::to_json_text(Json(tokens));
    out += ",\"file_functions\":" + thelib::to_json_text(functions::get_supported_functions(tokens));
    // True from the second folder on: one folder and three files give false here and true for
    // "is_multiple_files".
    out += std::string(",\"is_multiple_dirs\":") + (counts.dirs > 1 ? "true" : "false");
    out += std::string(",\"is_multiple_files\":") + (counts.files > 1 ? "true" : "false");
    out += ",\"paths\":[";
    bool first = true;
    for (const auto& full : distinct) {
        if (!first) out += ',';
        first = false;
        append_parsed_path(out, full);
    }
    out += "]}";
    // The text is handed over as finished JSON; with_content would take it as a plain string value
    // and quote it.
    return CommandResult::ok().with_content_json(std::move(out));
}

// The two calls that reach the file manager and the one that deletes are marked long_running; the
// others take the router's default kind.
void register_path_commands(Router& router) {
    router.add("path.exists", path_exists);
    router.add("path.relative.with_home_dir", path_relative_with_home_dir);
    router.add("path.absolute.with_home_dir", path_absolute_with_home_dir);
    router.add("path.split", path_split);
    router.add("path.read", path_read);
    router.add("path.make_unused_path", path_make_unused_path);
    router.add("path.locate", path_locate, CallKind::long_running);
    router.add("path.locate.app_data_dir", path_locate_app_data_dir, CallKind::long_running);
    router.add("path.join", path_join);
    router.add("dir.list", dir_list);
    router.add("path.new_temp_file_path", path_new_temp_file_path);
    router.add("path.delete", path_delete, CallKind::long_running);
    router.add("path.parse_for_task", path_parse_for_task);
}

}  // namespace commands
