/*
 * Checks the UTF-8 repair functions and the white space trimming against tables of byte strings.
 * Inputs are written as escaped bytes, so the tests do not depend on the encoding of the source.
 */
#include "thelib/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Lossy, ReplacesEachIllFormedPart) {
    struct Case {
        std::string in;
        std::string want;
    };
    // The UTF-8 form of U+FFFD, the replacement character.
    const std::string r = "\xEF\xBF\xBD";
    // The sequence starting with F4 90 would be U+110000, just past the last code point, so all
    // four of its bytes are replaced.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xC3", r},
        {"\xE2\x82", r},                   // one replacement for a cut-off sequence
        {"\xE0\x80\x80", r + r + r},       // overlong: each byte on its own
        {"\xED\xA0\x80", r + r + r},       // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80z"},
        {"\xF0\x9F\x98" "z", r + "z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thelib::to_utf8_lossy(c.in), c.want);
        // Text counts as valid exactly when the lossy conversion leaves it as it was.
        EXPECT_EQ(thelib::is_valid_utf8(c.in), c.in == c.want) << c.in;
    }
}

// Differs from the lossy conversion for a cut-off sequence: E2 82 gives two replacements here, one
// for each byte, where to_utf8_lossy gives one.
TEST(Utf8ReplacingBytes, EachByteOutsideAWellFormedSequence) {
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(thelib::to_utf8_replacing_bytes("ok\xe2\x82"), "ok" + r + r);
    EXPECT_EQ(thelib::to_utf8_replacing_bytes("\xe2\x82\xac"), "\xe2\x82\xac");
    EXPECT_EQ(thelib::to_utf8_replacing_bytes("\xed\xa0\x80"), r + r + r);  // surrogate
    EXPECT_EQ(thelib::to_utf8_replacing_bytes(std::string("\xF0\x9F\x98") + "z"), r + r + r + "z");
}

// Only the ends are trimmed: the space within "x y" stays, and text of nothing but white space
// becomes empty.
TEST(TrimUnicodeWhitespace, EveryWhiteSpaceCharacterAtBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {" \t\n\v\f\rx y\r\n", "x y"},
        {"\xC2\x85\xC2\xA0x\xE1\x9A\x80", "x"},                      // U+0085, U+00A0, U+1680
        {"\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xA9", "x"},  // U+2000, U+200A, U+2028, U+2029
        {"\xE2\x80\xAF\xE2\x81\x9Fx\xE3\x80\x80", "x"},              // U+202F, U+205F, U+3000
        {"\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF"},  // U+200B and U+FEFF are not white space
        {"\xE1\xA0\x8Ex", "\xE1\xA0\x8Ex"},                          // nor is U+180E
        {" \xE3\x80\x80 ", ""},
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(thelib::trim_unicode_whitespace(in), want) << in;
}

}  // namespace
