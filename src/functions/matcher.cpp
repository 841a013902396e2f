/*
 * Chooses the file functions that suit a set of selection tokens and answers them as JSON. It
 * starts from the whole registry, removes what does not accept each extension token, then lets the
 * kind tokens erase or re-insert functions. The registry lock is held throughout, since the result
 * is built from references into the map.
 */
#include "functions/matcher.hpp"

#include <array>

#include "functions/registry.hpp"
#include "thelib/log.hpp"

namespace functions {
namespace {

constexpr std::string_view kTarget = "project::functions::file::methods";

// The kind tokens in the order they act: a later one can undo an earlier one.
constexpr std::array<const char*, 5> kKindTokens = {"/file", "/dir", "/files", "/dirs", "/paths"};

bool admits(const std::set<std::string>& extensions, const std::string& token) {
    if (extensions.empty()) return false;
    return extensions.contains("*") || extensions.contains("/all") || extensions.contains(token);
}

std::string debug_set(const std::set<std::string>& values) {
    std::string out = "{";
    bool first = true;
    for (const auto& value : values) {
        if (!first) out += ", ";
        first = false;
        out += thelib::debug_quote(value);
    }
    return out + "}";
}

}  // namespace

thelib::Json get_supported_functions(const std::set<std::string>& tokens) {
    LOG_DEBUG(kTarget, "get_supported_functions for exts: {}", debug_set(tokens));
    auto guard = init_file_functions().lock();
    if (guard.poisoned()) {
        LOG_ERROR(kTarget, "get_supported_functions: lock FILE_FUNCTIONS error: {}",
                  "poisoned lock: another task failed inside");
        return thelib::Json::object();
    }
    const FileFunctions& functions = *guard;

    std::set<std::string> matched;
    for (const auto& [id, function] : functions) matched.insert(id);
    // Each extension must be admitted, so for png and txt a function listing only png drops out.
    // Tokens with "/" wait for the next pass; if there are no others, every function is still a
    // candidate.
    for (const auto& token : tokens) {
        if (token.starts_with('/')) continue;
        std::erase_if(matched, [&](const std::string& id) { return !admits(functions.at(id).matches.extensions, token); });
    }
    for (const char* kind : kKindTokens) {
        if (!tokens.contains(kind)) continue;
        const std::string negated = std::string("!") + kind;
        // Walks the whole registry, not just the survivors: a function with png and "/files" that
        // txt removed comes back when "/files" is selected. The negated form is tested first and
        // wins when both are listed.
        for (const auto& [id, function] : functions) {
            const auto& extensions = function.matches.extensions;
            if (extensions.contains(negated)) matched.erase(id);
            else if (extensions.contains(kind)) matched.insert(id);
        }
    }
    LOG_DEBUG(kTarget, "supported_function_names: {}", debug_set(matched));

    thelib::Json items = thelib::Json::object();
    thelib::Json names = thelib::Json::array();
    // std::set<std::string> iterates in byte order.
    for (const auto& id : matched) {
        // The lookup cannot miss: the ids in matched come from this same map under the same lock.
        items[id] = file_function_to_json(functions.at(id));
        names.push_back(id);
    }
    return thelib::Json{{"items", std::move(items)}, {"names", std::move(names)}};
}

}  // namespace functions
