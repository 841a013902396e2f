#include "commands/i18n_cmd.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "thelib/file_path.hpp"
#include "thelib/log.hpp"
#include "thelib/regular_file.hpp"
#include "thelib/sys.hpp"

namespace commands {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "project::commands::i18n_cmd";

// A whole JSON file: the system's open or read error, or the reader's message.
// Language files are small; the bound keeps a broken pack from filling memory.
Result<Json> read_json_file(const fs::path& path) {
    constexpr size_t kLimit = 16 << 20;
    std::string text = TRY(thelib::read_regular_file(path, kLimit));
    return thelib::parse_json(text);
}

// The language folder for a code, or nothing when the code, resolved by text,
// would leave the pack folder (absolute, "..", a NUL) or name the pack itself.
std::optional<fs::path> language_dir(const fs::path& pack, const std::string& code) {
    if (code.empty() || code.find('\0') != std::string::npos) return std::nullopt;
    fs::path relative(code);
    if (relative.has_root_path()) return std::nullopt;
    fs::path normal = relative.lexically_normal();
    if (normal.empty() || normal == ".") return std::nullopt;
    if (*normal.begin() == "..") return std::nullopt;
    return pack / normal;
}

}  // namespace

Result<CommandResult> i18n_load_languages(const CommandParams&) {
    fs::path path = TRY(thelib::get_i18n_dir()) / "languages.json";
    LOG_INFO(kTarget, "Loading languages from: {}", path.string());
    auto languages = read_json_file(path);
    if (!languages) {
        LOG_ERROR(kTarget, "Failed to load languages: {}", languages.error().message);
        return std::unexpected(std::move(languages.error()));
    }
    return CommandResult::ok().with_content(std::move(*languages));
}

Result<CommandResult> load_translation(const CommandParams& params) {
    fs::path pack = TRY(thelib::get_i18n_dir());
    if (!find_param(params, "lang_code")) LOG_ERROR(kTarget, "fn load_translation: `lang_code` is required");
    std::string code = TRY(require_string(params, "lang_code"));

    Json translation = Json::object();
    auto folder = language_dir(pack, code);
    if (!folder) return CommandResult::ok().with_content(std::move(translation));
    for (std::string_view stem : {"app", "file-info", "raw"}) {
        fs::path file = *folder / (std::string(stem) + ".json");
        if (!thelib::file_path::path_kind(file).exists) continue;
        auto data = read_json_file(file);
        if (!data) {
            LOG_ERROR(kTarget, "Failed to load language data: {}", data.error().message);
            translation[std::string(stem)] = Json::object();
            continue;
        }
        translation[std::string(stem)] = std::move(*data);
    }
    return CommandResult::ok().with_content(std::move(translation));
}

void register_i18n_commands(Router& router) {
    router.add("i18n.load.languages", i18n_load_languages);
    router.add("i18n.load.translation", load_translation);
}

}  // namespace commands
