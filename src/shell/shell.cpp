#include "shell/shell.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/invoke.hpp"
#include "app/startup.hpp"
#include "shell/access_table.hpp"
#include "shell/answer_store.hpp"
#include "shell/memory_return.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_policy.hpp"
#include "shell/plugins.hpp"
#include "shell/window_icon.hpp"
#include "thelib/log.hpp"
#include "thelib/sys.hpp"

namespace shell {

namespace {

constexpr const char* kLog = "project::shell";
// The window's events are dispatched from a script world of their own, out of
// reach of the page's scripts.
constexpr const char* kEventWorld = "bw-events";
constexpr const char* kHandler = "bw";
constexpr const char* kOrigin = "app://localhost";

std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
bool g_first_answer_seen = false;

// ---- replies -------------------------------------------------------------

// Holds a reference to the reply and to the value's script context until the
// answer is delivered.
struct PendingReply {
    PendingReply(WebKitScriptMessageReply* r, JSCContext* context)
        : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    WebKitScriptMessageReply* reply;
    JSCContext* js;
    bool ok = false;
    std::string payload;
};

gboolean deliver_reply(gpointer data) {
    std::unique_ptr<PendingReply> p(static_cast<PendingReply*>(data));
    std::size_t bytes = p->payload.size();
    if (p->ok && bytes >= kAnswerByAddressBytes) {
        bytes = 0;  // noted when its body is released
        // The bridge fetches the text from its address (answer_store.hpp).
        std::string named = kAnswerAddressMark + answer_store().put(std::move(p->payload));
        g_autoptr(JSCValue) value = jsc_value_new_string(p->js, named.c_str());
        webkit_script_message_reply_return_value(p->reply, value);
    } else if (p->ok) {
        g_autoptr(JSCValue) value = jsc_value_new_string(p->js, p->payload.c_str());
        webkit_script_message_reply_return_value(p->reply, value);
    } else {
        webkit_script_message_reply_return_error_message(p->reply, p->payload.c_str());
    }
    p.reset();
    note_answer_delivered(bytes);
    if (!g_first_answer_seen) {
        g_first_answer_seen = true;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count();
        LOG_INFO(kLog, "First page call answered {} ms after start", ms);
    }
    return G_SOURCE_REMOVE;
}

Responder make_responder(WebKitScriptMessageReply* reply, JSCContext* js) {
    auto* pending = new PendingReply(reply, js);
    // Shared so that copies of the responder settle the call at most once.
    auto once = std::make_shared<std::atomic<PendingReply*>>(pending);
    return [once](bool ok, std::string payload) {
        PendingReply* p = once->exchange(nullptr);
        if (!p) return;
        p->ok = ok;
        p->payload = std::move(payload);
        // Always from a main-loop source of default priority, also for an
        // answer made on the main thread: the window benchmark measured each
        // round trip about a fifth slower when the reply went out at once,
        // while WebKit was still handing the call over, and as slow from a
        // high-priority source.
        g_idle_add_full(G_PRIORITY_DEFAULT, deliver_reply, p, nullptr);
    };
}

// ---- signal trampolines -----------------------------------------------------

struct ViewData {
    Shell* shell;
    WebKitWebView* view;
    std::string key;  // what the view's own document starts each call with
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* vd = static_cast<ViewData*>(data);
    Responder respond = make_responder(reply, jsc_value_get_context(value));
    if (!jsc_value_is_string(value)) {
        respond(false, "Malformed call");
        return TRUE;
    }
    g_autofree char* text = jsc_value_to_string(value);
    // Only the top document holds the key; a frame's call is refused unread.
    const auto call = strip_bridge_key(text ? text : "", vd->key);
    if (!call) {
        respond(false, "Call refused");
        return TRUE;
    }
    auto message = thelib::parse_json(*call);
    if (!message || !message->is_object() || !message->contains("cmd") || !(*message)["cmd"].is_string()) {
        respond(false, "Malformed call");
        return TRUE;
    }
    const std::string cmd = (*message)["cmd"].get<std::string>();
    thelib::Json args = message->contains("args") ? (*message)["args"] : thelib::Json::object();
    if (!args.is_object()) args = thelib::Json::object();
    const char* page_uri = webkit_web_view_get_uri(vd->view);
    const bool app_origin = page_uri && is_app_uri(page_uri);
    vd->shell->dispatch(cmd, args, app_origin, std::move(respond));
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // One window only: nothing opens a second one.
    const auto state = static_cast<Shell*>(data)->window_state();
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !navigation_allowed(uri ? uri : "", state)) {
        LOG_WARN(kLog, "Navigation refused: {}", uri ? uri : "");
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// Files held over the window are reported once when they arrive and once when
// they leave (a drop leaves first), so the page can show where they would go.
// Both let WebKit go on with its own handling.
gboolean on_drag_motion(GtkWidget* widget, GdkDragContext*, gint, gint, guint, gpointer user) {
    if (g_object_get_data(G_OBJECT(widget), "bw-drag-over")) return FALSE;
    g_object_set_data(G_OBJECT(widget), "bw-drag-over", GINT_TO_POINTER(1));
    static_cast<Shell*>(user)->emit_event("bw://drag-enter", thelib::Json::object());
    return FALSE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer user) {
    if (!g_object_get_data(G_OBJECT(widget), "bw-drag-over")) return;
    g_object_set_data(G_OBJECT(widget), "bw-drag-over", nullptr);
    static_cast<Shell*>(user)->emit_event("bw://drag-leave", thelib::Json::object());
}

// A drop is read here and never reaches WebKit, which would otherwise load a
// dropped file as a page.
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time, gpointer) {
    g_object_set_data(G_OBJECT(widget), "bw-drop-pending", GINT_TO_POINTER(1));
    g_object_set_data(G_OBJECT(widget), "bw-drop-x", GINT_TO_POINTER(x));
    g_object_set_data(G_OBJECT(widget), "bw-drop-y", GINT_TO_POINTER(y));
    gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer user) {
    if (!g_object_get_data(G_OBJECT(widget), "bw-drop-pending")) return;  // WebKit's own drag-over probe
    g_object_set_data(G_OBJECT(widget), "bw-drop-pending", nullptr);
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::string> paths;
    g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
    for (gchar** u = uris; u && *u; ++u) {
        g_autofree gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
        if (path) paths.emplace_back(path);
    }
    gtk_drag_finish(ctx, !paths.empty(), FALSE, time);
    const int x = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "bw-drop-x"));
    const int y = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "bw-drop-y"));
    static_cast<Shell*>(user)->handle_drop(paths, x, y);
}

// Only the window's own document reports its loads here, never a frame's.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Shell*>(data)->on_top_document_committed(view);
}

void on_destroy(GtkWidget*, gpointer data) { static_cast<Shell*>(data)->on_window_destroyed(); }

// The page (or a WebDriver session ending) asked the view to close.
void on_view_close(WebKitWebView*, gpointer data) {
    if (GtkWindow* w = static_cast<Shell*>(data)->window()) gtk_widget_destroy(GTK_WIDGET(w));
}

// A large answer's text, once (answer_store.hpp).
void serve_answer(WebKitURISchemeRequest* request, std::string_view token) {
    auto text = answer_store().take(token);
    if (!text) {
        g_autoptr(GError) err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
        webkit_uri_scheme_request_finish_error(request, err);
        return;
    }
    auto* body = new std::string(std::move(*text));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer p) {
            auto* text = static_cast<std::string*>(p);
            const std::size_t size = text->size();
            delete text;
            note_answer_delivered(size);
        },
        body);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, "application/json; charset=utf-8");
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response);
}

void serve_app_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
    if (!host || std::strcmp(host, "localhost") != 0) {
        g_autoptr(GError) err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Unknown host");
        webkit_uri_scheme_request_finish_error(request, err);
        return;
    }
    const std::string_view path = g_uri_get_path(parsed);
    if (path.starts_with(kAnswerPath)) {
        serve_answer(request, path.substr(kAnswerPath.size()));
        return;
    }
    auto asset = serve_asset(shell->context().assets, path);
    if (!asset) {
        g_autoptr(GError) err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
        webkit_uri_scheme_request_finish_error(request, err);
        return;
    }
    // Each HTML document gets a nonce of its own for the task frames' scripts.
    const bool is_html = asset->content_type.starts_with("text/html");
    const std::string nonce = is_html ? make_script_nonce() : std::string();
    // The stream reads the stored bytes themselves; the holder keeps them alive.
    auto* body = new AssetBody(is_html ? std::make_shared<const std::string>(with_nonce_meta(*asset->body, nonce))
                                       : std::move(asset->body));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func((*body)->data(), (*body)->size(),
                                                         [](gpointer p) { delete static_cast<AssetBody*>(p); }, body);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    // Also as a header, so the page's fetch() sees the type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", content_security_policy(nonce).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

GtkWidget* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    return GTK_WIDGET(static_cast<Shell*>(data)->create_main_window(true));
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
    webkit_application_info_set_name(info, shell->context().package.name.c_str());
    const auto& v = shell->context().package.version;
    webkit_application_info_set_version(info, v.major, v.minor, v.patch);
    webkit_automation_session_set_application_info(session, info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), shell);
}

}  // namespace

void mark_process_start() { g_start = std::chrono::steady_clock::now(); }

Shell::Shell(AppContext context, ShellOptions options) : context_(std::move(context)), options_(options) {
    // The page's own files are decoded while WebKit starts, not when the page
    // first asks for them on the GTK thread.
    std::thread([assets = context_.assets] { assets.decode_page_files("/index.html"); }).detach();
    web_context_ = webkit_web_context_get_default();
    register_scheme();
    if (options_.automation) {
        webkit_web_context_set_automation_allowed(web_context_, TRUE);
        g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
}

Shell::~Shell() = default;

void Shell::register_scheme() {
    webkit_web_context_register_uri_scheme(web_context_, "app", serve_app_request, this, nullptr);
}

WebKitWebView* Shell::create_main_window(bool controlled_by_automation) {
    const WindowConfig& wc = context_.config.windows.front();

    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, nullptr);
    std::string key = make_bridge_key();
    g_autoptr(WebKitUserScript) bridge =
        webkit_user_script_new(bridge_script(key).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);

    g_autoptr(WebKitSettings) settings = webkit_settings_new();
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
    webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                              content, "settings", settings, "is-controlled-by-automation",
                                              controlled_by_automation ? TRUE : FALSE, nullptr));
    auto* vd = new ViewData{this, view, std::move(key)};
    g_signal_connect_data(
        content, (std::string("script-message-with-reply-received::") + kHandler).c_str(),
        G_CALLBACK(on_script_message), vd, [](gpointer p, GClosure*) { delete static_cast<ViewData*>(p); },
        GConnectFlags(0));
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    if (wc.file_drop) {
        g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), this);
        g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), this);
        g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
        g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
    }
    GdkRGBA dark{0.07, 0.05, 0.15, 1.0};
    webkit_web_view_set_background_color(view, &dark);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), wc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), wc.width, wc.height);
    gtk_window_set_resizable(GTK_WINDOW(window), wc.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), wc.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), wc.closable);
    gtk_window_set_accept_focus(GTK_WINDOW(window), TRUE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), wc.focus);
    gtk_widget_set_name(window, wc.label.c_str());
    g_autoptr(GdkPixbuf) icon = load_window_icon(context_.assets);
    if (icon) gtk_window_set_icon(GTK_WINDOW(window), icon);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);

    window_ = GTK_WINDOW(window);
    view_ = view;
    // Under automation the driver navigates; a load of our own would race its
    // first navigation and unload the page under its first script.
    if (!controlled_by_automation)
        webkit_web_view_load_uri(view, (std::string(kOrigin) + "/" + (wc.url == "index.html" ? "" : wc.url)).c_str());
    if (wc.visible) gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    return view;
}

base::Status Shell::setup() {
    app::store_app_version();
    return updates_.configure(context_.config.plugins["updater"], options_.automation);
}

int Shell::run() {
    if (!options_.automation) create_main_window(false);
    gtk_main();
    if (restart_requested_) LOG_INFO(kLog, "Restarting");
    return 0;
}

void Shell::on_top_document_committed(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    const std::string_view committed = uri ? uri : "";
    if (is_app_uri(committed)) {
        app_page_loaded_ = true;
        return;
    }
    if (top_document_allowed(committed, window_state())) return;
    // The policy could not tell this navigation from a frame's. The page the
    // window left is usually still cached: going back shows it as it was.
    LOG_WARN(kLog, "The window may not show {}; going back to the interface", committed);
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
    WebKitBackForwardListItem* back = history ? webkit_back_forward_list_get_back_item(history) : nullptr;
    const char* back_uri = back ? webkit_back_forward_list_item_get_uri(back) : nullptr;
    if (back_uri && is_app_uri(back_uri)) {
        webkit_web_view_go_back(view);
        return;
    }
    webkit_web_view_load_uri(view, (std::string(kOrigin) + "/").c_str());
}

void Shell::on_window_destroyed() {
    app::kill_child_processes();
    window_ = nullptr;
    view_ = nullptr;
    gtk_main_quit();
}

void Shell::emit_event(const std::string& event, const thelib::Json& payload) {
    if (!view_) return;
    bool wanted = false;
    for (const auto& [id, name] : listeners_) wanted |= name == event;
    if (!wanted) return;
    const std::string detail = thelib::to_json_text(thelib::Json{{"event", event}, {"payload", payload}});
    const std::string script = "document.dispatchEvent(new CustomEvent(\"bw:ipc-event\", { detail: " +
                               thelib::to_json_text(thelib::Json(detail)) + " }));";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, kEventWorld, "bw-event", nullptr, nullptr, nullptr);
}

long Shell::listen(const std::string& event) {
    const long id = next_listener_++;
    listeners_[id] = event;
    return id;
}

void Shell::unlisten(long id) { listeners_.erase(id); }

void Shell::request_restart() {
    restart_requested_ = true;
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    else gtk_main_quit();
}

void Shell::handle_drop(const std::vector<std::string>& paths, int x, int y) {
    LOG_INFO(kLog, "Files dropped: {}", paths.size());
    emit_event("bw://drag-drop", thelib::Json{{"paths", paths}, {"position", {{"x", x}, {"y", y}}}});
}

void Shell::dispatch(const std::string& cmd, const thelib::Json& args, bool app_origin, Responder respond) {
    if (!app_origin) {
        respond(false, "Command " + cmd + " not allowed for this page");
        return;
    }
    if (cmd.starts_with("plugin:")) {
        if (!command_allowed(cmd, CallOrigin{"main", app_origin})) {
            respond(false, "Command " + cmd + " not allowed by ACL");
            return;
        }
        if (!run_plugin_command(*this, cmd, args, respond))
            respond(false, "Command " + cmd + " is not available in this build");
        return;
    }
    // The back end answers JSON texts; the page receives them as strings.
    auto reply = [respond](app::Reply r) mutable {
        if (r.ok) respond(true, thelib::to_json_text(thelib::Json(r.text)));
        else respond(false, r.text);
    };
    if (!app::invoke_handler(cmd, args, reply)) respond(false, "Command " + cmd + " not found");
}

}  // namespace shell
