#include "shell/page_bridge.hpp"

#include <sodium.h>

#include <array>

#include "shell/answer_store.hpp"

namespace shell {

namespace {

// `window.bwBridge` is fixed before any page script runs: the page cannot
// replace it, and the key stays in its closure (a function's source text shows
// the name `key`, not its value). Same-origin frames call `top.bwBridge`.
constexpr std::string_view kScriptHead = R"JS((() => {
  if (window.top !== window || location.protocol !== "app:" || location.host !== "localhost") return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.bw;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const key = ")JS";
// A large answer comes as kAnswerAddressMark ("\u0001") and a token: its text
// is the body of a one-time address under kAnswerPath (answer_store.hpp).
constexpr std::string_view kScriptMiddle = R"JS(";
  const get = window.fetch.bind(window);
  const text_of = (reply) => {
    if (typeof reply !== "string" || reply.charCodeAt(0) !== 1) return reply;
    return get(")JS";
constexpr std::string_view kScriptTail = R"JS(" + reply.slice(1)).then((response) => {
      if (!response.ok) throw new Error("The answer could not be read");
      return response.text();
    });
  };
  Object.defineProperty(window, "bwBridge", { value: Object.freeze((text) => post(key + text).then(text_of)) });
})();
)JS";

}  // namespace

std::string make_bridge_key() {
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    hex.pop_back();
    return hex;
}

std::string bridge_script(std::string_view key) {
    std::string script;
    static_assert(kAnswerAddressMark == '\x01', "the script looks for a reply starting with \\u0001");
    script.reserve(kScriptHead.size() + key.size() + kScriptMiddle.size() + kAnswerPath.size() + kScriptTail.size());
    script.append(kScriptHead).append(key).append(kScriptMiddle).append(kAnswerPath).append(kScriptTail);
    return script;
}

std::optional<std::string_view> strip_bridge_key(std::string_view message, std::string_view key) {
    if (key.empty() || message.size() < key.size()) return std::nullopt;
    if (sodium_memcmp(message.data(), key.data(), key.size()) != 0) return std::nullopt;
    return message.substr(key.size());
}

}  // namespace shell
