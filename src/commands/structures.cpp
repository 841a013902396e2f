#include "commands/structures.hpp"

namespace commands {

Json CommandResult::to_json() const {
    if (content_json) {
        auto parsed = thelib::parse_json(*content_json);
        return Json{{"content", parsed ? *parsed : Json()}, {"message", message}, {"output_paths", output_paths},
                    {"status", status}};
    }
    return Json{{"content", content}, {"message", message}, {"output_paths", output_paths}, {"status", status}};
}

std::string CommandResult::to_json_text() const {
    if (!content_json) return thelib::to_json_text(to_json());
    // Keys are written in byte order, so "content" comes first: write the
    // record without it and put the ready text in its place.
    std::string rest = thelib::to_json_text(Json{{"message", message}, {"output_paths", output_paths}, {"status", status}});
    std::string text;
    text.reserve(content_json->size() + rest.size() + 12);
    text += "{\"content\":";
    text += *content_json;
    text += ',';
    text.append(rest, 1);
    return text;
}

}  // namespace commands
