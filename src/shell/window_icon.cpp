/*
 * Decodes the embedded PNG into a pixbuf, giving nullptr when it is absent or fails to decode.
 */
#include "shell/window_icon.hpp"

namespace shell {

GdkPixbuf* load_window_icon(const AssetStore& assets) {
    auto png = assets.get("/icon.png");
    if (!png) return nullptr;
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    const bool written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr);
    // Closed in any case: a loader must not be dropped open.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    if (!written || !closed) return nullptr;
    GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf and is released on return, so the caller gets a reference of its
    // own and must unref it.
    return icon ? GDK_PIXBUF(g_object_ref(icon)) : nullptr;
}

}  // namespace shell
