#include "thelib/json.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ParseJson, AcceptsAnyValueWithTrailingBlanksOnly) {
    EXPECT_TRUE(thelib::parse_json("{} \n\t"));
    EXPECT_TRUE(thelib::parse_json("\"text\""));
    EXPECT_TRUE(thelib::parse_json("null"));
    EXPECT_FALSE(thelib::parse_json(""));
    EXPECT_FALSE(thelib::parse_json("{} x"));
}

TEST(ParseJson, RefusesNestingDeeperThan128) {
    // Gives depth opening brackets and as many closing ones, so nested(2) is [[]].
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(thelib::parse_json(nested(128)));
    auto deep = thelib::parse_json(nested(129));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "nesting deeper than 128 levels");
    EXPECT_FALSE(thelib::parse_json(nested(100000)));  // no stack overflow
    // Brackets inside strings, escaped quotes among them, are text.
    const std::string text = "[\"" + std::string(200, '[') + "\\\"" + std::string(200, '{') + "\"]";
    auto in_string = thelib::parse_json(text);
    ASSERT_TRUE(in_string) << in_string.error().message;
    EXPECT_EQ((*in_string)[0].get<std::string>().size(), 401u);
}

TEST(AppendJsonString, WritesWhatTheCompactTextWrites) {
    // The last text is given its length of 8, as it would otherwise end at the zero byte.
    for (const std::string& text : {std::string(), std::string("plain /path/a.txt"), std::string("q\"b\\s/"),
                                    std::string("\b\f\n\r\t\x01\x1f\x7f"), std::string("caf\xc3\xa9 \xe2\x82\xac"),
                                    std::string("bad \xff\xfe"), std::string("nul \0 in", 8)}) {
        // Starting with a bracket shows that the function appends and keeps what is already there.
        std::string out = "[";
        thelib::append_json_string(out, text);
        EXPECT_EQ(out, "[" + thelib::to_json_text(thelib::Json(text))) << thelib::debug_quote(text);
    }
}

// Bytes that are not UTF-8 go out as lone "\udcXX" escapes and come back as
// the same bytes; everything else reads and writes as plain JSON.
TEST(JsonBytes, BytesThatAreNotTextRoundTrip) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"odd\xff.txt", R"("odd\udcff.txt")"},
        {"caf\xe9", R"("caf\udce9")"},                                            // Latin-1
        {"\xc3(", R"("\udcc3(")"},                                                // cut short by ASCII
        {"a\xe2\x82", R"("a\udce2\udc82")"},                                      // cut short at the end
        {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},                              // an encoded surrogate
        {"\xc0\xaf", R"("\udcc0\udcaf")"},                                        // overlong "/"
        {"\xef\xb7\x90\xff\xef\xb7\x90", "\"\xef\xb7\x90\\udcff\xef\xb7\x90\""},  // U+FDD0 beside a byte
        {"\xc3\xa9 \xf0\x9f\x98\x80\n", "\"\xc3\xa9 \xf0\x9f\x98\x80\\n\""},      // text stays as it is
    };
    for (const auto& c : cases) {
        const std::string written = thelib::to_json_text(thelib::Json(c.bytes));
        EXPECT_EQ(written, c.text) << thelib::debug_quote(c.bytes);
        std::string appended;
        thelib::append_json_string(appended, c.bytes);
        EXPECT_EQ(appended, c.text);
        auto read = thelib::parse_json(written);
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(read->get<std::string>(), c.bytes) << c.text;
    }
}

TEST(JsonBytes, ReadingEscapes) {
    struct Case {
        const char* text;
        std::optional<std::string> want;  // nullopt: refused
    };
    const Case cases[] = {
        {R"("\udcff\uDCE9")", std::string("\xff\xe9")},
        {R"("\ud83d\ude00")", std::string("\xf0\x9f\x98\x80")},  // a pair is its character
        {R"("\ud83d\udc80")", std::string("\xf0\x9f\x92\x80")},  // also with a low half from dc80..dcff
        {R"("\\udcff")", std::string("\\udcff")},                // an escaped backslash, no escape
        {R"("\ufdd0\udcff\ufdd0")", std::string("\xef\xb7\x90\xff\xef\xb7\x90")},
        {"\"\xef\xb7\x90\\udc80\"", std::string("\xef\xb7\x90\x80")},
        {R"("\u00ff\udcff")", std::string("\xc3\xbf\xff")},  // U+00FF is a character, not a byte
        {R"("\udc41")", std::nullopt},                       // stands for no byte
        {R"("\udd00")", std::nullopt},
        {R"("\ud83d")", std::nullopt},
        {R"("\ud83d\udcff\udcff")", std::string("\xf0\x9f\x93\xbf\xff")},
    };
    for (const auto& c : cases) {
        auto read = thelib::parse_json(c.text);
        if (!c.want) {
            EXPECT_FALSE(read) << c.text;
            continue;
        }
        ASSERT_TRUE(read) << c.text << ": " << read.error().message;
        EXPECT_EQ(read->get<std::string>(), *c.want) << c.text;
    }
}

TEST(JsonBytes, KeysAndNestedValuesToo) {
    auto read = thelib::parse_json(R"({"a\udcff":["\udcfe",{"\udce9":"x"}],"b":"\udc80"})");
    ASSERT_TRUE(read) << read.error().message;
    const thelib::Json want = {{"a\xff", {"\xfe", {{"\xe9", "x"}}}}, {"b", "\x80"}};
    EXPECT_EQ(*read, want);
    EXPECT_EQ(thelib::to_json_text(want), R"({"a\udcff":["\udcfe",{"\udce9":"x"}],"b":"\udc80"})");
}

// A value with such bytes is written like any other, compact or indented.
TEST(JsonBytes, WrittenInTheLibrarysLayout) {
    // The ~ marks the places where the bad byte goes, as keys and as values. The library can dump
    // this shape, and swapping each ~ for the escape then gives the expected text. The largest
    // 64-bit number, a large float and empty containers are there to catch differences in layout.
    const thelib::Json shape = thelib::Json::parse(
        R"({"n":[1,-2,3.5,18446744073709551615,1e300],"e":{},"a":[],"t":true,"z":null,"s":"~","o":{"k":["~",{"~":"~"}]}})");
    auto with_byte = [](std::string text) {
        // The search resumes at the same position, which ends because the replacement holds no ~.
        for (size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at))
            text.replace(at, 1, "\\udcff");
        return text;
    };
    // A copy, since the untouched shape is dumped for the expected text.
    thelib::Json bytes = shape;
    bytes["s"] = "\xff";
    bytes["o"]["k"][0] = "\xff";
    bytes["o"]["k"][1] = {{"\xff", "\xff"}};
    EXPECT_EQ(thelib::to_json_text(bytes), with_byte(shape.dump()));
    EXPECT_EQ(thelib::to_pretty_json_text(bytes), with_byte(shape.dump(2)));
}

TEST(DebugNotation, EveryKind) {
    auto value = thelib::Json::parse(R"({"b":[1,true,null],"a":"q\"\\"})");
    // Keys come out sorted, a before b, and without the String wrapper that values have. Quotes
    // and backslashes are escaped again.
    EXPECT_EQ(thelib::debug_notation(value),
              R"(Object {"a": String("q\"\\"), "b": Array [Number(1), Bool(true), Null]})");
    EXPECT_EQ(thelib::debug_notation(thelib::Json::parse(R"({"msg":"hi"})")), R"(Object {"msg": String("hi")})");
}

}  // namespace
