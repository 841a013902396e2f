#pragma once
// The window's icon: the interface's own "/icon.png", taken from the embedded
// files, so the program carries one copy of it.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/asset_store.hpp"

namespace shell {

// A new reference to the decoded icon, or nullptr when the files hold no
// usable one (the window then has none).
GdkPixbuf* load_window_icon(const AssetStore& assets);

}  // namespace shell
