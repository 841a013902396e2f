// Entry point: back-end start-up, the application context built on a thread
// of its own, then the window shell until the window is destroyed.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/startup.hpp"
#include "platform/system_info.hpp"
#include "shell/app_context.hpp"
#include "shell/shell.hpp"
#include "thelib/release.hpp"

namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
    std::optional<shell::AppContext> context;
    std::string error;
};

void* build_context_thread(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    try {
        job->context.emplace(shell::build_app_context(shell::FRONTEND_ASSETS));
    } catch (const std::exception& e) {
        job->error = e.what();
    } catch (...) {
        job->error = "unknown failure";
    }
    return nullptr;
}

// Runs the context builder on a thread with an 8 MiB stack and waits for it.
shell::AppContext build_context_or_exit() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextStack);
    ContextJob job;
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, build_context_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
        std::exit(1);
    }
    pthread_setname_np(thread, "app-context");
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(stderr, "the generated application context failed during creation: %s\n", job.error.c_str());
        std::exit(101);
    }
    return std::move(*job.context);
}

std::string webkit_version() {
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

gboolean prefer_dark_theme(gpointer) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    shell::mark_process_start();
    // Without a GPU, WebKit's GL drawing of the page runs on Mesa's software
    // rasterizer, which draws the interface more slowly than Skia's own CPU
    // rasterizer does; and compositing the page's layers with GL there costs
    // the software rasterizer's threads most of a core while a task redraws
    // its row, which stretches the page's frames several times over. Set
    // before any thread starts; a value the user set wins.
    if (!platform::has_gpu_render_node()) {
        g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
        g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    }
    shell::ShellOptions options;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--automation") options.automation = true;
    // Under test automation the release server and its key may be a test's own.
    if (options.automation) thelib::release::allow_test_overrides();

    g_set_prgname("brambleway");
    g_set_application_name("Brambleway");
    app::start_backend("WebKitGTK", webkit_version());
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "error while running the application: cannot open the display\n");
        return 1;
    }
    // The dark preference reloads the GTK theme, which takes tens of
    // milliseconds: it is applied once the main loop runs, after the window
    // has started WebKit's processes and before the window's first frame.
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, prefer_dark_theme, nullptr, nullptr);

    shell::Shell shell(build_context_or_exit(), options);
    if (auto ok = shell.setup(); !ok) {
        std::fprintf(stderr, "Failed to setup app: %s\n", ok.error().message.c_str());
        return 1;
    }
    return shell.run();
}
