/*
 * Thin wrappers over GIO that turn its null pointers and GError reports into empty strings, Result
 * or Status values.
 */
#include "platform/default_handler.hpp"

#include <gio/gio.h>

namespace platform {

std::string uri_scheme(const std::string& text) {
    const char* scheme = g_uri_peek_scheme(text.c_str());  // interned, lower-cased
    return scheme ? scheme : "";
}

Result<std::string> file_uri(const std::string& path) {
    // The auto macros free the file object and the string on every return, so the result has to be
    // a copy.
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autofree char* uri = g_file_get_uri(file);
    if (!uri) return fail("The path has no file address");
    return std::string(uri);
}

Status open_with_default_handler(const std::string& uri) {
    g_autoptr(GError) error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    return fail(error && error->message ? error->message : "No application can open it");
}

}  // namespace platform
