/*
 * Shows the desktop's open, save and folder choosers for the page and turns the user's choice into
 * a JSON answer. In test mode a prepared answer may take the dialog's place, and it is tried
 * before any GTK object is made. Otherwise the chooser is set up from the options and shown
 * without blocking, so the function returns while the dialog is still open. A heap-allocated
 * request carries the responder to the response handler, which answers and then frees both the
 * request and the dialog.
 */
#include "shell/file_dialogs.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/shell.hpp"
#include "thelib/regular_file.hpp"

namespace shell {
namespace {

using thelib::Json;

void answer(Responder& respond, const Json& value) { respond(true, thelib::to_json_text(value)); }

std::string string_arg(const Json& o, const char* key) {
    return o.is_object() && o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
}

bool bool_arg(const Json& o, const char* key) {
    return o.is_object() && o.contains(key) && o[key].is_boolean() && o[key].get<bool>();
}

// Outlives open_file_dialog, which returns before the user has chosen; that is why the responder
// is held by value. The dialog pointer stands for the one reference made at creation, which the
// response handler gives up.
struct DialogRequest {
    GtkFileChooserNative* dialog;
    bool multiple;
    Responder respond;
};

// Takes ownership of the request and deletes it at the end, so it must run once per dialog.
void on_dialog_response(GtkNativeDialog* native, gint response, gpointer data) {
    auto* req = static_cast<DialogRequest*>(data);
    // Stays null for every response other than accept, closing the dialog included.
    Json result = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
        if (req->multiple) {
            // A multiple choice answers a list even for one file, so the page can rely on the
            // shape: ["/tmp/a.txt"], not "/tmp/a.txt".
            result = Json::array();
            // A list of texts that are each freed with the list.
            std::unique_ptr<GSList, decltype([](GSList* l) { g_slist_free_full(l, g_free); })> files(
                gtk_file_chooser_get_filenames(chooser));
            for (GSList* f = files.get(); f; f = f->next) result.push_back(static_cast<const char*>(f->data));
        } else {
            g_autofree gchar* name = gtk_file_chooser_get_filename(chooser);
            // GTK gives null when the choice has no local path; the answer is then null, as for a
            // cancelled dialog.
            if (name) result = name;
        }
    }
    // Copied out of the request because the request is deleted first; the reference is dropped
    // when this function ends.
    g_autoptr(GtkFileChooserNative) dialog = req->dialog;
    answer(req->respond, result);
    delete req;
}

// Entries that are not objects and extensions that are not strings are skipped, so one bad item
// does not lose the others.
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
                // "png" gives "*.png", and below also "*.PNG"; "*" stays "*" and has no second
                // form. The temporary string lives until the call ends.
                gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
                // Patterns are case-sensitive on Linux; offer the upper-case form too.
                std::string upper = ext;
                for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
                if (upper != ext) gtk_file_filter_add_pattern(filter, ("*." + upper).c_str());
            }
        }
        gtk_file_filter_set_name(filter, name.c_str());
        // The new filter's reference is floating and the chooser takes it over, so it is not
        // released here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// Test mode only: a file dialog cannot be driven through WebDriver, so the
// file named by BW_TEST_DIALOG_ANSWERS holds the JSON answer of every dialog
// (read at each call, so a test can change it; no file answers as cancelled).
bool answer_test_dialog(const Shell& shell, Responder& respond) {
    // False means that nothing was answered and the real dialog must be shown; true means the
    // responder has been used, even for a failure.
    if (!shell.automation()) return false;
    const char* file = std::getenv("BW_TEST_DIALOG_ANSWERS");
    if (!file || !*file) return false;
    auto text = thelib::read_regular_file(file, 1 << 20);
    if (!text) return answer(respond, nullptr), true;
    auto parsed = thelib::parse_json(*text);
    // Text that is not JSON fails the call, so a broken test file is not mistaken for a cancelled
    // dialog.
    if (!parsed) return respond(false, "test dialog answer: " + parsed.error().message), true;
    answer(respond, *parsed);
    return true;
}

}  // namespace

void open_file_dialog(Shell& shell, const Json& args, Responder& respond, bool save) {
    if (answer_test_dialog(shell, respond)) return;
    // Missing or malformed options become an empty object, and each lookup below then falls back
    // to its default.
    const Json options = args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
    // Saving ignores both flags: it names a single file, and so the save and folder actions below
    // cannot compete.
    const bool directory = !save && bool_arg(options, "directory");
    const bool multiple = !save && bool_arg(options, "multiple");
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    if (save) action = GTK_FILE_CHOOSER_ACTION_SAVE;
    if (directory) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    std::string title = string_arg(options, "title");
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), shell.window(), action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    // The answer is a plain path, which a remote location may not have.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (options.contains("canCreateDirectories") && options["canCreateDirectories"].is_boolean())
        gtk_file_chooser_set_create_folders(chooser, options["canCreateDirectories"].get<bool>());
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!directory) add_filters(chooser, options.contains("filters") ? options["filters"] : Json());

    const std::string default_path = string_arg(options, "defaultPath");
    // For saving, "/home/me/new.txt" opens /home/me with "new.txt" filled in. For opening, an
    // existing file is selected, and a missing one only sets the folder, if that exists.
    if (!default_path.empty()) {
        namespace fs = std::filesystem;
        // With an error code the checks do not throw on an unreadable path; it counts as not
        // found.
        std::error_code ec;
        const fs::path p(default_path);
        if (fs::is_directory(p, ec)) {
            gtk_file_chooser_set_current_folder(chooser, p.c_str());
        } else {
            if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec))
                gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
            // GTK accepts a typed name only in save mode, so opening has to select an existing
            // file instead.
            if (save && p.has_filename()) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
            else if (fs::exists(p, ec)) gtk_file_chooser_set_filename(chooser, p.c_str());
        }
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // Owned by the response handler from here on.
    auto* req = new DialogRequest{dialog, multiple, respond};
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), req);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace shell
