/*
 * Decides which addresses the window may show and builds the policy and nonce that go with its
 * documents. The same nonce must be given to content_security_policy and with_nonce_meta for one
 * document, or its inline scripts will not match the policy. Both check the nonce's characters
 * first and leave it out when they do not fit.
 */
#include "shell/page_policy.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace shell {

namespace {

constexpr std::string_view kOrigin = "app://localhost";

// Base64 characters only: a quote, space or semicolon would end the attribute or the policy's
// directive early.
bool is_nonce(std::string_view nonce) {
    return !nonce.empty() && std::ranges::all_of(nonce, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
    });
}

}  // namespace

bool is_app_uri(std::string_view uri) {
    if (!uri.starts_with(kOrigin)) return false;
    const std::string_view rest = uri.substr(kOrigin.size());
    return rest.empty() || rest.front() == '/';
}

std::string make_script_nonce() {
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the closing zero: 16 bytes need 25 places, and 24 characters
    // remain after the cut.
    text.resize(text.find('\0'));
    return text;
}

std::string content_security_policy(std::string_view nonce) {
    std::string script_src = "script-src 'self'";
    if (is_nonce(nonce)) script_src += " 'nonce-" + std::string(nonce) + "'";
    // Inline styles stay allowed: the interface's libraries insert <style>
    // elements, and with every load and connection held to the origin a
    // style cannot send anything out.
    return "default-src 'self'; " + script_src +
           "; style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'none'; form-action 'self'; "
           "frame-ancestors 'none'";
}

std::string with_nonce_meta(std::string_view html, std::string_view nonce) {
    if (!is_nonce(nonce)) return std::string(html);
    const std::string meta = "<meta name=\"bw-script-nonce\" content=\"" + std::string(nonce) + "\">";
    // Only for searching: lowering keeps every byte's position, so an offset found here also fits
    // the original text.
    std::string lower(html);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // "<head>" or "<head ...>", not "<header>".
    for (std::size_t at = lower.find("<head"); at != std::string::npos; at = lower.find("<head", at + 1)) {
        const std::size_t after = at + 5;
        if (after >= lower.size()) break;
        const char next = lower[after];
        if (next != '>' && !std::isspace(static_cast<unsigned char>(next))) continue;
        const std::size_t close = lower.find('>', after);
        if (close == std::string::npos) break;
        std::string out(html);
        out.insert(close + 1, meta);
        return out;
    }
    // Without a complete head tag the meta element goes in front of everything.
    return meta + std::string(html);
}

bool top_document_allowed(std::string_view uri, const WindowState& state) {
    if (is_app_uri(uri)) return true;
    // Once an app page has been shown, about:blank is refused in test mode too.
    return uri == "about:blank" && state.automation && !state.app_page_loaded;
}

bool navigation_allowed(std::string_view uri, const WindowState& state) {
    return top_document_allowed(uri, state) || uri == "about:srcdoc";
}

}  // namespace shell
