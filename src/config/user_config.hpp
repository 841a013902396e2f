#pragma once
// One settings document of the interface, held in memory and kept in its own
// JSON file under the data folder ("settings/<folder>/<name>.json"). The caller
// holds the document's lock around every operation.
#include <filesystem>
#include <string>

#include "base/error.hpp"
#include "thelib/json.hpp"

namespace config {

using thelib::Json;

struct UserConfig {
    std::string folder;
    std::string name;
    Json data = Json::object();

    UserConfig(std::string folder, std::string name);

    Result<std::filesystem::path> file_path() const;

    // Replaces data with the file's value; a missing file is created holding "{}".
    // On failure data is left as it was.
    Status load();

    // An object from each text key of `params` (an array) to its value, null when absent.
    Result<Json> get(const Json& params) const;
    Json get_all() const;
    // Merges the members of `params` (an object) into data, saves, answers `params`.
    Result<Json> set(const Json& params);
    // Replaces data with `params` of any kind, saves, answers {"all":"ok"}.
    Result<Json> set_all(Json params);

    // Writes the file so that it is either wholly old or wholly new, never torn.
    Status save() const;
};

}  // namespace config
