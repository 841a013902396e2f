/*
 * Checks the key that marks a page's messages: how it is made, how it is checked and stripped from
 * a message, and how it is written into the page's script. The three tests use separate keys, so
 * none depends on another.
 */
#include "shell/page_bridge.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(PageBridge, KeysAreThirtyTwoHexDigitsAndNeverRepeat) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string key = shell::make_bridge_key();
        EXPECT_EQ(key.size(), 32u) << key;
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
        seen.insert(key);
    }
    // A set drops duplicates, so a size of 50 after 50 inserts proves that no key came twice.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(PageBridge, TakesOnlyCallsThatStartWithTheKey) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string message;
        bool taken;
        const char* call;
    };
    const Case cases[] = {
        {key + R"({"cmd":"action_call"})", true, R"({"cmd":"action_call"})"},
        {key, true, ""},
        {R"({"cmd":"action_call"})", false, ""},            // a frame without the key
        {"0123456789abcdef0123456789abcdeX{}", false, ""},  // last digit wrong
        {"X123456789abcdef0123456789abcdef{}", false, ""},  // first digit wrong
        {key.substr(0, 31), false, ""},                     // shorter than the key
        {"", false, ""},
    };
    for (const auto& c : cases) {
        // The key alone is a taken call with empty text, which differs from a refusal, where the
        // optional holds nothing. That is why has_value() is compared before the text.
        const auto call = shell::strip_bridge_key(c.message, key);
        EXPECT_EQ(call.has_value(), c.taken) << c.message;
        if (call) {
            EXPECT_EQ(*call, c.call);
        }
    }
    // Without a key nothing is taken, not even an empty message.
    EXPECT_FALSE(shell::strip_bridge_key("", "").has_value());
    EXPECT_FALSE(shell::strip_bridge_key("{}", "").has_value());
}

TEST(PageBridge, TheScriptPostsItsOwnKey) {
    const std::string script = shell::bridge_script("feedc0de");
    EXPECT_NE(script.find("const key = \"feedc0de\";"), std::string::npos) << script;
}

}  // namespace
