/*
 * Asks the kernel, GLib and the device folder afresh on each call; nothing is cached.
 */
#include "platform/system_info.hpp"

#include <sys/utsname.h>

#include <glib.h>

#include <cerrno>
#include <cstring>

namespace platform {

Result<KernelInfo> kernel_info() {
    utsname names{};
    if (::uname(&names) != 0) return fail(std::strerror(errno));
    return KernelInfo{names.sysname, names.release, names.machine};
}

std::string os_pretty_name() {
    g_autofree char* pretty = g_get_os_info(G_OS_INFO_KEY_PRETTY_NAME);
    // The text is copied into the returned string before g_autofree releases it.
    return pretty ? pretty : "";
}

bool has_gpu_render_node(const std::filesystem::path& dri_folder) {
    std::error_code ec;
    // A folder that cannot be opened sets ec and yields an empty range, so the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator(dri_folder, ec))
        if (entry.path().filename().string().starts_with("renderD")) return true;
    return false;
}

}  // namespace platform
