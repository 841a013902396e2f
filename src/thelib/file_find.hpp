#pragma once
// One level of a folder, filtered by a regular expression on the entry names.
#include <string>
#include <vector>

#include "base/error.hpp"

namespace thelib {

struct FindRequest {
    std::string folder;
    std::string pattern = ".*";  // searched anywhere in the name
    bool is_full_path = false;   // answer folder/name instead of name
    bool ignore_file = false;    // leave plain files out (a link is not one)
    bool ignore_dir = false;     // leave plain folders out
};

// Names in the order the system lists them, unsorted. A folder that does not
// exist answers the empty list; the pattern is read by compile_regex, and one
// that does not compile fails with the engine's text; a folder that cannot be
// opened fails "Error reading directory:{}. {}".
Result<std::vector<std::string>> find_files(const FindRequest& request);

}  // namespace thelib
