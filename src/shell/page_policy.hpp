#pragma once
// What the page may load and where its window may go: the Content-Security-
// Policy of every app:// response and the checks on each navigation.
#include <string>
#include <string_view>

namespace shell {

// app://localhost itself or a path under it.
bool is_app_uri(std::string_view uri);

// A fresh random nonce (base64 of 16 random bytes) for one HTML document.
std::string make_script_nonce();

// The policy sent with every app:// response: the page loads from and
// connects to its own origin only. `nonce`, given for HTML documents, admits
// the inline scripts of the task runner's frames: a frame written as srcdoc
// inherits the policy of the page that holds it, nonce included.
std::string content_security_policy(std::string_view nonce);

// The HTML of a document with the nonce handed to its scripts as
// <meta name="bw-script-nonce" content="...">, right after its <head>.
std::string with_nonce_meta(std::string_view html, std::string_view nonce);

struct WindowState {
    bool automation = false;       // test mode: WebDriver drives the window
    bool app_page_loaded = false;  // the window has shown an app:// page already
};

// Whether the window's own document may be `uri`: app://localhost only, and
// about:blank as WebDriver's first page in test mode.
bool top_document_allowed(std::string_view uri, const WindowState& state);

// Whether a navigation may start. WebKit does not say whether it is the
// window's or a frame's, so this admits what either may hold: what the window
// may show, and about:srcdoc, the document of a frame written as text. A
// window that commits about:srcdoc anyway is taken back (top_document_allowed).
bool navigation_allowed(std::string_view uri, const WindowState& state);

}  // namespace shell
