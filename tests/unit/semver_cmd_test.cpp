/*
 * Sends semver.compare through the command router with good and bad parameters and compares the
 * whole answer as text. show() folds success and failure into one string, so a single table covers
 * both.
 */
#include "commands/semver_cmd.hpp"

#include <gtest/gtest.h>

namespace {

using thelib::Json;

std::string show(const base::Result<commands::CommandResult>& result) {
    if (!result) return "error: " + result.error().message;
    return result->to_json().dump();
}

TEST(SemverCompare, Parameters) {
    struct Case {
        const char* params;
        const char* want;
    };
    // The rows fix the order of the checks: version1, version2 and operator must be present
    // strings, then the versions are parsed, then the operator, so "x" with "?" reports the
    // version. A null is a wrong type, not a missing value. Parts compare as numbers: 1.2 is below
    // 1.10.
    const Case cases[] = {
        {R"({"version1":"1.2","version2":"1.2.0","operator":">="})",
         R"({"content":true,"message":"","output_paths":[],"status":"ok"})"},
        {R"({"version1":"1.2","version2":"1.10","operator":"gt"})",
         R"({"content":false,"message":"","output_paths":[],"status":"ok"})"},
        {R"({})", "error: `version1` is required"},
        {R"([])", "error: `version1` is required"},
        {R"({"version1":null,"version2":"1.0","operator":"="})", "error: `version1` must be a string"},
        {R"({"version1":"1.0","operator":"="})", "error: `version2` is required"},
        {R"({"version1":"1.0","version2":1.0,"operator":"="})", "error: `version2` must be a string"},
        {R"({"version1":"1.0","version2":"1.0"})", "error: `operator` is required"},
        {R"({"version1":"1.0","version2":"1.0","operator":["="]})", "error: `operator` must be a string"},
        {R"({"version1":"x","version2":"1.0","operator":"?"})", "error: Invalid version format"},
        {R"({"version1":"1.0","version2":"1.0","operator":"=="})", "error: Invalid operator"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(commands::route("semver.compare", Json::parse(c.params))), c.want) << c.params;
}

}  // namespace
