#include "thelib/version.hpp"

#include <re2/re2.h>

#include <array>
#include <charconv>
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

namespace {

struct DottedVersion {
    std::array<long, 3> core{};
    std::string pre;  // empty: a release
};

Result<DottedVersion> parse_dotted(std::string_view text) {
    std::string_view s = text;
    if (s.starts_with('v')) s.remove_prefix(1);
    if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
    DottedVersion v;
    if (auto dash = s.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(s.substr(dash + 1));
        s = s.substr(0, dash);
    }
    for (size_t part = 0;; ++part) {
        long n = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec != std::errc() || p == s.data() || part >= v.core.size())
            return fail("Invalid version: " + std::string(text));
        v.core[part] = n;
        s.remove_prefix(static_cast<size_t>(p - s.data()));
        if (s.empty()) break;
        if (s.front() != '.') return fail("Invalid version: " + std::string(text));
        s.remove_prefix(1);
    }
    return v;
}

}  // namespace

Result<int> compare_versions(std::string_view a, std::string_view b) {
    const DottedVersion va = TRY(parse_dotted(a));
    const DottedVersion vb = TRY(parse_dotted(b));
    if (va.core != vb.core) return va.core < vb.core ? -1 : 1;
    if (va.pre == vb.pre) return 0;
    if (va.pre.empty()) return 1;  // a release is newer than its pre-releases
    if (vb.pre.empty()) return -1;
    return va.pre < vb.pre ? -1 : 1;
}

}  // namespace thelib
