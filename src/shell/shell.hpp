#pragma once
// The window shell: one GTK window with a WebKit view showing the embedded
// interface from app://localhost, and the bridge that carries the page's calls.
#include <map>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app_context.hpp"
#include "shell/page_policy.hpp"
#include "shell/responder.hpp"
#include "shell/update_manager.hpp"
#include "thelib/json.hpp"

namespace shell {

struct ShellOptions {
    bool automation = false;  // test mode: WebDriver may drive the window
};

class Shell {
public:
    Shell(AppContext context, ShellOptions options);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // The setup hook: stores the version and registers the updater. A failure
    // stops the application.
    base::Status setup();

    // Opens the window (outside test mode) and runs the GTK loop until the
    // window is destroyed. Answers the process's exit code.
    int run();

    // Sends a shell event to the page's listeners of that event name.
    void emit_event(const std::string& event, const thelib::Json& payload);
    // The page's event subscriptions: answers the new listener's id.
    long listen(const std::string& event);
    void unlisten(long id);

    UpdateManager& updates() { return updates_; }

    // Handles one call of the page (already parsed from the bridge message).
    void dispatch(const std::string& cmd, const thelib::Json& args, bool app_origin, Responder respond);

    const AppContext& context() const { return context_; }
    GtkWindow* window() const { return window_; }
    bool automation() const { return options_.automation; }
    WebKitWebView* view() const { return view_; }

    // Public for the C signal trampolines.
    WebKitWebView* create_main_window(bool controlled_by_automation);
    void on_window_destroyed();
    void request_restart();
    void handle_drop(const std::vector<std::string>& paths, int x, int y);
    WindowState window_state() const { return {options_.automation, app_page_loaded_}; }
    // The window committed a document: takes it back when the window may not
    // show it.
    void on_top_document_committed(WebKitWebView* view);

private:
    void register_scheme();

    AppContext context_;
    ShellOptions options_;
    WebKitWebContext* web_context_ = nullptr;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool restart_requested_ = false;
    bool app_page_loaded_ = false;

    // Event subscriptions of the page: listener id -> event name.
    std::map<long, std::string> listeners_;
    long next_listener_ = 1;

    UpdateManager updates_;
};

// Start of the process, for the "first page call" figure.
void mark_process_start();

}  // namespace shell
