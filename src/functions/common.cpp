/*
 * Reads the parts that definitions have in common out of JSON and decides whether a definition
 * applies on this machine. The lookup helpers find_key, text_at and value_at turn missing or
 * misshapen values into defaults, so the two parsers refuse nothing. Refusal is left to
 * parse_common_parts, which first requires both sections and then runs the platform and version
 * gates. The to_json functions turn the parsed structures back into JSON.
 */
#include "functions/common.hpp"

#include <fmt/format.h>

#include "thelib/regular_file.hpp"
#include "thelib/sys.hpp"
#include "thelib/version.hpp"

namespace functions {
namespace {

// An array gives the texts of its elements (an element of another type adds the
// empty text); any other value gives the empty set.
std::set<std::string> text_set(const Json* value) {
    // The array ["png",5,"png"] gives two entries, "" and "png".
    std::set<std::string> out;
    if (!value || !value->is_array()) return out;
    for (const auto& item : *value) out.insert(item.is_string() ? item.get<std::string>() : std::string());
    return out;
}

base::Status check_platform(const FunctionMatches& matches) {
    // An empty set is refused rather than read as every platform; a definition for all of them
    // must list "*".
    if (matches.platforms.empty()) return base::fail("Ignore the function, not found platforms in matches");
    const std::string os = thelib::get_os_name();
    if (matches.platforms.contains(os) || matches.platforms.contains("*")) return {};
    return base::fail(fmt::format("Ignore the function, not match current platform: {}", os));
}

// Both bounds are inclusive: with min 1.2.0 and max 1.4.0, version 1.4.0 passes and 1.4.1 is
// refused. A comparison that itself fails also refuses the definition, through TRY.
base::Status check_app_version(const FunctionMatches& matches) {
    if (matches.app_min.empty() && matches.app_max.empty()) return {};
    const std::string version = thelib::get_app_version();
    if (!matches.app_min.empty()) {
        bool ok = TRY(thelib::compare_semver(version, ">=", matches.app_min));
        if (!ok)
            return base::fail(fmt::format("Ignore the function, current app version is lower than min version: {} < {}",
                                            version, matches.app_min));
    }
    if (!matches.app_max.empty()) {
        bool ok = TRY(thelib::compare_semver(version, "<=", matches.app_max));
        if (!ok)
            return base::fail(fmt::format("Ignore the function, current app version is higher than max version: {} > {}",
                                            version, matches.app_max));
    }
    return {};
}

}  // namespace

// The result points into `value`, so it is valid only while that object lives and is not changed;
// do not keep the pointer after passing a temporary.
const Json* find_key(const Json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    if (it == value.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string text_at(const Json& value, const char* key) {
    const Json* found = find_key(value, key);
    return found && found->is_string() ? found->get<std::string>() : std::string();
}

Json value_at(const Json& value, const char* key) {
    const Json* found = find_key(value, key);
    return found ? *found : Json();
}

FunctionProfile parse_function_profile(const Json& profile) {
    FunctionProfile out;
    out.version = text_at(profile, "version");
    out.website = text_at(profile, "website");
    out.title = value_at(profile, "title");
    out.summary = value_at(profile, "summary");
    out.authors = value_at(profile, "authors");
    return out;
}

FunctionMatches parse_function_matches(const Json& matches) {
    FunctionMatches out;
    out.extensions = text_set(find_key(matches, "extensions"));
    out.platforms = text_set(find_key(matches, "platforms"));
    const Json* app = find_key(matches, "app");
    // When "app" is not an object, text_at yields empty texts and so no bounds.
    if (app) {
        out.app_min = text_at(*app, "min");
        out.app_max = text_at(*app, "max");
    }
    return out;
}

Json function_profile_to_json(const FunctionProfile& profile) {
    return Json{{"authors", profile.authors},
                {"summary", profile.summary},
                {"title", profile.title},
                {"version", profile.version},
                {"website", profile.website}};
}

Json function_matches_to_json(const FunctionMatches& matches) {
    // The sets become arrays in byte order, since std::set iterates sorted.
    return Json{{"app", Json{{"max", matches.app_max}, {"min", matches.app_min}}},
                {"extensions", matches.extensions},
                {"platforms", matches.platforms}};
}

FunctionProfile clone_function_profile(const FunctionProfile& profile) { return profile; }

base::Result<CommonParts> parse_common_parts(const Json& config) {
    const Json* profile = find_key(config, "profile");
    if (!profile) return base::fail("Not found `profile` key in config data");
    const Json* matches = find_key(config, "matches");
    if (!matches) return base::fail("Not found `matches` key in config data");
    // The parsers refuse nothing, so an empty "matches" object gets this far and is then refused
    // by check_platform for its empty platform set.
    CommonParts parts{parse_function_profile(*profile), parse_function_matches(*matches)};
    TRY_STATUS(check_platform(parts.matches));
    TRY_STATUS(check_app_version(parts.matches));
    return parts;
}

base::Result<Json> load_json_file(const std::filesystem::path& path) {
    // A definition is a few KiB; the bound keeps a hostile pack from filling memory.
    constexpr size_t kLimit = 16 << 20;
    // kLimit is 16 x 1,048,576 = 16,777,216 bytes.
    std::string text = TRY(thelib::read_regular_file(path, kLimit));
    return thelib::parse_json(text);
}

}  // namespace functions
