/*
 * Pins down how `compare_semver` finds a version in a text, compares two of them and reports bad
 * input. Each table row is one call, with its result turned into text so that answers and errors
 * can share a column. The order of the checks is part of the contract: both versions are parsed
 * before the operator is looked at.
 */
#include "thelib/version.hpp"

#include <gtest/gtest.h>

namespace {

using thelib::compare_semver;

std::string show(const Result<bool>& result) {
    if (!result) return "error: " + result.error().message;
    return *result ? "true" : "false";
}

// One call `a op b`, with `want` in the form that `show` returns.
struct SemverCase {
    const char* a;
    const char* op;
    const char* b;
    const char* want;
};

TEST(CompareSemver, Parsing) {
    // The first run of two or three dotted numbers counts, and text around it is ignored: `version
    // 2.10 is out` gives 2.10, and the missing third part becomes 0. `1..0` has no two numbers
    // joined by a single dot. Parts are compared as numbers, so 10 is above 9 and leading zeros do
    // not matter. 4294967295 is the largest 32-bit unsigned value; one more is an error, not a
    // wrap to 0.
    const SemverCase cases[] = {
        {"1.2", "=", "1.2.0", "true"},
        {"1.2", ">=", "1.2.0", "true"},
        {"1.2", ">", "1.2.0", "false"},
        {"1.2.3-beta.4", "=", "1.2.3", "true"},
        {"1.2.3.4", "=", "1.2.3", "true"},
        {"version 2.10 is out", "=", "2.10.0", "true"},
        {"v0.7.3", "=", "0.7.3", "true"},
        {"1.10.0", ">", "1.9.9", "true"},
        {"01.002.0003", "=", "1.2.3", "true"},
        {"4294967295.0", "=", "4294967295.0.0", "true"},
        {"4294967296.0", "=", "1.0", "error: number too large to fit in target type"},
        {"1.0", "=", "1.0.99999999999", "error: number too large to fit in target type"},
        {"1", "=", "1.0", "error: Invalid version format"},
        {"", "=", "1.0", "error: Invalid version format"},
        {"1.0", "=", "no digits", "error: Invalid version format"},
        {"1.0", "=", "1..0", "error: Invalid version format"},
        // Digits of other scripts take part in the match and are then refused.
        {"1.\u0663", "=", "1.3", "error: invalid digit found in string"},
        {"\uff11.2", "=", "1.2", "error: invalid digit found in string"},
        {"1.2.\u0969", "=", "1.2.3", "error: invalid digit found in string"},
        // Digit by digit: whichever comes first, overflow or a foreign digit, is reported.
        {"99999999999\u0663.0", "=", "1.0", "error: number too large to fit in target type"},
        {"\u066399999999999.0", "=", "1.0", "error: invalid digit found in string"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(compare_semver(c.a, c.op, c.b)), c.want) << c.a << " " << c.op << " " << c.b;
}

TEST(CompareSemver, Operators) {
    struct Row {
        const char* symbol;
        const char* word;
        bool less, equal, greater;  // answer for 1.2.3 against 1.2.4, 1.2.3, 1.2.2
    };
    const Row rows[] = {
        {"=", "eq", false, true, false},  {"!=", "ne", true, false, true}, {">", "gt", false, false, true},
        {"<", "lt", true, false, false},  {">=", "ge", false, true, true}, {"<=", "le", true, true, false},
    };
    // Symbol and word must give the same three answers. The left side stays at 1.2.3 while the
    // right side moves from above it to below it.
    for (const auto& row : rows) {
        for (const char* op : {row.symbol, row.word}) {
            EXPECT_EQ(compare_semver("1.2.3", op, "1.2.4"), row.less) << op;
            EXPECT_EQ(compare_semver("1.2.3", op, "1.2.3"), row.equal) << op;
            EXPECT_EQ(compare_semver("1.2.3", op, "1.2.2"), row.greater) << op;
        }
    }
    // An earlier part outweighs all later ones: 2.0.0 is above 1.99.99 although its minor and
    // patch numbers are smaller.
    EXPECT_EQ(compare_semver("1.2", "ne", "1.2.0"), false);
    EXPECT_EQ(compare_semver("2.0.0", ">", "1.99.99"), true);
    EXPECT_EQ(compare_semver("1.3.0", "<", "1.2.99"), false);
}

TEST(CompareSemver, OperatorIsCheckedOnlyAfterBothVersions) {
    // Operators are matched exactly, with no trimming and no change of case. In the last three
    // rows both the operator and a version are bad, and the version's error is the one reported.
    const SemverCase cases[] = {
        {"1.0", "==", "1.0", "error: Invalid operator"},
        {"1.0", "GT", "1.0", "error: Invalid operator"},
        {"1.0", " >", "1.0", "error: Invalid operator"},
        {"1.0", "", "1.0", "error: Invalid operator"},
        {"1", "==", "1.0", "error: Invalid version format"},
        {"1.0", "==", "x", "error: Invalid version format"},
        {"1.0", "==", "4294967296.1", "error: number too large to fit in target type"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(compare_semver(c.a, c.op, c.b)), c.want) << c.a << " " << c.op << " " << c.b;
}

}  // namespace
