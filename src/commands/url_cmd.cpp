#include "commands/url_cmd.hpp"

#include <gio/gio.h>

#include <memory>

#include "thelib/file_path.hpp"

namespace commands {
namespace {

struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};

bool is_web_or_mail_address(const std::string& text) {
    // The scheme comes back lower-cased, so "HTTPS:" counts as well.
    const char* scheme = g_uri_peek_scheme(text.c_str());
    if (!scheme) return false;
    std::string_view name(scheme);
    return name == "http" || name == "https" || name == "mailto";
}

bool is_existing_file(const std::string& path) {
    return !path.empty() && thelib::file_path::path_kind(path).is_file;
}

std::string file_uri(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    std::unique_ptr<gchar, GFree> uri(g_file_get_uri(file));
    g_object_unref(file);
    return uri ? std::string(uri.get()) : std::string();
}

// Only addresses the user expects a browser or mail program for, and files, are
// handed on: another scheme could start an arbitrary registered handler with
// text that came from a page or a function script.
Result<std::string> uri_to_open(const std::string& text) {
    if (is_web_or_mail_address(text)) return text;
    if (is_existing_file(text)) {
        std::string uri = file_uri(text);
        if (!uri.empty()) return uri;
    }
    return base::fail(fmt::format(
        "Cannot open `{}`: only http, https and mailto addresses or existing files can be opened", text));
}

Result<void> launch_default_handler(const std::string& uri) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    std::string message = error && error->message ? error->message : "No application can open it";
    if (error) g_error_free(error);
    return base::fail(message);
}

}  // namespace

Result<CommandResult> url_open(const CommandParams& params) {
    std::string url = TRY(require_string(params, "url"));
    std::string uri = TRY(uri_to_open(url));
    TRY_STATUS(launch_default_handler(uri));
    return CommandResult::ok().with_content(url);
}

void register_url_commands(Router& router) { router.add("url.open", url_open, CallKind::long_running); }

}  // namespace commands
