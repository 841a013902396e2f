#include "thelib/exiftool.hpp"

#include <fmt/format.h>

#include <vector>

#include "thelib/json.hpp"
#include "thelib/log.hpp"
#include "thelib/process.hpp"

namespace thelib {
namespace {

constexpr std::string_view kTarget = "project::thelib::exiftool";

// The runner waits for its child without a time limit; coreutils' `timeout`
// in between stops a program that hangs on a damaged or huge file (TERM, then
// KILL five seconds later), the program and its arguments still passed as a list.
Result<std::string> run_with_time_limit(const std::string& program, const std::vector<std::string>& args,
                                        std::chrono::milliseconds time_limit) {
    std::vector<std::string> wrapped = {"--kill-after=5s", fmt::format("{:.3f}s", time_limit.count() / 1000.0),
                                        program};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    auto started = std::chrono::steady_clock::now();
    auto output = exec_command("timeout", std::move(wrapped));
    if (!output && std::chrono::steady_clock::now() - started >= time_limit)
        return fail(fmt::format("The metadata program was stopped after {} ms", time_limit.count()));
    return output;
}

}  // namespace

Result<Json> read_metadata(const std::string& path, const ToolAccess& tools, std::chrono::milliseconds time_limit) {
    const std::string id = kExiftoolId;
    bool available = TRY(tools.is_available(id));
    if (!available) {
        std::string message = fmt::format("Tool `{}` not available, please install it first.", id);
        LOG_ERROR(kTarget, "{}", message);
        return fail(message);
    }
    std::string program = TRY(tools.bin_path(id));
    // A relative path that begins with "-" would be read as an option.
    std::string argument = path.starts_with('-') ? "./" + path : path;
    // The runner answers the output trimmed already.
    std::string output = TRY(run_with_time_limit(program, {"-j", "-g", argument}, time_limit));
    if (output.empty()) return Json::object();
    Json document = TRY(parse_json(output));
    if (document.is_array() && !document.empty()) return document.front();
    return Json(nullptr);
}

}  // namespace thelib
