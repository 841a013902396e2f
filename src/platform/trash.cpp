/*
 * Hands the path to g_file_trash and turns its GError into the failed Status, with a fixed text as
 * fallback.
 */
#include "platform/trash.hpp"

#include <gio/gio.h>

namespace platform {

Status move_to_trash(const std::filesystem::path& path) {
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autoptr(GError) error = nullptr;
    if (g_file_trash(file, nullptr, &error)) return {};
    return fail(error && error->message ? error->message : "The trash refused the path");
}

}  // namespace platform
