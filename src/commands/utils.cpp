/*
 * Looks up command parameters in a JSON object and turns absent or unsuitable values into error
 * texts.
 */
#include "commands/utils.hpp"

#include <fmt/format.h>

namespace commands {

const Json* find_param(const CommandParams& params, std::string_view key) {
    if (!params.is_object()) return nullptr;
    auto it = params.find(key);
    // The pointer leads into params itself, so it must not outlive that object or a change to it.
    return it == params.end() ? nullptr : &*it;
}

Result<std::string> get_param_value(std::initializer_list<std::string_view> keys, const CommandParams& params) {
    for (std::string_view key : keys) {
        const Json* value = find_param(params, key);
        // Null counts as absent, so the next key gets its turn; an empty string or a wrong type
        // ends the search.
        if (!value || value->is_null()) continue;
        if (!value->is_string()) return thelib::fail(fmt::format("Invalid parameter: {}", key));
        const auto& text = value->get_ref<const std::string&>();
        if (text.empty()) return thelib::fail(fmt::format("Missing value for parameter: {}", key));
        return text;
    }
    // Dereferences the first key, so the list must not be empty.
    return thelib::fail(fmt::format("Missing parameter: {}", *keys.begin()));
}

Result<std::string> require_string(const CommandParams& params, std::string_view key) {
    const Json* value = find_param(params, key);
    if (!value) return thelib::fail(fmt::format("`{}` is required", key));
    if (!value->is_string()) return thelib::fail(fmt::format("`{}` must be a string", key));
    return value->get<std::string>();
}

Json error_to_json(std::string text) { return Json(std::move(text)); }

}  // namespace commands
