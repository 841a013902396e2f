/*
 * Reads templates from folders nested as scope, category and template below one root, either
 * listing a category or returning one content file. Both commands read their names first, then
 * pass them through join_inside, which yields a path only if it stays below the root; a refused
 * path and a path that does not exist get the same error. Listing builds each template's JSON as
 * text, sorts the records by name and joins them into one array text. Details of a failure go to
 * the log, while several errors returned to the caller are short fixed texts.
 */
#include "commands/template_cmd.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "functions/common.hpp"
#include "thelib/file_path.hpp"
#include "thelib/log.hpp"
#include "thelib/regular_file.hpp"
#include "thelib/sys.hpp"
#include "thelib/unicode_text.hpp"

namespace commands {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "project::commands::template_cmd";

// A text parameter; an absent key is logged under the command's function name.
Result<std::string> read_name(const CommandParams& params, std::string_view key, std::string_view fn) {
    // This only logs; whether the call fails is decided by require_string below.
    if (!find_param(params, key)) LOG_ERROR(kTarget, "fn {}: `{}` is required", fn, key);
    return require_string(params, key);
}

// The names joined below the templates folder, or nothing when the joined path,
// its "." and ".." resolved by text, would leave it (absolute names, ".." that
// climb above it, a NUL byte). Compared by path components, so a sibling
// folder whose name merely starts with the folder's name is outside.
std::optional<fs::path> join_inside(const fs::path& root, std::initializer_list<std::string_view> names) {
    fs::path joined = root;
    for (std::string_view name : names) {
        // File system calls take NUL-terminated names, so they would stop at such a byte and open
        // another path than the one checked here.
        if (name.find('\0') != std::string_view::npos) return std::nullopt;
        fs::path part{std::string(name)};
        // Appending a path that has a root can replace everything joined so far, so it is refused
        // before the join.
        if (part.has_root_path()) return std::nullopt;
        joined /= part;
    }
    fs::path base = root.lexically_normal();
    if (!base.has_filename()) base = base.parent_path();  // "a/b/" names the folder "a/b"
    // Normalising "./x" gives "x", so a root of "." has no component left to compare and becomes
    // an empty base.
    if (base == ".") base.clear();
    fs::path normal = joined.lexically_normal();
    // With an empty base the loop below compares nothing, so a path climbing out of a relative
    // root has to be caught here.
    if (!normal.empty() && *normal.begin() == "..") return std::nullopt;
    auto inside = normal.begin();
    // The base must be a full prefix of the result. With root /t/pack and the name "../pack2", the
    // components pack and pack2 differ and the path is refused.
    for (const auto& component : base) {
        if (inside == normal.end() || *inside != component) return std::nullopt;
        ++inside;
    }
    // Names that cancel out, such as "a" and "..", normalise to the root with a separator at its
    // end, which iterates as one empty component. Skipping it lets the next line return the root
    // itself.
    if (inside != normal.end() && inside->empty()) ++inside;  // a trailing separator
    if (inside == normal.end()) return root;
    fs::path relative;
    for (; inside != normal.end(); ++inside) relative /= *inside;
    // The tail is put back on the root as it was given, so the result keeps the root's own
    // spelling while "." and ".." in the names are already resolved.
    return root / relative;
}

Result<std::string> read_whole_file(const fs::path& path) {
    // Templates are small; the bound keeps a broken pack from filling memory.
    return thelib::read_regular_file(path, size_t{64} << 20);
}

// The picture's bytes as a JSON array text, one number per byte.
std::string byte_array_text(std::string_view bytes) {
    std::string text;
    // A byte needs at most three digits and a comma, plus two brackets for the whole array, so the
    // text never has to grow.
    text.reserve(bytes.size() * 4 + 2);
    text += '[';
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) text += ',';
        // Without the cast a byte of 0xFF could print as -1 where char is signed; with it the
        // bytes 0x00 and 0xFF give [0,255].
        text += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    text += ']';
    return text;
}

// One listed template; the name is held apart from the finished text so that sorting needs no
// parsing.
struct TemplateEntry {
    std::string name;
    std::string json_text;  // {"meta":..,"name":..,"preview":[..]}
};

// A folder whose meta.json can't be loaded gives nothing and is left out of the list. A preview
// that can't be read only logs a warning, and the template is listed with an empty array.
std::optional<TemplateEntry> read_template(const fs::path& folder, std::string name) {
    auto meta = functions::load_json_file(folder / "meta.json");
    if (!meta) {
        LOG_ERROR(kTarget, "load_json_file error: {}", meta.error().message);
        return std::nullopt;
    }
    const fs::path preview_path = folder / "preview.webp";
    std::string preview;
    if (auto bytes = read_whole_file(preview_path); bytes) {
        preview = std::move(*bytes);
    } else {
        LOG_WARN(kTarget, "failed to read preview file: {}, error: {}", preview_path.string(), bytes.error().message);
    }
    // The name is written into the text before it is moved into the entry below; the other way
    // round the text would get a moved-from name.
    std::string text = "{\"meta\":" + thelib::to_json_text(*meta) + ",\"name\":" + thelib::to_json_text(Json(name)) +
                       ",\"preview\":" + byte_array_text(preview) + "}";
    return TemplateEntry{std::move(name), std::move(text)};
}

}  // namespace

Result<CommandResult> list_templates(const CommandParams& params) {
    const fs::path root = TRY(thelib::get_templates_dir());
    const std::string scope = TRY(read_name(params, "scope", "list_templates"));
    const std::string category = TRY(read_name(params, "category", "list_templates"));

    auto folder = join_inside(root, {scope, category});
    // Used for the log only; when join_inside refused the names, this plain join shows what was
    // asked for and is not opened.
    const fs::path shown = folder ? *folder : root / scope / category;
    if (!folder || !thelib::file_path::path_kind(*folder).exists) {
        LOG_ERROR(kTarget, "Template category not found: {}", shown.string());
        return base::fail("Template category not found");
    }

    std::vector<TemplateEntry> entries;
    std::error_code ec;
    // The check above accepts anything that exists, so a plain file in the category's place is
    // turned down here through ec.
    fs::directory_iterator it(*folder, ec);
    if (ec) return base::fail(ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return base::fail(ec.message());
        // An entry whose kind can't be found out counts as no directory and is skipped; its own
        // error code keeps that from ending the listing.
        std::error_code kind_ec;
        if (!it->is_directory(kind_ec)) continue;
        if (auto entry = read_template(it->path(), it->path().filename().string()))
            entries.push_back(std::move(*entry));
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops without
    // running its body again and the error is seen only here.
    if (ec) return base::fail(ec.message());
    // Directory order is unspecified, so sorting gives callers a repeatable list.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TemplateEntry& a, const TemplateEntry& b) { return a.name < b.name; });

    // Joining ready texts avoids building a Json number for each preview byte; an empty category
    // gives [].
    std::string content = "[";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) content += ',';
        content += entries[i].json_text;
    }
    content += ']';
    return CommandResult::ok().with_content_json(std::move(content));
}

Result<CommandResult> load_template(const CommandParams& params) {
    const fs::path root = TRY(thelib::get_templates_dir());
    const std::string scope = TRY(read_name(params, "scope", "load_template"));
    const std::string category = TRY(read_name(params, "category", "load_template"));
    const std::string name = TRY(read_name(params, "template", "load_template"));
    const std::string content_file = TRY(read_name(params, "content_file", "load_template"));

    auto file = join_inside(root, {scope, category, name, content_file});
    const fs::path shown = file ? *file : root / scope / category / name / content_file;
    if (!file || !thelib::file_path::path_kind(*file).exists) {
        LOG_ERROR(kTarget, "Template content file not found: {}", shown.string());
        return base::fail("Template content file not found");
    }
    auto text = read_whole_file(*file);
    // JSON strings have to be UTF-8, so other bytes are turned into a read error here, before they
    // reach the answer.
    if (text && !thelib::is_valid_utf8(*text)) text = base::fail("stream did not contain valid UTF-8");
    if (!text) {
        LOG_ERROR(kTarget, "read content file error: {}", text.error().message);
        return base::fail("read content file error");
    }
    return CommandResult::ok().with_content(Json(std::move(*text)));
}

void register_template_commands(Router& router) {
    router.add("template.list_templates", list_templates);
    router.add("template.get_template_content", load_template);
}

}  // namespace commands
