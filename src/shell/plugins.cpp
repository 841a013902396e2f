// The shell commands the page may call ("plugin:<plugin>|<command>"). The
// access table has already admitted the call when these run.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/invoke.hpp"
#include "platform/system_info.hpp"
#include "shell/shell.hpp"
#include "thelib/log.hpp"
#include "thelib/sys.hpp"

namespace shell {

namespace {

using thelib::Json;
constexpr const char* kLog = "project::shell::plugins";

void answer(Responder& respond, const Json& value) { respond(true, thelib::to_json_text(value)); }

std::string machine() {
    auto kernel = platform::kernel_info();
    return kernel ? kernel->machine : "unknown";
}

Json locale() {
    const gchar* const* names = g_get_language_names();
    if (!names || !names[0] || std::string_view(names[0]) == "C") return nullptr;
    std::string tag = names[0];
    tag = tag.substr(0, tag.find_first_of(".@"));
    for (char& c : tag)
        if (c == '_') c = '-';
    return tag;
}

std::string os_release() {
    auto kernel = platform::kernel_info();
    return kernel ? kernel->release : "unknown";
}

std::string string_arg(const Json& o, const char* key) {
    return o.is_object() && o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
}

bool bool_arg(const Json& o, const char* key) {
    return o.is_object() && o.contains(key) && o[key].is_boolean() && o[key].get<bool>();
}

// ---- dialogs -----------------------------------------------------------------

struct DialogRequest {
    GtkFileChooserNative* dialog;
    bool multiple;
    Responder respond;
};

void on_dialog_response(GtkNativeDialog* native, gint response, gpointer data) {
    auto* req = static_cast<DialogRequest*>(data);
    Json result = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
        if (req->multiple) {
            result = Json::array();
            GSList* files = gtk_file_chooser_get_filenames(chooser);
            for (GSList* f = files; f; f = f->next) {
                result.push_back(static_cast<const char*>(f->data));
                g_free(f->data);
            }
            g_slist_free(files);
        } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            result = name;
            g_free(name);
        }
    }
    answer(req->respond, result);
    g_object_unref(req->dialog);
    delete req;
}

void add_filters(GtkFileChooser* chooser, const Json& filters) {
    if (!filters.is_array()) return;
    for (const auto& f : filters) {
        if (!f.is_object()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        std::string name = string_arg(f, "name");
        if (f.contains("extensions") && f["extensions"].is_array()) {
            for (const auto& e : f["extensions"]) {
                if (!e.is_string()) continue;
                const std::string ext = e.get<std::string>();
                gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
                // Patterns are case-sensitive on Linux; offer the upper-case form too.
                std::string upper = ext;
                for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
                if (upper != ext) gtk_file_filter_add_pattern(filter, ("*." + upper).c_str());
            }
        }
        gtk_file_filter_set_name(filter, name.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// Test mode only: a file dialog cannot be driven through WebDriver, so the
// file named by BW_TEST_DIALOG_ANSWERS holds the JSON answer of every dialog
// (read at each call, so a test can change it; no file answers as cancelled).
bool answer_test_dialog(const Shell& shell, Responder& respond) {
    if (!shell.automation()) return false;
    const char* file = std::getenv("BW_TEST_DIALOG_ANSWERS");
    if (!file || !*file) return false;
    std::ifstream in(file);
    if (!in) return answer(respond, nullptr), true;
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = thelib::parse_json(text.str());
    if (!parsed) return respond(false, "test dialog answer: " + parsed.error().message), true;
    answer(respond, *parsed);
    return true;
}

void open_dialog(Shell& shell, const Json& args, Responder& respond, bool save) {
    if (answer_test_dialog(shell, respond)) return;
    const Json options = args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
    const bool directory = !save && bool_arg(options, "directory");
    const bool multiple = !save && bool_arg(options, "multiple");
    const GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = string_arg(options, "title");
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), shell.window(), action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (options.contains("canCreateDirectories") && options["canCreateDirectories"].is_boolean())
        gtk_file_chooser_set_create_folders(chooser, options["canCreateDirectories"].get<bool>());
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!directory) add_filters(chooser, options.contains("filters") ? options["filters"] : Json());

    const std::string default_path = string_arg(options, "defaultPath");
    if (!default_path.empty()) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path p(default_path);
        if (fs::is_directory(p, ec)) {
            gtk_file_chooser_set_current_folder(chooser, p.c_str());
        } else {
            if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec))
                gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
            if (save && p.has_filename()) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
            else if (fs::exists(p, ec)) gtk_file_chooser_set_filename(chooser, p.c_str());
        }
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* req = new DialogRequest{dialog, multiple, respond};
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), req);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// ---- restart -------------------------------------------------------------------

// A detached copy (double fork, new session) is not our child, so the exit
// listener does not kill it when this window closes.
bool spawn_detached_copy() {
    std::error_code ec;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) return false;
    const char* argv[] = {exe.c_str(), nullptr};
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            execv(exe.c_str(), const_cast<char* const*>(argv));
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- window queries ------------------------------------------------------------

Json size_json(int w, int h) { return Json{{"width", w}, {"height", h}}; }

}  // namespace

void Shell::request_restart() {
    restart_requested_ = true;
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    else gtk_main_quit();
}

bool Shell::call_plugin(const std::string& cmd, const Json& args, Responder& respond) {
    const std::string name = cmd.substr(std::string_view("plugin:").size());
    const auto& pkg = context_.package;

    if (name == "app|name") return answer(respond, pkg.name), true;
    if (name == "app|version") return answer(respond, pkg.version.text()), true;
    if (name == "app|shell_version") {
        return answer(respond, std::to_string(webkit_get_major_version()) + "." +
                                   std::to_string(webkit_get_minor_version()) + "." +
                                   std::to_string(webkit_get_micro_version())),
               true;
    }

    if (name == "os|platform" || name == "os|os_type") return answer(respond, thelib::get_os_name()), true;
    if (name == "os|family") return answer(respond, "unix"), true;
    if (name == "os|arch") return answer(respond, machine()), true;
    if (name == "os|exe_extension") return answer(respond, ""), true;
    if (name == "os|version") return answer(respond, os_release()), true;
    if (name == "os|locale") return answer(respond, locale()), true;

    if (name == "dialog|open" || name == "dialog|save") {
        open_dialog(*this, args, respond, name == "dialog|save");
        return true;
    }

    if (name == "event|listen") {
        const std::string event = string_arg(args, "event");
        if (event.empty()) return respond(false, "event|listen needs an event name"), true;
        const long id = next_listener_++;
        listeners_[id] = event;
        return answer(respond, id), true;
    }
    if (name == "event|unlisten") {
        if (args.contains("eventId") && args["eventId"].is_number_integer()) listeners_.erase(args["eventId"].get<long>());
        return answer(respond, nullptr), true;
    }
    if (name == "event|emit" || name == "event|emit_to") {
        const std::string event = string_arg(args, "event");
        if (event.empty()) return respond(false, "event|emit needs an event name"), true;
        answer(respond, nullptr);
        emit_event(event, args.contains("payload") ? args["payload"] : Json());
        return true;
    }

    if (name == "process|restart") {
        if (!spawn_detached_copy()) return respond(false, "Failed to restart the application"), true;
        answer(respond, nullptr);
        // Let the answer reach the page before the window goes.
        g_timeout_add(
            300, [](gpointer self) { static_cast<Shell*>(self)->request_restart(); return G_SOURCE_REMOVE; }, this);
        return true;
    }

    if (name.starts_with("updater|")) {
        if (!updater_ready_) return respond(false, "The updater is not set up"), true;
        const std::string op = name.substr(8);
        if (op == "check") {
            const std::string current = pkg.version.text();
            app::run_on_workers([this, respond, current]() mutable {
                auto found = check_for_update(updater_settings_, current);
                if (!found) return respond(false, found.error().message);
                if (!*found) return answer(respond, nullptr);
                long rid;
                {
                    std::lock_guard lock(updates_mutex_);
                    rid = next_update_++;
                    updates_[rid] = PendingUpdate{**found, std::nullopt};
                }
                const UpdateInfo& u = **found;
                answer(respond, Json{{"rid", rid}, {"available", true}, {"version", u.version},
                                     {"currentVersion", u.current_version},
                                     {"date", u.date.empty() ? Json() : Json(u.date)}, {"body", u.body}});
            });
            return true;
        }
        if (op == "download" || op == "install" || op == "download_and_install") {
            if (!args.contains("rid") || !args["rid"].is_number_integer())
                return respond(false, "updater: missing rid"), true;
            const long rid = args["rid"].get<long>();
            app::run_on_workers([this, respond, rid, op]() mutable {
                std::optional<PendingUpdate> update;
                {
                    std::lock_guard lock(updates_mutex_);
                    if (auto it = updates_.find(rid); it != updates_.end()) update = it->second;
                }
                if (!update) return respond(false, "updater: unknown update");
                if (op != "install") {
                    auto bytes = download_update(updater_settings_, update->info);
                    if (!bytes) {
                        LOG_ERROR(kLog, "Update download failed: {}", bytes.error().message);
                        return respond(false, bytes.error().message);
                    }
                    update->bytes = std::move(*bytes);
                    std::lock_guard lock(updates_mutex_);
                    updates_[rid].bytes = update->bytes;
                }
                if (op == "download") return answer(respond, nullptr);
                if (!update->bytes) return respond(false, "updater: the update has not been downloaded");
                auto placed = install_update(updater_settings_, update->info, *update->bytes);
                if (!placed) return respond(false, placed.error().message);
                LOG_INFO(kLog, "Update {} placed at {}", update->info.version, placed->string());
                answer(respond, placed->string());
            });
            return true;
        }
        return false;
    }

    if (name.starts_with("window|") && window_) {
        const std::string op = name.substr(7);
        GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        const GdkWindowState state = gw ? gdk_window_get_state(gw) : GdkWindowState(0);
        if (op == "title") return answer(respond, gtk_window_get_title(window_) ? gtk_window_get_title(window_) : ""), true;
        if (op == "scale_factor") return answer(respond, scale), true;
        if (op == "theme") return answer(respond, "dark"), true;
        if (op == "inner_size") {
            GtkAllocation a;
            gtk_widget_get_allocation(GTK_WIDGET(view_ ? GTK_WIDGET(view_) : GTK_WIDGET(window_)), &a);
            return answer(respond, size_json(a.width * scale, a.height * scale)), true;
        }
        if (op == "outer_size") {
            int w = 0, h = 0;
            gtk_window_get_size(window_, &w, &h);
            return answer(respond, size_json(w * scale, h * scale)), true;
        }
        if (op == "inner_position" || op == "outer_position") {
            int x = 0, y = 0;
            gtk_window_get_position(window_, &x, &y);
            return answer(respond, Json{{"x", x * scale}, {"y", y * scale}}), true;
        }
        if (op == "is_maximized") return answer(respond, (state & GDK_WINDOW_STATE_MAXIMIZED) != 0), true;
        if (op == "is_minimized") return answer(respond, (state & GDK_WINDOW_STATE_ICONIFIED) != 0), true;
        if (op == "is_fullscreen") return answer(respond, (state & GDK_WINDOW_STATE_FULLSCREEN) != 0), true;
        if (op == "is_focused") return answer(respond, gtk_window_is_active(window_) != 0), true;
        if (op == "is_visible") return answer(respond, gtk_widget_get_visible(GTK_WIDGET(window_)) != 0), true;
        if (op == "is_resizable") return answer(respond, gtk_window_get_resizable(window_) != 0), true;
        if (op == "is_decorated") return answer(respond, gtk_window_get_decorated(window_) != 0), true;
        if (op == "is_closable") return answer(respond, gtk_window_get_deletable(window_) != 0), true;
        if (op == "is_maximizable" || op == "is_minimizable" || op == "is_enabled") return answer(respond, true), true;
        if (op == "internal_toggle_maximize") {
            if (state & GDK_WINDOW_STATE_MAXIMIZED) gtk_window_unmaximize(window_);
            else gtk_window_maximize(window_);
            return answer(respond, nullptr), true;
        }
        return false;
    }

    if (name == "webview|internal_toggle_devtools") {
#ifndef NDEBUG
        if (view_) webkit_web_inspector_show(webkit_web_view_get_inspector(view_));
#endif
        return answer(respond, nullptr), true;
    }
    return false;
}

}  // namespace shell
