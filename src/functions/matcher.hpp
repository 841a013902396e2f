#pragma once
// Which file functions fit a selection, described by its tokens: lower-case
// extensions and the kind tokens "/file", "/dir", "/files", "/dirs", "/paths".
#include <set>
#include <string>

#include "thelib/json_fwd.hpp"

namespace functions {

// {"items": {id: FileFunction JSON}, "names": [ids in byte order]}, or {} when
// the registry's lock is poisoned. Never fails.
thelib::Json get_supported_functions(const std::set<std::string>& tokens);

}  // namespace functions
