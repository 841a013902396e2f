/*
 * Builds paths and version texts by layering small functions on two roots, the user's data folder
 * and the executable's own folder. The version, read under the status lock, names the subfolder
 * for versioned packs. A root that can't be found travels up as an error, whereas an unreadable
 * version only becomes an empty string.
 */
#include "thelib/sys.hpp"

#include "platform/folders.hpp"
#include "platform/system_info.hpp"
#include "thelib/app_status.hpp"
#include "thelib/log.hpp"

namespace thelib {
namespace {

constexpr std::string_view kTarget = "project::thelib::sys";

// The versioned folder when anything exists at that path (links followed), else
// the shipped pack beside the executable, existing or not.
Result<fs::path> pack_dir_in_use(const char* kind) {
    // When the lock can't be had, the version folder is just "v", so the shipped pack is used
    // unless a folder of that name exists.
    fs::path versioned = TRY(get_app_data_dir()) / kind / get_version_folder();
    // With an error_code, a path that can't be examined counts as absent instead of throwing.
    std::error_code ec;
    if (fs::exists(versioned, ec)) return versioned;
    return TRY(get_resources_dir()) / kind;
}

}  // namespace

Result<fs::path> get_app_data_dir() {
    auto base = platform::user_data_dir();
    if (!base) return fail("Cannot get user's data directory");
    return *base / "Brambleway";
}

Result<fs::path> get_downloads_dir() { return TRY(get_app_data_dir()) / "downloads"; }

Result<fs::path> get_user_i18n_dir() {
    fs::path data = TRY(get_app_data_dir());
    return data / "i18n" / get_version_folder();
}

Result<fs::path> get_user_functions_dir() {
    fs::path data = TRY(get_app_data_dir());
    return data / "functions" / get_version_folder();
}

Result<fs::path> get_i18n_dir() { return pack_dir_in_use("i18n"); }
Result<fs::path> get_functions_dir() { return pack_dir_in_use("functions"); }
Result<fs::path> get_templates_dir() { return pack_dir_in_use("templates"); }

Result<fs::path> get_functions_sub_path(std::vector<std::string> parts) {
    fs::path path = TRY(get_functions_dir());
    for (auto& part : parts) path /= std::move(part);
    return path;
}

std::string get_app_version() {
    auto guard = lock_with_retry(app_status());
    if (!guard) {
        LOG_WARN(kTarget, "Failed to acquire lock APP_STATUS");
        return "";
    }
    return **guard;
}

std::string get_version_folder() {
    std::string version = get_app_version();
    std::string folder = "v";
    size_t first = version.find('.');
    // For 0.7.3 the second dot is at 3, so three characters are kept; with fewer than two dots the
    // whole version stays.
    if (first == std::string::npos) return folder + version;
    size_t second = version.find('.', first + 1);
    return folder + version.substr(0, second);
}

std::string get_os_name() { return "linux"; }

// The distribution's name and the kernel release, read without starting a program.
std::string get_os_version() {
    const std::string pretty = platform::os_pretty_name();
    auto kernel = platform::kernel_info();
    if (!kernel) return pretty.empty() ? "unknown" : pretty;
    const std::string release = kernel->name + " " + kernel->release;
    return pretty.empty() ? release : pretty + " (" + release + ")";
}

Result<fs::path> get_exe_dir() {
    auto exe = platform::exe_path();
    if (!exe) {
        LOG_ERROR(kTarget, "Failed to get current exe path: {}", exe.error().message);
        return fail("Failed to get current exe path");
    }
    // The parent of "/" is "/" itself, so has_parent_path() alone would let a root through.
    if (!exe->has_parent_path() || exe->parent_path() == *exe) {
        LOG_ERROR(kTarget, "Failed to get current exe parent directory");
        return fail("Failed to get current exe parent directory");
    }
    return exe->parent_path();
}

Result<fs::path> get_resources_dir() { return TRY(get_exe_dir()) / "resources"; }

}  // namespace thelib
