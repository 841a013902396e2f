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

// -1, 0 or 1 as `a` is older than, equal to or newer than `b`, compared as
// versions ("0.10" is newer than "0.9"): up to three numeric parts (missing
// ones count as 0), an optional leading "v", an optional "-pre-release" (older
// than its release) and "+build" (ignored). Fails "Invalid version: {}".
Result<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace thelib
