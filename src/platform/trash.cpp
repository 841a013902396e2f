#include "platform/trash.hpp"

#include <gio/gio.h>

namespace platform {

bool move_to_trash(const std::filesystem::path& path, std::string& error) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* failure = nullptr;
    gboolean moved = g_file_trash(file, nullptr, &failure);
    g_object_unref(file);
    if (moved) return true;
    error = failure && failure->message ? failure->message : "The trash refused the path";
    if (failure) g_error_free(failure);
    return false;
}

}  // namespace platform
