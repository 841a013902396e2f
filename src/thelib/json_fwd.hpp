#pragma once
// The JSON type's name alone, for headers that only pass values by reference
// or name them in declarations: the full library costs every file that
// includes it over two seconds of compiling. Files that build, read or copy
// values include thelib/json.hpp.
#include <nlohmann/json_fwd.hpp>

namespace thelib {

using Json = nlohmann::json;

}  // namespace thelib
