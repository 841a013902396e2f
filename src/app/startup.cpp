#include "app/startup.hpp"

#include <unistd.h>

#include "config/caller.hpp"
#include "platform/processes.hpp"
#include "thelib/app_status.hpp"
#include "thelib/log.hpp"
#include "thelib/log_file.hpp"
#include "thelib/sys.hpp"

namespace app {
namespace {

constexpr std::string_view kProject = "project";

#if defined(__x86_64__)
constexpr std::string_view kArchitecture = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArchitecture = "aarch64";
#else
constexpr std::string_view kArchitecture = "unknown";
#endif

// WebKit starts its web and network processes as our direct children; the
// window shell winds them down itself, so they are not ours to kill.
bool is_webkit_helper(pid_t pid) {
    auto exe = platform::process_exe_path(pid);
    if (!exe) return false;
    std::string folder = exe->parent_path().filename().string();
    std::string name = exe->filename().string();
    return (folder.starts_with("webkit2gtk-") || folder.starts_with("webkitgtk-")) && name.starts_with("WebKit");
}

}  // namespace

void start_backend(std::string_view shell_label, std::string_view shell_version) {
    // In the background: a bridge call logs a line, and should not wait for it.
    if (auto started = thelib::log::setup_logger({.write_in_background = true}); !started)
        LOG_ERROR(kProject, "Failed to setup logger: {}", started.error().message);
    LOG_INFO(kProject, "main start");
    // The macro evaluates its arguments only when info records pass, so the
    // system is not asked for its version otherwise.
    LOG_INFO(kProject, "Platform: {} {}, Architecture: {}, {} version: {},  Exe directory: {}", thelib::get_os_name(),
             thelib::get_os_version(), kArchitecture, shell_label, shell_version, [] {
                 auto dir = thelib::get_exe_dir();
                 return dir ? dir->string() : std::string("unknown");
             }());
    config::load_user_configs();
}

void store_app_version() {
    auto guard = thelib::app_status().lock();
    if (guard.poisoned()) {
        LOG_ERROR(kProject, "Failed to lock APP_STATUS");
        return;
    }
    *guard = BW_VERSION;
    LOG_INFO(kProject, "App version: {}", *guard);
}

void kill_child_processes() {
    LOG_INFO(kProject, "Closing app, kill all child processes...");
    const pid_t self = ::getpid();
    LOG_INFO(kProject, "Current process id: {}", self);
    for (const auto& child : platform::list_direct_children(self)) {
        if (is_webkit_helper(child.pid)) continue;
        // A failed kill is reported like a successful one: there is nothing more to do.
        platform::kill_process(child.pid);
        LOG_INFO(kProject, "Killed child process: {}, {}", child.pid, child.name);
    }
}

}  // namespace app
