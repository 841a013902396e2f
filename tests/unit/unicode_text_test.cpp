#include "thelib/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Lossy, ReplacesEachIllFormedPart) {
    struct Case {
        std::string in;
        std::string want;
    };
    const std::string r = "\xEF\xBF\xBD";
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
    for (const auto& c : cases) EXPECT_EQ(thelib::to_utf8_lossy(c.in), c.want);
}

}  // namespace
