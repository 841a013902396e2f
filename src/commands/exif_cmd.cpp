/*
 * Answers a request for named EXIF tags with one JSON object of tag to text. The image is read
 * once, before the tag list is gone through, and the answer is then filled from that single date
 * value. One tag that cannot be answered fails the whole call, so a caller never gets a partial
 * object.
 */
#include "commands/exif_cmd.hpp"

#include <fmt/format.h>

#include <cctype>
#include <optional>

#include "thelib/exif_date.hpp"

namespace commands {
namespace {

bool is_exif_date_time(std::string_view text) {
    // A 'd' takes a digit, any other character stands for itself: "2024:05:01 10:20:30" passes,
    // "2024-05-01 10:20:30" fails at index 4.
    static constexpr std::string_view kShape = "dddd:dd:dd dd:dd:dd";
    if (text.size() != kShape.size()) return false;
    for (size_t i = 0; i < kShape.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(text[i]));
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
    }
    return true;
}

// YYYY:MM:DD HH:MM:SS reads YYYY-MM-DD HH:MM:SS; any other text is shown as stored.
std::string display_date_time(std::string stored) {
    while (!stored.empty() && (stored.back() == '\0' || stored.back() == ' ')) stored.pop_back();
    if (!is_exif_date_time(stored)) return stored;
    stored[4] = '-';
    stored[7] = '-';
    return stored;
}

}  // namespace

Result<CommandResult> file_exif_get(const CommandParams& params) {
    std::string path = TRY(get_param_value({"input_file", "file"}, params));
    const Json* tags = find_param(params, "tags");
    if (!tags || !tags->is_array()) return base::fail("Missing tags parameter");
    const std::optional<std::string> date_time = TRY(thelib::read_date_time_original(path));

    Json answer = Json::object();
    for (const Json& tag : *tags) {
        if (!tag.is_string()) return base::fail("Invalid tag name");
        std::string name = tag.get<std::string>();
        if (name != "DateTimeOriginal") return base::fail(fmt::format("Tag {} not supported", name));
        // A missing date is an error only once the tag is asked for; an empty "tags" array answers
        // an empty object.
        if (!date_time) return base::fail("No DateTimeOriginal field found");
        answer[name] = display_date_time(*date_time);
    }
    return CommandResult::ok().with_content(std::move(answer));
}

void register_exif_commands(Router& router) { router.add("file.exif.get", file_exif_get, CallKind::long_running); }

}  // namespace commands
