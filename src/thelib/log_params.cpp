#include "thelib/log_params.hpp"

#include <fmt/format.h>

#include "thelib/json.hpp"

namespace thelib {
namespace {

bool has_headers(const Json& params) {
    if (!params.is_object()) return false;
    auto it = params.find("headers");
    return it != params.end() && it->is_object() && !it->empty();
}

}  // namespace

Json params_for_log(const Json& params) {
    if (!has_headers(params)) return params;
    Json copy = params;
    for (auto& value : copy["headers"]) value = "<redacted>";
    return copy;
}

std::string params_text_for_log(std::string_view params_text) {
    // Most calls carry no headers: spare them a second parse. A name may also be
    // spelt with \u escapes.
    if (params_text.find("headers") == std::string_view::npos && params_text.find("\\u") == std::string_view::npos)
        return cut_for_log(params_text);
    auto parsed = parse_json(params_text);
    if (!parsed || !has_headers(*parsed)) return cut_for_log(params_text);
    return cut_for_log(to_json_text(params_for_log(*parsed)));
}

std::string cut_for_log(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    size_t keep = limit;
    // Back to the start of a UTF-8 sequence, so that the cut splits none.
    for (int i = 0; i < 3 && keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xc0) == 0x80; ++i) --keep;
    return fmt::format("{}... (cut, {} bytes in all)", text.substr(0, keep), text.size());
}

}  // namespace thelib
