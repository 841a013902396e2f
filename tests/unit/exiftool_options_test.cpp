/*
 * Checks the filter that looks through an exiftool argument list before it is used. One table
 * holds lists that must be refused with an exact message, the other holds lists that must pass,
 * including near misses of the refused names, so a change to the matching has to satisfy both.
 */
#include "thelib/exiftool_options.hpp"

#include <gtest/gtest.h>

namespace {

using thelib::refuse_code_options;

TEST(ExiftoolOptions, CodeAndArgumentFilesAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // Long names match in any letter case, -if also with digits after it, -p also with a trailing
    // dash, and the three-byte minus sign counts as a dash. The message repeats the option as
    // written; for -api it adds the setting's name without its operator, so "filterw^=x" is
    // reported as filterw.
    const Case cases[] = {
        {{"-j", "-if", "system('id')", "a.jpg"}, "Option -if is not allowed"},
        {{"-IF2", "1"}, "Option -IF2 is not allowed"},
        {{"-if10", "1"}, "Option -if10 is not allowed"},
        {{"\xe2\x88\x92if", "1"}, "Option \xe2\x88\x92if is not allowed"},
        {{"-p", "${FileName;qx(id)}"}, "Option -p is not allowed"},
        {{"-p-", "x"}, "Option -p- is not allowed"},
        {{"-printFormat", "x"}, "Option -printFormat is not allowed"},
        {{"-PRINTFORMAT", "x"}, "Option -PRINTFORMAT is not allowed"},
        {{"-api", "Filter=$_=qx(id)"}, "Option -api Filter is not allowed"},
        {{"-API", "filterw^=x"}, "Option -API filterw is not allowed"},
        {{"-config", "evil.pl"}, "Option -config is not allowed"},
        {{"-Config", "evil.pl"}, "Option -Config is not allowed"},
        {{"-@", "args.txt"}, "Option -@ is not allowed"},
        {{"-Comment<${FileName;qx(id)}", "a.png"}, "Option -Comment<${FileName;qx(id)} is not allowed"},
    };
    for (const auto& c : cases) {
        auto got = refuse_code_options(c.args);
        ASSERT_FALSE(got) << c.args[0];
        EXPECT_EQ(got.error().message, c.error);
    }
}

TEST(ExiftoolOptions, PlainArgumentsPass) {
    // Here -P passes although -p is refused, so the single letter is matched by case. The text
    // ${a;b} passes after "=" but a similar one is refused after "<", where it would be evaluated.
    const std::vector<std::vector<std::string>> cases = {
        // What the shipped functions and the metadata reader pass.
        {"-ver"},
        {"-all=", "-tagsfromfile", "@", "-icc_profile", "-exif:orientation", "-overwrite_original", "./-if"},
        {"-all=", "-tagsfromfile", "@", "-icc_profile", "-exif:orientation", "-o", "out.jpg", "in.jpg"},
        {"-j", "-g", "photo.jpg"},
        // Names that only resemble a refused one, and copies without an expression.
        {"-IFD0:Make", "-P", "-api", "LargeFileSupport=1", "--if", "-comment<$FileName", "-comment=${a;b}"},
    };
    for (const auto& args : cases) {
        auto got = refuse_code_options(args);
        EXPECT_TRUE(got) << args[0] << ": " << got.error().message;
    }
}

}  // namespace
