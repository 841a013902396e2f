#pragma once
// How the window's own document reaches the back end. The script message
// handler is visible to every frame of the page, the task runner's sandboxed
// frames included, and WebKit does not say which frame sent a message. So a
// call is taken only when it starts with a random key that a script injected
// into the top document alone holds; frames of another origin cannot read it.
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// A fresh key: 32 hexadecimal digits from 16 random bytes.
std::string make_bridge_key();

// The script, run at the start of the top document only, that gives an
// app://localhost page its call function `window.bwBridge(text)`: it posts
// the key and `text` and answers the reply's promise.
std::string bridge_script(std::string_view key);

// The call's text after the key, or nothing when `message` does not start
// with `key` (compared in constant time).
std::optional<std::string_view> strip_bridge_key(std::string_view message, std::string_view key);

}  // namespace shell
