#include "thelib/exiftool.hpp"

#include <fmt/format.h>

#include <vector>

#include "thelib/log.hpp"

namespace thelib {
namespace {

constexpr std::string_view kTarget = "project::thelib::exiftool";

// STOPGAP until the process runner is merged.
Result<std::string> run_program(const std::string&, std::vector<std::string>, std::chrono::milliseconds) {
    return fail("process runner missing");
}

std::string trim(std::string_view text) {
    constexpr std::string_view kBlank = " \t\n\v\f\r";
    size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return "";
    size_t last = text.find_last_not_of(kBlank);
    return std::string(text.substr(first, last - first + 1));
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
    std::string output = trim(TRY(run_program(program, {"-j", "-g", argument}, time_limit)));
    if (output.empty()) return Json::object();
    Json document = TRY(parse_json(output));
    if (document.is_array() && !document.empty()) return document.front();
    return Json(nullptr);
}

}  // namespace thelib
