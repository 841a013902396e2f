/*
 * Turns the path into a file address, tries a blocking session-bus call, and falls back to
 * launching the parent folder, which selects nothing. GLib objects are released by hand, so a new
 * early return must free what is already held.
 */
#include "platform/file_manager.hpp"

#include <gio/gio.h>

namespace platform {
namespace {

constexpr int kCallTimeoutMs = 5000;

std::string uri_of(const std::filesystem::path& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    std::string text = uri ? uri : "";
    g_free(uri);
    g_object_unref(file);
    return text;
}

bool show_items(const std::string& uri) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri.c_str());
    // g_variant_new consumes the builder and the call takes the floating tuple, so neither is
    // freed here.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
        &error);
    g_object_unref(bus);
    if (error) g_error_free(error);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace

void show_in_file_manager(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec) return;
    // A trailing slash leaves an empty filename: "/a/b/" becomes "/a/b", so the folder itself is
    // selected and its parent is "/a". The root has no relative part and stays "/".
    if (absolute.filename().empty() && absolute.has_relative_path()) absolute = absolute.parent_path();
    std::string uri = uri_of(absolute);
    if (uri.empty() || show_items(uri)) return;
    std::string parent = uri_of(absolute.parent_path());
    if (parent.empty()) return;
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(parent.c_str(), nullptr, &error) && error) g_error_free(error);
}

}  // namespace platform
