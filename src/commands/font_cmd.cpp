/*
 * Lists the fonts below one fonts folder, with the names stored inside each font file, sorted by
 * full name. The command picks the folder, walk_files hands each file's path to list_fonts_in, and
 * that filters by extension before read_font_info opens the file. A font that cannot be opened or
 * parsed is logged and left out, so one broken file does not spoil the list.
 */
#include "commands/font_cmd.hpp"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include "platform/folder_walk.hpp"
#include "platform/folders.hpp"
#include "thelib/file_path.hpp"
#include "thelib/font_names.hpp"
#include "thelib/log.hpp"
#include "thelib/unicode_text.hpp"

namespace commands {
namespace {

namespace fs = std::filesystem;
namespace fp = thelib::file_path;

constexpr std::string_view kTarget = "project::commands::font_cmd";
// These four are ids of the OpenType name table, where a record is told apart by its language and
// by the kind of name it holds.
constexpr uint16_t kEnglishUs = 1033;
constexpr uint16_t kChinesePrc = 2052;
constexpr uint16_t kFamilyName = 1;
constexpr uint16_t kFullName = 4;

std::string valid_or_empty(const std::string& text) { return thelib::is_valid_utf8(text) ? text : std::string(); }

// "exts": absent or empty reads every file; an element that is not a text
// stands for files without an extension.
Result<std::set<std::string>> read_extension_filter(const Json* exts) {
    std::set<std::string> wanted;
    if (!exts) return wanted;
    if (!exts->is_array()) return base::fail("exts must be an array");
    for (const Json& element : *exts) wanted.insert(element.is_string() ? element.get<std::string>() : "");
    return wanted;
}

// Every regular file (links followed) of the tree, depth first in listing
// order. Folders reached twice (links, bind mounts) are walked once. The top
// folder must be listable; a folder below it that is not is logged and skipped.
template <class Visit>
Status walk_files(const std::string& top, Visit&& visit) {
    // Any failure at the top folder stops the walk. Below it, a failed lookup is passed over
    // silently, and other failures are logged before the walk goes on.
    auto skip_below_top = [&top](const platform::WalkError& failure) {
        if (failure.what == platform::WalkFailure::lookup && failure.path != top) return platform::WalkNext::go_on;
        if (failure.path == top) return platform::WalkNext::stop;
        LOG_ERROR(kTarget, "Unable to read font folder: {}: {}", failure.path, failure.error.message);
        return platform::WalkNext::go_on;
    };
    platform::FolderWalker walker({.on_error = skip_below_top});
    bool top_is_folder = true;
    TRY_STATUS(walker.walk(top, [&](const platform::WalkEntry& entry) {
        // A top path that is not a folder still arrives as an entry of depth 0. Stopping there
        // does not say why, so the flag carries the reason out and is turned into the ENOTDIR
        // error after the walk.
        if (entry.depth == 0 && entry.kind != platform::FileKind::folder) {
            top_is_folder = false;
            return platform::WalkNext::stop;
        }
        if (entry.kind == platform::FileKind::file) visit(std::string(entry.path));
        return platform::WalkNext::go_on;
    }));
    if (!top_is_folder) return base::fail(::strerror(ENOTDIR));
    return {};
}

// The ids are answered as texts, not numbers: language 1033 becomes "1033".
Json name_record_json(const thelib::font_names::NameRecord& record) {
    return {{"name", record.name},
            {"language_id", std::to_string(record.language_id)},
            {"encoding_id", std::to_string(record.encoding_id)},
            {"name_id", std::to_string(record.name_id)}};
}

}  // namespace

// The user's folder wins whenever it exists, even if it is empty, and the system folder is then
// not listed at all. The error_code overloads keep an unreadable path from throwing; it counts as
// no folder.
std::optional<fs::path> find_font_dir(const fs::path& system_fonts) {
    std::error_code ec;
    if (auto data = platform::user_data_dir()) {
        fs::path user_fonts = *data / "fonts";
        if (fs::is_directory(user_fonts, ec)) return user_fonts;
    }
    if (fs::is_directory(system_fonts, ec)) return system_fonts;
    return std::nullopt;
}

// An empty optional means that the file is to be skipped; the reason has been logged by then.
std::optional<Json> read_font_info(const std::string& path, const std::string& extension) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LOG_ERROR(kTarget, "Unable to open font file: {}", ::strerror(errno));
        return std::nullopt;
    }
    // The descriptor stays owned here and is closed before the result is looked at, so the early
    // return below cannot leak it.
    auto records = thelib::font_names::read_name_records_from_fd(fd);
    ::close(fd);
    if (!records) {
        if (records.error().kind == thelib::font_names::FontError::Kind::read)
            LOG_ERROR(kTarget, "Unable to read font file: {}", records.error().message);
        else LOG_ERROR(kTarget, "Unable to parse font file: {}: {}", path, records.error().message);
        return std::nullopt;
    }
    std::string full_name, family_name, local_name;
    Json names = Json::array();
    // When several records fit the same slot, the last one wins; a slot without a fitting record
    // stays empty. Every record also goes into "names", whatever its language.
    for (const auto& record : *records) {
        if (record.language_id == kEnglishUs && record.name_id == kFamilyName) family_name = record.name;
        if (record.language_id == kEnglishUs && record.name_id == kFullName) full_name = record.name;
        if (record.language_id == kChinesePrc && record.name_id == kFamilyName) local_name = record.name;
        names.push_back(name_record_json(record));
    }
    // A path that is not valid UTF-8 is answered as an empty text, while the font itself stays in
    // the list.
    return Json{{"path", valid_or_empty(path)},        {"ext", extension},
                {"full_name", std::move(full_name)},   {"family_name", std::move(family_name)},
                {"local_name", std::move(local_name)}, {"names", std::move(names)}};
}

Result<Json> list_fonts_in(const fs::path& folder, const Json* exts) {
    auto wanted = TRY(read_extension_filter(exts));
    std::vector<Json> fonts;
    TRY_STATUS(walk_files(folder.string(), [&](const std::string& path) {
        // An extension that is not valid UTF-8 becomes empty here, so with a filter set it passes
        // only if files without an extension are wanted.
        std::string extension = valid_or_empty(fp::split_path(path).extension);
        if (!wanted.empty() && !wanted.contains(extension)) return;
        if (auto info = read_font_info(path, extension)) fonts.push_back(std::move(*info));
    }));
    // Names are compared byte by byte, so "Zed" comes before "arial". Fonts without a full name
    // come first, and equal names keep the order of the walk. get_ref needs "full_name" to be
    // present as a text, which read_font_info ensures.
    std::stable_sort(fonts.begin(), fonts.end(), [](const Json& a, const Json& b) {
        return a["full_name"].get_ref<const std::string&>() < b["full_name"].get_ref<const std::string&>();
    });
    auto home = platform::home_dir();
    return Json{{"fonts", std::move(fonts)}, {"home_dir", home ? valid_or_empty(home->string()) : std::string()}};
}

Result<CommandResult> font_list_system_fonts(const CommandParams& params) {
    auto folder = find_font_dir();
    if (!folder) return base::fail("Cannot get user's font directory");
    return CommandResult::ok().with_content(TRY(list_fonts_in(*folder, find_param(params, "exts"))));
}

void register_font_commands(Router& router) {
    router.add("font.list_system_fonts", font_list_system_fonts, CallKind::long_running);
}

}  // namespace commands
