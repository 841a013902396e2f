#pragma once
// Dotted versions (major.minor with an optional patch) and their comparison.
#include <string_view>

#include "base/error.hpp"

namespace thelib {

// Compares the first "major.minor[.patch]" found in each text under `op`: "=",
// "!=", ">", "<", ">=", "<=" or their word forms "eq", "ne", "gt", "lt", "ge",
// "le". A missing patch counts as 0. Fails "Invalid version format", "number too
// large to fit in target type", "invalid digit found in string" (digits of other
// scripts) or, only when both versions parse, "Invalid operator".
Result<bool> compare_semver(std::string_view version1, std::string_view op, std::string_view version2);

}  // namespace thelib
