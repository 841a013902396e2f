/*
 * Keeps a JSON value in memory and mirrors it to a settings file. load fills the value from disk
 * or creates the file; get and get_all answer from memory alone; set and set_all change memory
 * first, then save writes the whole value back. Failures travel up as results through TRY and
 * TRY_STATUS.
 */
#include "config/user_config.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "thelib/atomic_file.hpp"
#include "thelib/log.hpp"
#include "thelib/sys.hpp"

namespace config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "project::config::structures";

// The settings file is ours and is read through a link; it is written
// through one as well, so that a settings file the user keeps elsewhere and
// links in stays the one in use.
constexpr thelib::AtomicFileOptions kSettingsFile{.follow_links = true};

std::string errno_text(int error) { return std::system_category().message(error); }

Result<std::string> read_whole_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::fail(errno_text(errno));
    std::string text;
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt read before it delivers bytes; that is no failure, so the read is
        // repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // close may overwrite errno, so the cause is kept first.
            int error = errno;
            ::close(fd);
            return base::fail(errno_text(error));
        }
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

Status create_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return base::fail(ec.message());
    return {};
}

}  // namespace

UserConfig::UserConfig(std::string folder_name, std::string document_name)
    : folder(std::move(folder_name)), name(std::move(document_name)) {}

Result<fs::path> UserConfig::file_path() const {
    fs::path data_dir = TRY(thelib::get_app_data_dir());
    // Folder "user" and name "ui" give settings/user/ui.json below the data folder.
    return data_dir / "settings" / folder / (name + ".json");
}

Status UserConfig::load() {
    fs::path path = TRY(file_path());
    std::error_code ec;
    if (fs::exists(path, ec)) {
        std::string text = TRY(read_whole_file(path));
        // data is assigned only after parsing succeeds; otherwise TRY returns before the
        // assignment.
        data = TRY(thelib::parse_json(text));
        return {};
    }
    if (!path.has_parent_path()) return base::fail("Invalid file path, can't get parent");
    TRY_STATUS(create_folder(path.parent_path()));
    TRY_STATUS(thelib::write_file_atomically(path, "{}", kSettingsFile));
    data = Json::object();
    return {};
}

// With data {"a":1}, the params ["a",7,"b"] give {"a":1,"b":null}: the number is skipped and the
// unknown key answers null. A document that is not an object gives null for each text key.
Result<Json> UserConfig::get(const Json& params) const {
    if (!params.is_array()) return base::fail("Invalid args, require an array");
    Json result = Json::object();
    for (const Json& key : params) {
        if (!key.is_string()) continue;
        const auto& text = key.get_ref<const std::string&>();
        auto found = data.is_object() ? data.find(text) : data.end();
        result[text] = (data.is_object() && found != data.end()) ? *found : Json(nullptr);
    }
    return result;
}

Json UserConfig::get_all() const { return data; }

Result<Json> UserConfig::set(const Json& params) {
    if (!params.is_object()) return base::fail("Invalid args, require an object");
    // A file holding null, or set_all with null, leaves data null; here that counts as an empty
    // document.
    if (data.is_null()) data = Json::object();
    // Merging into an array or a scalar has no meaning; refuse rather than guess.
    if (!data.is_object()) return base::fail("The settings document is not an object");
    // The merge is one level deep: {"a":{"y":2}} over {"a":{"x":1}} leaves {"a":{"y":2}}. A null
    // value is stored, not taken as a removal.
    for (const auto& [key, value] : params.items()) data[key] = value;
    TRY_STATUS(save());
    return params;
}

Result<Json> UserConfig::set_all(Json params) {
    data = std::move(params);
    TRY_STATUS(save());
    return Json{{"all", "ok"}};
}

Status UserConfig::save() const {
    const std::string text = thelib::to_pretty_json_text(data);
    fs::path path = TRY(file_path());
    if (!path.has_parent_path()) return base::fail("Invalid file path");
    // Repeated on each save because the folder may have been removed since load.
    TRY_STATUS(create_folder(path.parent_path()));
    TRY_STATUS(thelib::write_file_atomically(path, text, kSettingsFile));
    LOG_INFO(kTarget, "Saved {} config to file: {}", name, path.string());
    return {};
}

}  // namespace config
