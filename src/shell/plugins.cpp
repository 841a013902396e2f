/*
 * Answers the page's "plugin:" commands. Tables pair each command name with a handler, and
 * run_plugin_command looks the name up in a map built from them on first use. It wraps the shell,
 * arguments and responder in a PluginCall and runs the handler, which answers at once or passes
 * the responder on, as the dialog and update commands do. Commands that are known but not offered
 * have a handler too, one that refuses them by name.
 */
#include "shell/plugins.hpp"

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/processes.hpp"
#include "platform/system_info.hpp"
#include "shell/file_dialogs.hpp"
#include "shell/shell.hpp"
#include "thelib/sys.hpp"

namespace shell {
namespace {

using thelib::Json;

void answer(PluginCall& call, const Json& value) { call.respond(true, thelib::to_json_text(value)); }
// The message goes out as plain text, whereas answer sends JSON text.
void refuse(PluginCall& call, std::string message) { call.respond(false, std::move(message)); }

// Has the shape of a handler, so the tables can name it directly; with_window also calls it when
// there is no window.
void not_in_this_build(PluginCall& call) {
    refuse(call, "Command " + std::string(call.name) + " is not available in this build");
}

// A missing key, a value of another type and an empty string all give the same result, so callers
// need only one check for empty.
std::string string_arg(const Json& o, const char* key) {
    return o.is_object() && o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
}

// ---- app, os -------------------------------------------------------------------

std::string webkit_version() {
    // These functions report the library that is running, which can be newer than the headers this
    // was built with.
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

// An unreadable kernel description still gives the page a string, not a failure.
std::string machine() {
    auto kernel = platform::kernel_info();
    return kernel ? kernel->machine : "unknown";
}

std::string os_release() {
    auto kernel = platform::kernel_info();
    return kernel ? kernel->release : "unknown";
}

// GLib lists the user's languages by preference. The first one loses its encoding and variant and
// gets hyphens: "de_DE.UTF-8" becomes "de-DE". A plain "C" names no language and gives null.
Json locale() {
    const gchar* const* names = g_get_language_names();
    if (!names || !names[0] || std::string_view(names[0]) == "C") return nullptr;
    std::string tag = names[0];
    // When neither mark is found, the end position is npos and the whole name is kept.
    tag = tag.substr(0, tag.find_first_of(".@"));
    for (char& c : tag)
        if (c == '_') c = '-';
    return tag;
}

// The lambdas in these tables capture nothing, which lets them be stored as constants; what they
// need comes in through the PluginCall.
constexpr PluginCommand kApp[] = {
    {"plugin:app|name", [](PluginCall& c) { answer(c, c.shell.context().package.name); }},
    {"plugin:app|shell_version", [](PluginCall& c) { answer(c, webkit_version()); }},
    {"plugin:app|version", [](PluginCall& c) { answer(c, c.shell.context().package.version.text()); }},
};

// The processor type and the version come from the running kernel, so the version is a kernel
// release and not that of a distribution.
constexpr PluginCommand kOs[] = {
    {"plugin:os|arch", [](PluginCall& c) { answer(c, machine()); }},
    {"plugin:os|exe_extension", [](PluginCall& c) { answer(c, ""); }},
    {"plugin:os|family", [](PluginCall& c) { answer(c, "unix"); }},
    {"plugin:os|locale", [](PluginCall& c) { answer(c, locale()); }},
    {"plugin:os|os_type", [](PluginCall& c) { answer(c, thelib::get_os_name()); }},
    {"plugin:os|platform", [](PluginCall& c) { answer(c, thelib::get_os_name()); }},
    {"plugin:os|version", [](PluginCall& c) { answer(c, os_release()); }},
};

// ---- dialog, event -------------------------------------------------------------

constexpr PluginCommand kDialog[] = {
    {"plugin:dialog|open", [](PluginCall& c) { open_file_dialog(c.shell, c.args, c.respond, false); }},
    {"plugin:dialog|save", [](PluginCall& c) { open_file_dialog(c.shell, c.args, c.respond, true); }},
};

// Serves both emit and emit_to, and reads only the event name and the payload.
void emit(PluginCall& c) {
    const std::string event = string_arg(c.args, "event");
    if (event.empty()) return refuse(c, "event|emit needs an event name");
    // Answered before the event goes out, so the caller's reply does not wait for what the event
    // sets off.
    answer(c, nullptr);
    // An event without a payload is sent with null.
    c.shell.emit_event(event, c.args.contains("payload") ? c.args["payload"] : Json());
}

constexpr PluginCommand kEvent[] = {
    {"plugin:event|emit", emit},
    {"plugin:event|emit_to", emit},
    {"plugin:event|listen",
     [](PluginCall& c) {
         const std::string event = string_arg(c.args, "event");
         if (event.empty()) return refuse(c, "event|listen needs an event name");
         // The page gets what Shell::listen returns; unlisten below expects an integer under
         // "eventId".
         answer(c, c.shell.listen(event));
     }},
    {"plugin:event|unlisten",
     [](PluginCall& c) {
         // A missing or non-integer id removes nothing and is still answered with null, so
         // unlisten does not fail for the page.
         if (c.args.contains("eventId") && c.args["eventId"].is_number_integer())
             c.shell.unlisten(c.args["eventId"].get<long>());
         answer(c, nullptr);
     }},
};

// ---- process, updater ----------------------------------------------------------

// A detached copy is not our child, so the exit listener does not kill it
// when this window closes.
bool spawn_detached_copy() {
    // Looks up the path of the running program by its own process id. False when that path is
    // unknown or the copy did not start.
    const auto exe = platform::process_exe_path(::getpid());
    return exe && platform::spawn_detached(*exe).has_value();
}

constexpr PluginCommand kProcess[] = {
    {"plugin:process|restart",
     [](PluginCall& c) {
         // The copy is started before anything is closed, so a failed start leaves the user with
         // the present window.
         if (!spawn_detached_copy()) return refuse(c, "Failed to restart the application");
         answer(c, nullptr);
         // Let the answer reach the page before the window goes.
         g_timeout_add(
             300,
             [](gpointer shell) {
                 // The timer is given the Shell and not the PluginCall, which is gone once
                 // run_plugin_command returns. The Shell must still exist when the timer fires 300
                 // ms later.
                 static_cast<Shell*>(shell)->request_restart();
                 // Runs once; continuing would ask for a restart every 300 ms.
                 return G_SOURCE_REMOVE;
             },
             &c.shell);
     }},
};

// One handler for three commands, told apart by the text after the bar: "plugin:updater|install"
// gives "install". The responder goes along with the call, so nothing is answered here.
void fetch_update(PluginCall& c) {
    const std::string_view op = c.name.substr(c.name.find('|') + 1);
    c.shell.updates().fetch(c.args, std::string(op), c.respond);
}

constexpr PluginCommand kUpdater[] = {
    {"plugin:updater|check",
     [](PluginCall& c) { c.shell.updates().check(c.shell.context().package.version.text(), c.respond); }},
    {"plugin:updater|download", fetch_update},
    {"plugin:updater|download_and_install", fetch_update},
    {"plugin:updater|install", fetch_update},
};

// ---- window, webview -----------------------------------------------------------

// The window's read-only facts; without a window the command is unavailable.
template <class Read>
void with_window(PluginCall& c, Read read) {
    // Reads the window at each call and answers with whatever the given function returns. Being a
    // template, it also takes lambdas with captures, as inner_size needs.
    GtkWindow* window = c.shell.window();
    if (!window) return not_in_this_build(c);
    answer(c, read(window));
}

// A window that is not yet realized has no GdkWindow; it then has no flags set and reports neither
// maximized, minimized nor fullscreen.
GdkWindowState window_state(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

// GTK measures in logical pixels while the page is given physical ones, so positions and sizes are
// multiplied by this factor: 800 by 600 at scale 2 is answered as 1600 by 1200.
int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

Json size_json(int w, int h) { return Json{{"width", w}, {"height", h}}; }

// Used for the inner and the outer position alike. At scale 2, a window at 40, 30 is answered as
// 80, 60.
void window_position(PluginCall& c) {
    with_window(c, [](GtkWindow* w) {
        int x = 0, y = 0;
        gtk_window_get_position(w, &x, &y);
        return Json{{"x", x * scale_of(w)}, {"y", y * scale_of(w)}};
    });
}

// For facts that are fixed here; going through with_window still refuses the command when there is
// no window.
void window_true(PluginCall& c) {
    with_window(c, [](GtkWindow*) { return Json(true); });
}

constexpr PluginCommand kWindow[] = {
    {"plugin:window|available_monitors", not_in_this_build},
    {"plugin:window|current_monitor", not_in_this_build},
    {"plugin:window|cursor_position", not_in_this_build},
    {"plugin:window|get_all_windows", not_in_this_build},
    {"plugin:window|inner_position", window_position},
    {"plugin:window|inner_size",
     [](PluginCall& c) {
         // Fetched outside because the inner function is handed only the window.
         WebKitWebView* view = c.shell.view();
         with_window(c, [view](GtkWindow* w) {
             GtkAllocation a;
             // The web view's area is the inner size; without a view the window's own area stands
             // in for it.
             gtk_widget_get_allocation(view ? GTK_WIDGET(view) : GTK_WIDGET(w), &a);
             return size_json(a.width * scale_of(w), a.height * scale_of(w));
         });
     }},
    {"plugin:window|internal_toggle_maximize",
     [](PluginCall& c) {
         with_window(c, [](GtkWindow* w) {
             // Both calls only ask the window manager, so is_maximized may still give the old
             // state right after the answer.
             if (window_state(w) & GDK_WINDOW_STATE_MAXIMIZED) gtk_window_unmaximize(w);
             else gtk_window_maximize(w);
             // with_window needs a value to answer with, and null tells the page that there is no
             // result.
             return Json(nullptr);
         });
     }},
    {"plugin:window|is_closable",
     [](PluginCall& c) { with_window(c, [](GtkWindow* w) { return Json(gtk_window_get_deletable(w) != 0); }); }},
    {"plugin:window|is_decorated",
     [](PluginCall& c) { with_window(c, [](GtkWindow* w) { return Json(gtk_window_get_decorated(w) != 0); }); }},
    {"plugin:window|is_enabled", window_true},
    {"plugin:window|is_focused",
     [](PluginCall& c) { with_window(c, [](GtkWindow* w) { return Json(gtk_window_is_active(w) != 0); }); }},
    {"plugin:window|is_fullscreen",
     [](PluginCall& c) {
         // The comparison turns the masked flag into true or false; without it the page would get
         // the flag's number.
         with_window(c, [](GtkWindow* w) { return Json((window_state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0); });
     }},
    {"plugin:window|is_maximizable", window_true},
    {"plugin:window|is_maximized",
     [](PluginCall& c) {
         with_window(c, [](GtkWindow* w) { return Json((window_state(w) & GDK_WINDOW_STATE_MAXIMIZED) != 0); });
     }},
    {"plugin:window|is_minimizable", window_true},
    {"plugin:window|is_minimized",
     [](PluginCall& c) {
         // GDK calls a minimized window iconified.
         with_window(c, [](GtkWindow* w) { return Json((window_state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0); });
     }},
    {"plugin:window|is_resizable",
     [](PluginCall& c) { with_window(c, [](GtkWindow* w) { return Json(gtk_window_get_resizable(w) != 0); }); }},
    {"plugin:window|is_visible",
     [](PluginCall& c) {
         with_window(c, [](GtkWindow* w) { return Json(gtk_widget_get_visible(GTK_WIDGET(w)) != 0); });
     }},
    {"plugin:window|monitor_from_point", not_in_this_build},
    {"plugin:window|outer_position", window_position},
    {"plugin:window|outer_size",
     [](PluginCall& c) {
         // Asks for the size of the window itself, where inner_size measures the web view.
         with_window(c, [](GtkWindow* w) {
             int width = 0, height = 0;
             gtk_window_get_size(w, &width, &height);
             return size_json(width * scale_of(w), height * scale_of(w));
         });
     }},
    {"plugin:window|primary_monitor", not_in_this_build},
    {"plugin:window|scale_factor",
     [](PluginCall& c) { with_window(c, [](GtkWindow* w) { return Json(scale_of(w)); }); }},
    {"plugin:window|theme", [](PluginCall& c) { with_window(c, [](GtkWindow*) { return Json("dark"); }); }},
    {"plugin:window|title",
     [](PluginCall& c) {
         with_window(c, [](GtkWindow* w) {
             const char* title = gtk_window_get_title(w);
             // A window without a title gives a null pointer, from which no string may be built.
             return Json(title ? title : "");
         });
     }},
};

constexpr PluginCommand kWebview[] = {
    {"plugin:webview|get_all_webviews", not_in_this_build},
    {"plugin:webview|internal_toggle_devtools",
     [](PluginCall& c) {
#ifndef NDEBUG
         // Present only in debug builds. With NDEBUG defined the command does nothing, but it is
         // still answered with null, so the page sees no failure.
         if (WebKitWebView* view = c.shell.view()) webkit_web_inspector_show(webkit_web_view_get_inspector(view));
#endif
         answer(c, nullptr);
     }},
    {"plugin:webview|webview_position", not_in_this_build},
    {"plugin:webview|webview_size", not_in_this_build},
};

// ---- allowed, but not carried by this build ------------------------------------

constexpr PluginCommand kNotCarried[] = {
    {"plugin:image|from_bytes", not_in_this_build},
    {"plugin:image|from_path", not_in_this_build},
    {"plugin:image|new", not_in_this_build},
    {"plugin:image|rgba", not_in_this_build},
    {"plugin:image|size", not_in_this_build},
    {"plugin:menu|append", not_in_this_build},
    {"plugin:menu|create_default", not_in_this_build},
    {"plugin:menu|get", not_in_this_build},
    {"plugin:menu|insert", not_in_this_build},
    {"plugin:menu|is_checked", not_in_this_build},
    {"plugin:menu|is_enabled", not_in_this_build},
    {"plugin:menu|items", not_in_this_build},
    {"plugin:menu|new", not_in_this_build},
    {"plugin:menu|popup", not_in_this_build},
    {"plugin:menu|prepend", not_in_this_build},
    {"plugin:menu|remove", not_in_this_build},
    {"plugin:menu|remove_at", not_in_this_build},
    {"plugin:menu|set_accelerator", not_in_this_build},
    {"plugin:menu|set_as_app_menu", not_in_this_build},
    {"plugin:menu|set_as_help_menu_for_nsapp", not_in_this_build},
    {"plugin:menu|set_as_window_menu", not_in_this_build},
    {"plugin:menu|set_as_windows_menu_for_nsapp", not_in_this_build},
    {"plugin:menu|set_checked", not_in_this_build},
    {"plugin:menu|set_enabled", not_in_this_build},
    {"plugin:menu|set_icon", not_in_this_build},
    {"plugin:menu|set_text", not_in_this_build},
    {"plugin:menu|text", not_in_this_build},
    {"plugin:path|basename", not_in_this_build},
    {"plugin:path|dirname", not_in_this_build},
    {"plugin:path|extname", not_in_this_build},
    {"plugin:path|is_absolute", not_in_this_build},
    {"plugin:path|join", not_in_this_build},
    {"plugin:path|normalize", not_in_this_build},
    {"plugin:path|resolve", not_in_this_build},
    {"plugin:path|resolve_directory", not_in_this_build},
    {"plugin:resources|close", not_in_this_build},
    {"plugin:tray|get_by_id", not_in_this_build},
    {"plugin:tray|new", not_in_this_build},
    {"plugin:tray|remove_by_id", not_in_this_build},
    {"plugin:tray|set_icon", not_in_this_build},
    {"plugin:tray|set_icon_as_template", not_in_this_build},
    {"plugin:tray|set_menu", not_in_this_build},
    {"plugin:tray|set_show_menu_on_left_click", not_in_this_build},
    {"plugin:tray|set_temp_dir_path", not_in_this_build},
    {"plugin:tray|set_title", not_in_this_build},
    {"plugin:tray|set_tooltip", not_in_this_build},
    {"plugin:tray|set_visible", not_in_this_build},
};

// Joins the tables into one list on the first call and keeps it until the program ends. A new
// table must be added here, or its commands are neither listed nor found by run_plugin_command.
const std::vector<PluginCommand>& all_commands() {
    static const std::vector<PluginCommand> all = [] {
        std::vector<PluginCommand> list;
        // The arrays differ in length and so in type; as spans they can go through one loop.
        for (std::span<const PluginCommand> family :
             {std::span<const PluginCommand>(kApp), std::span<const PluginCommand>(kOs),
              std::span<const PluginCommand>(kDialog), std::span<const PluginCommand>(kEvent),
              std::span<const PluginCommand>(kProcess), std::span<const PluginCommand>(kUpdater),
              std::span<const PluginCommand>(kWindow), std::span<const PluginCommand>(kWebview),
              std::span<const PluginCommand>(kNotCarried)})
            list.insert(list.end(), family.begin(), family.end());
        return list;
    }();
    return all;
}

}  // namespace

// The span points into the lasting list, so callers may keep it. It is the same list that the
// handler map is built from, so each command listed here can also be run.
std::span<const PluginCommand> plugin_commands() { return all_commands(); }

// True means that a handler ran, even if it refused the call or will answer later. False means
// that the name is unknown and the responder is untouched, so the caller still has to answer.
bool run_plugin_command(Shell& shell, std::string_view name, const Json& args, Responder& respond) {
    // Built once, since the tables do not change while the program runs.
    static const std::map<std::string_view, PluginHandler> handlers = [] {
        std::map<std::string_view, PluginHandler> map;
        // emplace keeps the first entry, so if a name stood in two tables the earlier one in
        // all_commands would win.
        for (const auto& command : all_commands()) map.emplace(command.name, command.run);
        return map;
    }();
    auto it = handlers.find(name);
    if (it == handlers.end()) return false;
    // Lives only until this function returns; a handler that finishes later must take along what
    // it needs, not a pointer to the call.
    PluginCall call{shell, name, args, respond};
    it->second(call);
    return true;
}

}  // namespace shell
