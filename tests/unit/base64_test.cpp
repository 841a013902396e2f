/*
 * Checks Base64 in the standard alphabet, first by encoding and decoding known pairs, then by the
 * exact message for each kind of malformed text.
 */
#include "thelib/base64.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Base64, EncodesRfcVectorsAndRoundTripsEveryByte) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : vectors) {
        EXPECT_EQ(thelib::base64_encode(plain), encoded);
        EXPECT_EQ(*thelib::base64_decode(encoded), plain);
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // The lengths 256, 255, 254 and 253 leave remainders 1, 0, 2 and 1 when divided by 3, so every
    // padding form is covered.
    for (size_t cut = 0; cut < 4; ++cut) {
        std::string bytes = all.substr(cut);
        EXPECT_EQ(*thelib::base64_decode(thelib::base64_encode(bytes)), bytes);
    }
    // The bits split into 62, 63 and 60, which are "+", "/" and "8", so both special symbols
    // appear.
    EXPECT_EQ(thelib::base64_encode("\xfb\xff"), "+/8=");
}

TEST(Base64, StrictDecodingAndItsMessages) {
    // Symbols are reported by character code. In "Zh==", h stands for 33, binary 100001, whose low
    // four bits belong to no byte and must be zero. A bad symbol is reported ahead of a bad
    // length: "Zm9v\n" has five characters but names the line break.
    const std::pair<const char*, const char*> cases[] = {
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm9vYg", "Invalid padding"},
        {"Z", "Invalid input length: 1"},
        {"Zm9vY", "Invalid input length: 5"},
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {"Zm9v\n", "Invalid symbol 10, offset 4."},
        {"Zm9v\r\n", "Invalid symbol 13, offset 4."},
        {"Zm 9v", "Invalid symbol 32, offset 2."},
        {"Zm9v\xc3\xa9", "Invalid symbol 195, offset 4."},
        {"=", "Invalid symbol 61, offset 0."},
        {"Z===", "Invalid symbol 61, offset 1."},
        {"Zm=v", "Invalid symbol 61, offset 2."},
        {"Zg==Zg==", "Invalid symbol 61, offset 2."},
        {"Zm9vYg===", "Invalid symbol 61, offset 6."},
        {"Zm9v-_==", "Invalid symbol 45, offset 4."},
    };
    for (auto [text, message] : cases) {
        auto decoded = thelib::base64_decode(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error().message, message) << text;
    }
}

}  // namespace
