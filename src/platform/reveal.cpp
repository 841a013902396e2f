/*
 * Tries two ways to show a file and keeps the failure text of both. The D-Bus request goes first
 * because it names the file itself; the folder's default handler gets only the parent's URI, so
 * nothing is selected there. Both calls are synchronous and block the calling thread.
 */
#include "platform/reveal.hpp"

#include <gio/gio.h>

#include <fmt/format.h>

namespace platform {
namespace {

// Copies the message before g_clear_error frees it and sets the caller's pointer to null; a null
// error gives "unknown".
std::string take_message(GError*& error) {
    std::string text = error ? error->message : "unknown";
    g_clear_error(&error);
    return text;
}

Status show_parent_folder(GFile* file) {
    g_autoptr(GFile) parent = g_file_get_parent(file);
    if (!parent) return fail("the path has no parent folder");
    g_autofree char* uri = g_file_get_uri(parent);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error))
        return fail(fmt::format("open folder {} failed: {}", uri, take_message(error)));
    return {};
}

Status show_item_over_dbus(GFile* file) {
    GError* error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return fail(fmt::format("no session bus: {}", take_message(error)));
    g_autofree char* uri = g_file_get_uri(file);
    GVariantBuilder uris;
    // g_variant_new below consumes the builder, so no path has to clear it.
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri);
    // Waits at most 5000 ms for the reply; a null reply means error is set.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
        g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) return fail(fmt::format("FileManager1.ShowItems failed: {}", take_message(error)));
    return {};
}

}  // namespace

Status reveal_in_file_manager(const std::string& path) {
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    Status shown = show_item_over_dbus(file);
    if (shown) return {};
    Status opened = show_parent_folder(file);
    if (opened) return {};
    return fail(fmt::format("{}; {}", shown.error().message, opened.error().message));
}

}  // namespace platform
