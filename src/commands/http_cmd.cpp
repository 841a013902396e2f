/*
 * Checks the parameters of a download request, hands them to the download library and answers with
 * the output path. A failed check or download returns early, so the success message is built only
 * once the transfer has succeeded.
 */
#include "commands/http_cmd.hpp"

#include "thelib/download.hpp"
#include "thelib/release.hpp"

namespace commands {

Result<CommandResult> http_download_file(const CommandParams& params) {
    const Json* url = find_param(params, "url");
    if (!url || !url->is_string()) return fail("`url` is required");
    std::string output = TRY(get_param_value({"output_file", "output_path"}, params));
    const Json* resume = find_param(params, "resume");
    // Only the JSON value true turns resuming on; an absent value, null, 1 or "true" leaves it off
    // without an error.
    const bool resume_on = resume && resume->is_boolean() && resume->get<bool>();
    thelib::download::Headers headers;
    if (const Json* given = find_param(params, "headers"); given && given->is_object()) {
        // A header whose value is not text, such as 5, keeps its name and is passed on with an
        // empty value.
        for (const auto& [name, value] : given->items())
            headers[name] = value.is_string() ? value.get<std::string>() : std::string();
    }
    // Extra trusted certificates exist only in test runs (--automation), where
    // the release settings may name a test server's own certificate.
    thelib::download::DownloadOptions options;
    options.ca_file = thelib::release::settings().ca_file;
    TRY_STATUS(thelib::download::download_file(url->get<std::string>(), output, resume_on, headers, options));
    CommandResult result = CommandResult::ok();
    result.message = "File downloaded successfully";
    return std::move(result.with_content(output).add_output_path(output));
}

void register_http_commands(Router& router) {
    router.add("http.download_file", http_download_file, CallKind::long_running);
}

}  // namespace commands
