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

TEST(AppendJsonString, WritesWhatTheCompactTextWrites) {
    for (const std::string& text : {std::string(), std::string("plain /path/a.txt"), std::string("q\"b\\s/"),
                                    std::string("\b\f\n\r\t\x01\x1f\x7f"), std::string("caf\xc3\xa9 \xe2\x82\xac"),
                                    std::string("bad \xff\xfe"), std::string("nul \0 in", 8)}) {
        std::string out = "[";
        thelib::append_json_string(out, text);
        EXPECT_EQ(out, "[" + thelib::to_json_text(thelib::Json(text))) << thelib::debug_quote(text);
    }
}

TEST(DebugNotation, EveryKind) {
    auto value = thelib::Json::parse(R"({"b":[1,true,null],"a":"q\"\\"})");
    EXPECT_EQ(thelib::debug_notation(value),
              R"(Object {"a": String("q\"\\"), "b": Array [Number(1), Bool(true), Null]})");
    EXPECT_EQ(thelib::debug_notation(thelib::Json::parse(R"({"msg":"hi"})")), R"(Object {"msg": String("hi")})");
}

}  // namespace
