#pragma once
// The parts that file-function and tool definitions share: the descriptive
// profile, where and when a definition applies, and the gates that decide at
// load time whether a definition is for this platform and application version.
#include <filesystem>
#include <set>
#include <string>

#include "base/error.hpp"
#include "thelib/json.hpp"

namespace functions {

using thelib::Json;

struct FunctionProfile {
    std::string version;
    std::string website;
    Json title;    // a text or an object from language code to text; null when absent
    Json summary;  // as `title`
    Json authors;  // any form; null when absent
};

struct FunctionMatches {
    std::string app_min;  // empty: no lower bound
    std::string app_max;  // empty: no upper bound
    std::set<std::string> platforms;
    std::set<std::string> extensions;  // the selection tokens the matcher reads
};

// Neither fails: a value of the wrong shape gives the defaults.
FunctionProfile parse_function_profile(const Json& profile);
FunctionMatches parse_function_matches(const Json& matches);

Json function_profile_to_json(const FunctionProfile& profile);
Json function_matches_to_json(const FunctionMatches& matches);

FunctionProfile clone_function_profile(const FunctionProfile& profile);

// The steps both kinds of definition take after their type gate: "profile" and
// "matches" must be there, the platform must be ours and the application version
// inside the definition's bounds. The first refusal is the failure.
struct CommonParts {
    FunctionProfile profile;
    FunctionMatches matches;
};
base::Result<CommonParts> parse_common_parts(const Json& config);

// A key of an object, or nullptr when `value` is no object, lacks the key or
// holds null there (absent and null read alike in definitions).
const Json* find_key(const Json& value, const char* key);
// The text under a key; empty when absent or not a text.
std::string text_at(const Json& value, const char* key);
// A copy of the value under a key; null when absent.
Json value_at(const Json& value, const char* key);

// Reads and parses one JSON file; only white space may follow the value.
base::Result<Json> load_json_file(const std::filesystem::path& path);

}  // namespace functions
