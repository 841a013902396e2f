#include "thelib/regex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ToRe2Syntax, Table) {
    struct Case {
        const char* in;
        const char* want;
    };
    const Case cases[] = {
        {R"(\d+)", R"([\p{Nd}]+)"},
        {R"(\D)", R"([^\p{Nd}])"},
        {R"(\w)", R"([\p{L}\p{M}\p{Nd}\p{Pc}])"},
        {R"(\W)", R"([^\p{L}\p{M}\p{Nd}\p{Pc}])"},
        {R"(\s)", R"([\t\n\x{0B}\f\r\x{85}\p{Z}])"},
        {R"(\S)", R"([^\t\n\x{0B}\f\r\x{85}\p{Z}])"},
        {R"([\d_])", R"([\p{Nd}_])"},         // inside a class only the members are added
        {R"([^\D])", R"([^\D])"},             // negated forms inside a class stay RE2's
        {R"([]\d])", R"([]\p{Nd}])"},         // "]" first is a member, the class goes on
        {R"([^]\d])", R"([^]\p{Nd}])"},
        {R"(\\d)", R"(\\d)"},                 // an escaped backslash, then a plain d
        {R"(\.\b\p{L})", R"(\.\b\p{L})"},     // other escapes untouched
        {R"((?<stem>x))", R"((?P<stem>x))"},
        {R"((?P<stem>x))", R"((?P<stem>x))"},
        {R"((?<=x)(?<!y))", R"((?<=x)(?<!y))"},  // look-behind is left for the engine to refuse
        {R"([(?<a>)])", R"([(?<a>)])"},
        {R"(a\)", R"(a\)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(thelib::to_re2_syntax(c.in), c.want) << c.in;
}

TEST(CompileRegex, UnicodeClassesMatchUnanchored) {
    struct Case {
        const char* pattern;
        std::string text;
        bool want;
    };
    const Case cases[] = {
        {R"(^\d$)", "\xD9\xA3", true},           // ARABIC-INDIC DIGIT THREE
        {R"(^\w+$)", "na\xC3\xAFve_\xE6\x97\xA5", true},
        {R"(^\s$)", "\xE3\x80\x80", true},       // IDEOGRAPHIC SPACE
        {R"(^\s$)", "\x0B", true},
        {R"(^\W$)", "\xC3\xA9", false},
        {R"((?<stem>\w+)\.txt)", "notes/a.txt", true},
        {R"(\.txt)", "a.txt.bak", true},
        {"TXT", "a.txt", false},
        {"(?i)TXT", "a.txt", true},
    };
    for (const auto& c : cases) {
        auto re = thelib::compile_regex(c.pattern);
        ASSERT_TRUE(re) << c.pattern << ": " << re.error().message;
        EXPECT_EQ(RE2::PartialMatch(c.text, **re), c.want) << c.pattern;
    }
}

TEST(CompileRegex, FailsWithTheEngineText) {
    struct Case {
        const char* pattern;
        const char* want;
    };
    const Case cases[] = {
        {"(", "missing ): ("},
        {"(?=x)", "invalid perl operator: (?="},
        {"a\\", "trailing \\"},
        {R"(\d()", R"(missing ): [\p{Nd}]()"},  // the engine quotes what it was given
    };
    for (const auto& c : cases) {
        auto re = thelib::compile_regex(c.pattern);
        ASSERT_FALSE(re) << c.pattern;
        EXPECT_EQ(re.error().message, c.want) << c.pattern;
    }
}

}  // namespace
