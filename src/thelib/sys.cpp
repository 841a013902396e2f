#include "thelib/sys.hpp"

#include <sys/utsname.h>

#include <sstream>

#include "platform/folders.hpp"
#include "thelib/app_status.hpp"
#include "thelib/log.hpp"
#include "thelib/regular_file.hpp"

namespace thelib {
namespace {

constexpr std::string_view kTarget = "project::thelib::sys";

// The versioned folder when anything exists at that path (links followed), else
// the shipped pack beside the executable, existing or not.
Result<fs::path> pack_dir_in_use(const char* kind) {
    fs::path versioned = TRY(get_app_data_dir()) / kind / get_version_folder();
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
    if (first == std::string::npos) return folder + version;
    size_t second = version.find('.', first + 1);
    return folder + version.substr(0, second);
}

std::string get_os_name() { return "linux"; }

// The distribution's PRETTY_NAME from /etc/os-release and the kernel release,
// read without starting a program.
std::string get_os_version() {
    std::string pretty;
    std::istringstream release(read_regular_file("/etc/os-release", 1 << 16).value_or(""));
    for (std::string line; std::getline(release, line);) {
        if (!line.starts_with("PRETTY_NAME=")) continue;
        pretty = line.substr(12);
        if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\'')) pretty = pretty.substr(1, pretty.size() - 2);
        break;
    }
    utsname uts{};
    if (uname(&uts) != 0) return pretty.empty() ? "unknown" : pretty;
    std::string kernel = std::string(uts.sysname) + " " + uts.release;
    return pretty.empty() ? kernel : pretty + " (" + kernel + ")";
}

Result<fs::path> get_exe_dir() {
    std::error_code error;
    auto exe = platform::exe_path(error);
    if (!exe) {
        LOG_ERROR(kTarget, "Failed to get current exe path: {}", error.message());
        return fail("Failed to get current exe path");
    }
    if (!exe->has_parent_path() || exe->parent_path() == *exe) {
        LOG_ERROR(kTarget, "Failed to get current exe parent directory");
        return fail("Failed to get current exe parent directory");
    }
    return exe->parent_path();
}

Result<fs::path> get_resources_dir() { return TRY(get_exe_dir()) / "resources"; }

}  // namespace thelib
