// The bare window the window benchmark compares the program with: GTK 3 and
// WebKitGTK 4.1, one small page served on app://localhost, and a script
// message handler whose replies are made on a worker thread and returned on
// the main thread, as the program's bridge does. Nothing else.
//
// It prints its events with wall-clock stamps (milliseconds since the epoch)
// on standard output:
//   first-call-answered <ms>   the page's first call was answered
//   painted <ms>               the page, ready after that answer, has painted
// With --automation it lets WebKitWebDriver drive it (the driver navigates).
//
// Built by bench/window_bench.mjs:
//   gcc -O2 baseline_window.c $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

// The script sends "first" and, once answered, fills in the text. The animation frame callback
// runs before the browser paints and the zero timeout set inside it runs afterwards, so "painted"
// is sent after the frame holding the answer, not before it.
static const char kPage[] =
    "<!doctype html><html><head><meta charset='utf-8'><title>Baseline</title>"
    "<style>body{font:16px sans-serif;background:#120d26;color:#eee;margin:0;display:grid;"
    "place-items:center;height:100vh}button{padding:8px 16px;border-radius:12px}</style></head>"
    "<body><main><h1 id='title'>Loading</h1><p id='text'></p><button>Open a file</button></main>"
    "<script>\n"
    "const call = (text) => window.webkit.messageHandlers.bw.postMessage(text);\n"
    "call('first').then((answer) => {\n"
    "  document.getElementById('title').textContent = 'A toolbox for files';\n"
    "  document.getElementById('text').textContent = answer;\n"
    "  requestAnimationFrame(() => setTimeout(() => call('painted'), 0));\n"
    "});\n"
    "</script></body></html>";

static GtkWidget* g_window;
static GThreadPool* g_pool;
// Read and written only in deliver, on the main thread, so it needs no lock.
static gboolean g_first_answered;

static long long now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // The cast comes before the multiplication so that the product is made in 64 bits. For
    // example, 1700000000 s and 123456789 ns give 1700000000123; the rest of the millisecond is
    // cut off, not rounded.
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static void print_event(const char* name) {
    printf("%s %lld\n", name, now_ms());
    // Output to a pipe is held in a buffer, so without the flush a reading process would get the
    // line late, perhaps only at exit.
    fflush(stdout);
}

// ---- the bridge ------------------------------------------------------------

typedef struct {
    // One call on its way from on_message through a worker to deliver. Each stage hands it on and
    // then leaves it alone, so the fields need no lock. It owns a reference to reply and js and
    // both strings; deliver releases them all.
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    char* request;
    char* answer;
} Call;

static gboolean deliver(gpointer data) {
    Call* call = data;
    JSCValue* value = jsc_value_new_string(call->js, call->answer);
    webkit_script_message_reply_return_value(call->reply, value);
    g_object_unref(value);
    // Tested after the reply has been returned, so the stamp includes the trip through the worker.
    // Later calls, such as "painted", are answered in the same way but print nothing here.
    if (!g_first_answered) {
        g_first_answered = TRUE;
        print_event("first-call-answered");
    }
    webkit_script_message_reply_unref(call->reply);
    g_object_unref(call->js);
    g_free(call->request);
    g_free(call->answer);
    g_free(call);
    // Removes the source after one run; a second run would use the call freed just above.
    return G_SOURCE_REMOVE;
}

// Runs on a worker thread: makes the answer, then hands it to the main thread.
static void answer_call(gpointer data, gpointer user_data) {
    (void)user_data;
    Call* call = data;
    // The request "first" becomes {"ok":true,"echo":"first"}. The page receives this as a plain
    // string and shows it unparsed.
    call->answer = g_strdup_printf("{\"ok\":true,\"echo\":\"%s\"}", call->request);
    // While gtk_main runs, the main thread owns the default context, so this queues deliver there
    // and returns without waiting. The worker must not touch the call after this line, since
    // deliver may already have freed it.
    g_main_context_invoke(NULL, deliver, call);
}

static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer user_data) {
    (void)manager;
    (void)user_data;
    // A message that is not a string counts as empty text and is still answered. Both branches
    // give a string that must be freed here.
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : g_strdup("");
    // Stamped on arrival, before the call is queued, so waiting for a worker adds nothing to the
    // paint time.
    if (strcmp(text, "painted") == 0) print_event("painted");
    Call* call = g_new0(Call, 1);
    // The reply and the context are only lent to this handler, so the call takes its own
    // references to keep them alive until deliver runs.
    call->reply = webkit_script_message_reply_ref(reply);
    call->js = g_object_ref(jsc_value_get_context(value));
    call->request = g_strescape(text, NULL);
    g_free(text);
    g_thread_pool_push(g_pool, call, NULL);
    // TRUE tells WebKit that the message is handled; the reply itself may follow after this
    // function has returned.
    return TRUE;
}

// ---- the app:// scheme -----------------------------------------------------

static void serve_app(WebKitURISchemeRequest* request, gpointer user_data) {
    (void)user_data;
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (path && (strcmp(path, "/") == 0 || strcmp(path, "/index.html") == 0)) {
        // The size less one leaves out the terminating zero of the string. The page is static, so
        // the stream gets no function to free it.
        GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
        webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
        g_object_unref(stream);
        return;
    }
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// ---- the window ------------------------------------------------------------

static void on_view_close(WebKitWebView* view, gpointer user_data) {
    (void)view;
    (void)user_data;
    // Destroying the window runs on_destroy, which clears the pointer and ends the main loop. The
    // test keeps a later close from destroying it again.
    if (g_window) gtk_widget_destroy(g_window);
}

static void on_destroy(GtkWidget* widget, gpointer user_data) {
    (void)widget;
    (void)user_data;
    g_window = NULL;
    gtk_main_quit();
}

static WebKitWebView* create_window(WebKitWebContext* context, gboolean automated) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The name "bw" must be the same here, in the signal's detail on the next line and in the
    // page's messageHandlers.bw, or calls would not reach on_message.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bw", NULL);
    g_signal_connect(content, "script-message-with-reply-received::bw", G_CALLBACK(on_message), NULL);
    // These properties can be set only while the view is being constructed, hence g_object_new
    // with all three at once.
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                       "user-content-manager", content,
                                                       "is-controlled-by-automation", automated, NULL));
    g_object_unref(content);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), NULL);
    // The page's own background, #120d26, as fractions: 0x12 is 18, and 18 / 255 is about 0.07.
    // The view thus has the same colour before the page is drawn.
    GdkRGBA background = {0.07, 0.05, 0.15, 1.0};
    webkit_web_view_set_background_color(view, &background);

    g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(g_window), "Baseline");
    gtk_window_set_default_size(GTK_WINDOW(g_window), 800, 600);
    gtk_container_add(GTK_CONTAINER(g_window), GTK_WIDGET(view));
    g_signal_connect(g_window, "destroy", G_CALLBACK(on_destroy), NULL);
    if (!automated) webkit_web_view_load_uri(view, "app://localhost/");
    gtk_widget_show_all(g_window);
    return view;
}

static GtkWidget* on_create_web_view(WebKitAutomationSession* session, gpointer context) {
    (void)session;
    return GTK_WIDGET(create_window(context, TRUE));
}

static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer data) {
    (void)context;
    (void)data;
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "baseline");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The context travels as user data so that the driver's view is made in the same context,
    // where the app scheme is registered.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), context);
}

int main(int argc, char** argv) {
    gboolean automated = FALSE;
    // Read before gtk_init, which may take options it knows out of argv.
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--automation") == 0) automated = TRUE;
    gtk_init(&argc, &argv);
    // Up to four workers share the queue, so calls in flight together may be answered in another
    // order than they came. The pool must exist before a page can send its first message.
    g_pool = g_thread_pool_new(answer_call, NULL, 4, FALSE, NULL);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "app", serve_app, NULL, NULL);
    // Under automation no window exists yet: the driver's session starts first, and its
    // create-web-view signal makes one.
    if (automated) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
    } else {
        create_window(context, FALSE);
    }
    gtk_main();
    // Lets the queued calls finish and waits for the workers before the process ends.
    g_thread_pool_free(g_pool, FALSE, TRUE);
    return 0;
}
