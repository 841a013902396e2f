/*
 * Runs percent_decode over a table of texts: two hex digits of either case after % become one
 * byte, zero included, while incomplete or invalid escapes stay as written.
 */
#include "thelib/percent_decode.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PercentDecode, EscapesBecomeBytesAndAnythingElseStays) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a%2Fb%2fc", "a/b/c"},
        {"%3Csvg%3E", "<svg>"},
        {"%E2%9C%93", "\xE2\x9C\x93"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%4g", "%zz%4g"},
        {"%%41", "%A"},
        {"%00x", std::string_view("\0x", 2)},
        {"", ""},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(thelib::percent_decode(text), want) << text;
}

}  // namespace
