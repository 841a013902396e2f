/*
 * Checks the rules that confine the window to its own pages: the content security policy, the
 * script nonce that the policy admits, the tag that hands this nonce to the page, and the
 * addresses the window or a frame may open. The policy and the tag take the same nonce, and both
 * leave it out when its characters could break out of their syntax.
 */
#include "shell/page_policy.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using shell::WindowState;

TEST(PagePolicy, HoldsEveryLoadAndConnectionToTheOrigin) {
    EXPECT_EQ(shell::content_security_policy(""),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; object-src 'none'; "
              "base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
}

TEST(PagePolicy, AdmitsInlineScriptsByNonceOnly) {
    // This nonce holds "+", "/" and "=", the base64 characters beyond letters and digits, which
    // the filter has to let through.
    const std::string policy = shell::content_security_policy("AbC+/9==");
    EXPECT_NE(policy.find("script-src 'self' 'nonce-AbC+/9=='; "), std::string::npos) << policy;
    // A nonce that could end the directive is never written.
    for (const char* bad : {"a'; script-src *", "a b", "a;b", "\"x\""})
        EXPECT_EQ(shell::content_security_policy(bad), shell::content_security_policy("")) << bad;
}

TEST(PagePolicy, NoncesAreBase64OfSixteenRandomBytes) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string nonce = shell::make_script_nonce();
        // Sixteen bytes make five groups of three and one byte over: six groups of four characters
        // are 24, and the last group ends in "==".
        EXPECT_EQ(nonce.size(), 24u) << nonce;
        EXPECT_TRUE(nonce.ends_with("==")) << nonce;
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(PagePolicy, HandsTheNonceToThePageInItsHead) {
    struct Case {
        const char* html;
        const char* want;
    };
    const Case cases[] = {
        {"<!doctype html><html><head><title>t</title></head></html>",
         "<!doctype html><html><head><meta name=\"bw-script-nonce\" content=\"N0==\"><title>t</title></head></html>"},
        {"<HTML><HEAD lang=\"en\">x</HEAD>",
         "<HTML><HEAD lang=\"en\"><meta name=\"bw-script-nonce\" content=\"N0==\">x</HEAD>"},
        {"<header>no head</header>", "<meta name=\"bw-script-nonce\" content=\"N0==\"><header>no head</header>"},
        {"", "<meta name=\"bw-script-nonce\" content=\"N0==\">"},
    };
    // The tag goes right behind the opening head tag, whatever its case or attributes. "<header>"
    // does not count as a head, and without one the tag is put in front of the page.
    for (const auto& c : cases) EXPECT_EQ(shell::with_nonce_meta(c.html, "N0=="), c.want) << c.html;
    // A nonce that would close the attribute leaves the page unchanged.
    EXPECT_EQ(shell::with_nonce_meta("<head></head>", "x\"><script>"), "<head></head>");
}

TEST(PagePolicy, TheWindowShowsTheInterfaceOnly) {
    const WindowState normal{false, true};
    const WindowState driver_first{true, false};
    const WindowState driver_later{true, true};
    struct Case {
        const char* uri;
        WindowState state;
        bool top;         // the window may show it
        bool navigation;  // a navigation to it may start (the window's or a frame's)
    };
    const Case cases[] = {
        {"app://localhost", normal, true, true},
        {"app://localhost/", normal, true, true},
        {"app://localhost/settings?x=1", normal, true, true},
        {"app://localhostile/", normal, false, false},
        {"app://other/", normal, false, false},
        {"https://example.org/", normal, false, false},
        {"file:///etc/passwd", normal, false, false},
        {"data:text/html,<p>x</p>", normal, false, false},
        {"about:blank", normal, false, false},
        {"about:blank", WindowState{false, false}, false, false},
        {"about:blank", driver_first, true, true},
        {"about:blank", driver_later, false, false},
        {"about:srcdoc", normal, false, true},
        {"about:srcdoc", driver_first, false, true},
        {"", normal, false, false},
    };
    for (const auto& c : cases) {
        // Both questions are asked for each address because they can differ: "about:srcdoc" may
        // load in a frame but not as the window's own page. "about:blank" passes for the state
        // {true, false} and fails for the other three.
        EXPECT_EQ(shell::top_document_allowed(c.uri, c.state), c.top) << c.uri;
        EXPECT_EQ(shell::navigation_allowed(c.uri, c.state), c.navigation) << c.uri;
    }
}

}  // namespace
