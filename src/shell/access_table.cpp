/*
 * Decides whether a page may run a shell command, from a fixed list in which anything absent is
 * refused. A call must first pass two tests on its origin and then an exact lookup by binary
 * search, which is why the list's order matters as much as its contents. The list is constant data
 * with no state behind it, so both functions can be called at any time and from any thread.
 */
#include "shell/access_table.hpp"

#include <algorithm>

namespace shell {

namespace {

// Kept sorted (byte order). Of the dialogs only open and save, of the process
// plugin only restart, of the operating-system facts all but the host name, no
// clipboard command, and no window command that changes the window except
// the maximize toggle.
constexpr std::string_view kAllowed[] = {
    "plugin:app|name",
    "plugin:app|shell_version",
    "plugin:app|version",
    "plugin:dialog|open",
    "plugin:dialog|save",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:os|arch",
    "plugin:os|exe_extension",
    "plugin:os|family",
    "plugin:os|locale",
    "plugin:os|os_type",
    "plugin:os|platform",
    "plugin:os|version",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:process|restart",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|download_and_install",
    "plugin:updater|install",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|theme",
    "plugin:window|title",
};

}  // namespace

// The span views the constant array itself, so it stays valid for the whole run and nothing is
// copied. Callers see the same order that the search depends on.
std::span<const std::string_view> allowed_commands() { return kAllowed; }

bool command_allowed(std::string_view command, const CallOrigin& origin) {
    // Both conditions must hold before the name is looked at: a local page in a window labelled
    // "settings" is refused even for "plugin:app|name", and so is a remote page in "main". The
    // label is compared exactly, including case.
    if (!origin.app_origin || origin.window_label != "main") return false;
    // The whole name has to match: "plugin:event|emit" and "plugin:event|emit_to" are separate
    // entries. An entry inserted out of byte order can make this search miss it or its neighbours;
    // "set_as_window_menu" stands before "set_as_windows_menu_for_nsapp" because '_' (0x5F) sorts
    // below 's' (0x73).
    return std::binary_search(std::begin(kAllowed), std::end(kAllowed), command);
}

}  // namespace shell
