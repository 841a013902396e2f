#include "commands/url_cmd.hpp"

#include <fmt/format.h>

#include "platform/default_handler.hpp"
#include "thelib/file_path.hpp"

namespace commands {
namespace {

bool is_web_or_mail_address(const std::string& text) {
    const std::string scheme = platform::uri_scheme(text);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool is_existing_file(const std::string& path) {
    return !path.empty() && thelib::file_path::path_kind(path).is_file;
}

// Only addresses the user expects a browser or mail program for, and files, are
// handed on: another scheme could start an arbitrary registered handler with
// text that came from a page or a function script.
Result<std::string> uri_to_open(const std::string& text) {
    if (is_web_or_mail_address(text)) return text;
    if (is_existing_file(text)) {
        if (auto uri = platform::file_uri(text)) return *uri;
    }
    return base::fail(fmt::format(
        "Cannot open `{}`: only http, https and mailto addresses or existing files can be opened", text));
}

}  // namespace

Result<CommandResult> url_open(const CommandParams& params) {
    std::string url = TRY(require_string(params, "url"));
    std::string uri = TRY(uri_to_open(url));
    TRY_STATUS(platform::open_with_default_handler(uri));
    return CommandResult::ok().with_content(url);
}

void register_url_commands(Router& router) { router.add("url.open", url_open, CallKind::long_running); }

}  // namespace commands
