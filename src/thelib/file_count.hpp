#pragma once
// Counting the folders and files of folder trees, with numbers and bytes per
// file extension.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "thelib/json_fwd.hpp"

namespace thelib {

struct CountStats {
    using PerType = std::map<std::string, uint64_t, std::less<>>;

    uint64_t dir_quantity = 0;  // the starting folder included
    uint64_t file_quantity = 0;
    PerType file_quantity_of_types;  // extension as written, "" for none
    uint64_t file_size_sum = 0;
    PerType file_size_of_types;
    uint64_t file_type_quantity = 0;

    void add(const CountStats& other);
    Json to_json() const;
};

// Walks one path into `stats`, links followed; the first error of the walk
// (a path or entry that cannot be looked up, a folder that cannot be listed)
// ends it. A folder link that leads back to a folder being walked is not
// entered again.
Status count_path(const std::string& path, CountStats& stats);

// FileCounts: each path's CountStats under its home-relative text, plus "total".
Result<Json> count_files(const std::vector<std::string>& paths);

}  // namespace thelib
