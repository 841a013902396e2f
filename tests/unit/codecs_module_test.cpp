/*
 * Loads the codecs module, calls one entry point with bad input, and checks how texts are fitted
 * into its fixed-size buffer.
 */
#include "thelib/codecs_module.hpp"

#include <gtest/gtest.h>

#include <string>

#include "codecs_module/codecs_text.hpp"

TEST(CodecsModule, LoadsBesideTheProgramWithEveryEntryPoint) {
    auto module = thelib::codecs_module();
    ASSERT_TRUE(module) << module.error().message;
    bw_codecs_text error{};
    uint64_t width = 0, height = 0;
    int alpha = 0;
    const unsigned char junk[] = "not an EXR file";
    // Failure is a null result together with a message in the caller's buffer.
    EXPECT_EQ((*module)->exr_open(junk, sizeof junk, &width, &height, &alpha, &error), nullptr);
    EXPECT_STRNE(error.text, "");
}

TEST(CodecsModule, LongTextsAreCutBetweenCharacters) {
    bw_codecs_text out{};
    // 1,022 ASCII bytes, then a two-byte character that does not fit whole.
    std::string text(1022, 'a');
    text += "\xc3\xa9 and more";
    bw_codecs::set_text(&out, text);
    EXPECT_EQ(std::string(out.text), std::string(1022, 'a'));
    // The buffer is reused, so the shorter text must end itself and hide the earlier one.
    bw_codecs::set_text(&out, "short");
    EXPECT_STREQ(out.text, "short");
}
