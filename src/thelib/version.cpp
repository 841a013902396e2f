#include "thelib/version.hpp"

#include <re2/re2.h>

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace thelib {
namespace {

using Triple = std::array<uint32_t, 3>;

// \d written as the Unicode decimal-digit class: digits of any script take part
// in the match and are refused afterwards by the number conversion.
const RE2& version_pattern() {
    static const RE2 pattern(R"((\p{Nd}+)\.(\p{Nd}+)(?:\.(\p{Nd}+))?)");
    return pattern;
}

// Digit by digit, so that an overflow met before a foreign digit reports the
// overflow, and a foreign digit met first reports the digit.
Result<uint32_t> parse_part(std::string_view text) {
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return fail("invalid digit found in string");
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) return fail("number too large to fit in target type");
    }
    return static_cast<uint32_t>(value);
}

Result<Triple> parse_version(std::string_view text) {
    re2::StringPiece parts[3];
    if (!RE2::PartialMatch(re2::StringPiece(text), version_pattern(), &parts[0], &parts[1], &parts[2]))
        return fail("Invalid version format");
    // A group that took no part in the match (only the patch) counts as "0".
    Triple triple{};
    for (size_t i = 0; i < 3; ++i)
        triple[i] = parts[i].data() ? TRY(parse_part(std::string_view(parts[i]))) : 0;
    return triple;
}

Result<bool> holds(std::string_view op, std::strong_ordering order) {
    if (op == "=" || op == "eq") return order == 0;
    if (op == "!=" || op == "ne") return order != 0;
    if (op == ">" || op == "gt") return order > 0;
    if (op == "<" || op == "lt") return order < 0;
    if (op == ">=" || op == "ge") return order >= 0;
    if (op == "<=" || op == "le") return order <= 0;
    return fail("Invalid operator");
}

}  // namespace

Result<bool> compare_semver(std::string_view version1, std::string_view op, std::string_view version2) {
    Triple first = TRY(parse_version(version1));
    Triple second = TRY(parse_version(version2));
    return holds(op, first <=> second);
}

}  // namespace thelib
