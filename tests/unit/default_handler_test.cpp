/*
 * Checks that a URI's scheme comes back in lower case, or empty for text without one such as a
 * plain path, and that file addresses escape spaces and '#' but keep their slashes.
 */
#include "platform/default_handler.hpp"

#include <gtest/gtest.h>

namespace {

TEST(DefaultHandler, SchemesAndFileAddresses) {
    const std::pair<const char*, const char*> schemes[] = {
        {"https://example.org", "https"},
        {"HTTPS://example.org", "https"},
        {"mailto:a@b.c", "mailto"},
        {"/tmp/file.txt", ""},
        {"no scheme", ""},
        {"", ""},
        {"x-custom:thing", "x-custom"},
    };
    for (auto [text, want] : schemes) EXPECT_EQ(platform::uri_scheme(text), want) << text;

    auto uri = platform::file_uri("/tmp/a b/#c.txt");
    ASSERT_TRUE(uri);
    EXPECT_EQ(*uri, "file:///tmp/a%20b/%23c.txt");
}

}  // namespace
