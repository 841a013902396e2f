#include "thelib/json.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ParseJson, AcceptsAnyValueWithTrailingBlanksOnly) {
    EXPECT_TRUE(thelib::parse_json("{} \n\t"));
    EXPECT_TRUE(thelib::parse_json("\"text\""));
    EXPECT_TRUE(thelib::parse_json("null"));
    EXPECT_FALSE(thelib::parse_json(""));
    EXPECT_FALSE(thelib::parse_json("{} x"));
}

TEST(ParseJson, RefusesNestingDeeperThan128) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(thelib::parse_json(nested(128)));
    auto deep = thelib::parse_json(nested(129));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "nesting deeper than 128 levels");
    EXPECT_FALSE(thelib::parse_json(nested(100000)));  // no stack overflow
}

TEST(DebugNotation, EveryKind) {
    auto value = thelib::Json::parse(R"({"b":[1,true,null],"a":"q\"\\"})");
    EXPECT_EQ(thelib::debug_notation(value),
              R"(Object {"a": String("q\"\\"), "b": Array [Number(1), Bool(true), Null]})");
    EXPECT_EQ(thelib::debug_notation(thelib::Json::parse(R"({"msg":"hi"})")), R"(Object {"msg": String("hi")})");
}

}  // namespace
