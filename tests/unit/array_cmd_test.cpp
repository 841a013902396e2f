/*
 * Sends array.get requests through the command router and compares the element, or the error, with
 * one table of expected texts.
 */
#include "commands/array_cmd.hpp"

#include <gtest/gtest.h>

namespace {

using thelib::Json;

// The leading "!" marks an error, so a message cannot be mistaken for an element's JSON text.
std::string content_of(const Json& params) {
    auto result = commands::route("array.get", params);
    if (!result) return "!" + result.error().message;
    return result->content.dump();
}

TEST(ArrayGet, IndexFromEitherEnd) {
    struct Case {
        const char* params;
        const char* want;
    };
    // A negative index counts from the end: with three elements, -1 means 3 - 1 = 2 and gives 30,
    // -3 gives 10, and -4 falls before the start. The 64-bit extremes must be refused without
    // overflowing on the way. One above the largest signed value is no longer an integer here, and
    // 1.0 is refused although it is whole.
    const Case cases[] = {
        {R"({"array":[10,20,30],"index":0})", "10"},
        {R"({"array":[10,20,30],"index":-1})", "30"},
        {R"({"array":[10,20,30],"index":-3})", "10"},
        {R"({"array":[10,{"a":[1]},30],"index":1})", R"({"a":[1]})"},
        {R"({"array":[10,20,30],"index":-4})", "!Index out of range"},
        {R"({"array":[10,20,30],"index":3})", "!Index out of range"},
        {R"({"array":[10,20,30],"index":9223372036854775807})", "!Index out of range"},
        {R"({"array":[10,20,30],"index":-9223372036854775808})", "!Index out of range"},
        {R"({"array":[],"index":0})", "!Index out of range"},
        {R"({"array":[],"index":-1})", "!Index out of range"},
        {R"({"array":[10,20,30],"index":1.0})", "!`index` must be an integer"},
        {R"({"array":[10,20,30],"index":"1"})", "!`index` must be an integer"},
        {R"({"array":[10,20,30],"index":null})", "!`index` must be an integer"},
        {R"({"array":[10,20,30],"index":9223372036854775808})", "!`index` must be an integer"},
        {R"({"array":[10]})", "!`index` is required"},
        {R"({"array":{"0":1},"index":0})", "!`array` must be an array"},
        {R"({"array":null,"index":0})", "!`array` must be an array"},
        {R"({"index":0})", "!`array` is required"},
        {R"([[1],0])", "!`array` is required"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_of(Json::parse(c.params)), c.want) << c.params;
}

}  // namespace
