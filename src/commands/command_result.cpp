#include "commands/command_result.hpp"

namespace commands {

Json CommandResult::to_json() const {
    if (content_json) {
        auto parsed = thelib::parse_json(*content_json);
        return Json{{"content", parsed ? *parsed : Json()}, {"message", message}, {"output_paths", output_paths},
                    {"status", status}};
    }
    return Json{{"content", content}, {"message", message}, {"output_paths", output_paths}, {"status", status}};
}

namespace {

// Keys are written in byte order, so "content" comes first.
constexpr std::string_view kContentKey = "{\"content\":";

// The record's text from "message" on: ',' and the keys after "content".
std::string text_after_content(const CommandResult& result) {
    std::string rest = thelib::to_json_text(
        Json{{"message", result.message}, {"output_paths", result.output_paths}, {"status", result.status}});
    rest[0] = ',';
    return rest;
}

}  // namespace

std::string CommandResult::to_json_text() const& { return CommandResult(*this).to_json_text(); }

std::string CommandResult::to_json_text() && {
    if (!content_json) return thelib::to_json_text(to_json());
    std::string rest = text_after_content(*this);
    std::string text = std::move(*content_json);
    content_json.reset();
    text.insert(0, kContentKey);  // in place when the content left room, as large answers do
    text += rest;
    return text;
}

}  // namespace commands
