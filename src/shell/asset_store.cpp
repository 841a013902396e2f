/*
 * Turns a request path into the bytes and content type of an embedded file. serve_asset cleans the
 * path and tries several keys in turn; AssetStore::get finds each by binary search in the sorted
 * table and decompresses it on first use into a cache. Copies of a store share that cache and its
 * mutex, so a background decode_page_files can fill it for later requests. Bodies are shared
 * pointers to constant strings and remain valid for as long as someone holds them.
 */
#include "shell/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "thelib/percent_decode.hpp"
#include "thelib/unicode_text.hpp"

namespace shell {

namespace {

constexpr std::size_t kBufferSize = 4096;

std::optional<std::string> decompress(const AssetEntry& e) {
    BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!st) return std::nullopt;
    std::string out;
    out.reserve(e.raw_size);
    const uint8_t* in_ptr = e.data;
    std::size_t in_left = e.size;
    uint8_t buffer[kBufferSize];
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (true) {
        // Feed at most one input buffer's worth at a time.
        std::size_t chunk = std::min(in_left, kBufferSize);
        // The decoder lowers avail_in and avail_out by what it used, so chunk - avail_in is the
        // input consumed: 4096 offered with 96 left means 4000 used, and the next round starts
        // there.
        std::size_t avail_in = chunk;
        const uint8_t* next_in = in_ptr;
        uint8_t* next_out = buffer;
        std::size_t avail_out = kBufferSize;
        r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        const std::size_t used = chunk - avail_in;
        in_ptr += used;
        in_left -= used;
        out.append(reinterpret_cast<const char*>(buffer), kBufferSize - avail_out);
        if (r == BROTLI_DECODER_RESULT_SUCCESS) break;
        if (r == BROTLI_DECODER_RESULT_ERROR) break;
        // Input that runs out before the stream ends, including an empty entry, would otherwise
        // loop forever on zero-byte chunks.
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && in_left == 0) {
            r = BROTLI_DECODER_RESULT_ERROR;  // truncated stream
            break;
        }
    }
    // An entry is exactly one stream, so bytes left over make it invalid.
    const bool trailing = in_left != 0;
    BrotliDecoderDestroyInstance(st);
    if (r != BROTLI_DECODER_RESULT_SUCCESS || trailing) return std::nullopt;
    return out;
}

// "/" followed by the components ("/" and "\" separate; empty and "." are
// dropped; ".." stays as a name the table never holds).
std::string make_key(std::string_view candidate) {
    std::string key;
    std::size_t start = 0;
    // Runs one step past the end so that the last component is closed as well: "a//./b.js" becomes
    // "/a/b.js".
    for (std::size_t i = 0; i <= candidate.size(); ++i) {
        if (i < candidate.size() && candidate[i] != '/' && candidate[i] != '\\') continue;
        std::string_view part = candidate.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") continue;
        key += '/';
        key += part;
    }
    return key.empty() ? "/" : key;
}

// Folds only A-Z of s; suffix has to be lower case already.
bool ends_with_ci(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = s[s.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// What the content itself says it is; empty when it is not recognised or
// looks like plain text (then the request's extension decides).
std::string sniff(std::string_view body) {
    // Only the HTML test skips a byte order mark and leading white space; the binary signatures
    // below have to start at byte 0.
    std::string_view b = body;
    if (b.starts_with("\xEF\xBB\xBF")) b.remove_prefix(3);
    while (!b.empty() && (b.front() == ' ' || b.front() == '\t' || b.front() == '\n' || b.front() == '\r'))
        b.remove_prefix(1);
    if (starts_with_ci(b, "<!doctype html") || starts_with_ci(b, "<html")) return "text/html";
    if (body.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    if (body.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
    if (body.starts_with("GIF87a") || body.starts_with("GIF89a")) return "image/gif";
    // The length test comes before substr, which throws when its start lies past the end.
    if (body.size() >= 12 && body.starts_with("RIFF") && body.substr(8, 4) == "WEBP") return "image/webp";
    if (body.starts_with("wOF2")) return "font/woff2";
    if (body.starts_with("wOFF")) return "font/woff";
    return {};
}

std::string type_from_extension(std::string_view path) {
    struct Ext {
        std::string_view ext, type;
    };
    static constexpr Ext kTypes[] = {
        {".html", "text/html"},     {".htm", "text/html"},         {".css", "text/css"},
        {".js", "text/javascript"}, {".mjs", "text/javascript"},   {".json", "application/json"},
        {".svg", "image/svg+xml"},  {".png", "image/png"},         {".webp", "image/webp"},
        {".ico", "image/x-icon"},   {".wasm", "application/wasm"}, {".txt", "text/plain"},
        {".woff2", "font/woff2"},   {".woff", "font/woff"},
    };
    // The dot is part of each entry, so ".mjs" does not match ".js" and the order of the table
    // does not matter.
    for (const auto& t : kTypes)
        if (ends_with_ci(path, t.ext)) return std::string(t.type);
    return "text/plain";
}

}  // namespace

AssetBody AssetStore::get(std::string_view key) const {
    auto it = std::lower_bound(table_.begin(), table_.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.path < k; });
    // lower_bound gives the first path not below key, which may be a different file.
    if (it == table_.end() || it->path != key) return nullptr;
    {
        std::lock_guard lock(decoded_->mutex);
        if (auto known = decoded_->bodies.find(it->path); known != decoded_->bodies.end()) return known->second;
    }
    // Decoded outside the lock: a second request for the same file may decode
    // it too, and the first stored answer wins.
    std::optional<std::string> body = decompress(*it);
    if (!body) return nullptr;
    std::lock_guard lock(decoded_->mutex);
    // The map keeps a view, so it->path is stored and not the caller's key, whose text may be gone
    // later. emplace leaves an existing body in place.
    auto [stored, added] = decoded_->bodies.emplace(it->path, std::make_shared<const std::string>(std::move(*body)));
    return stored->second;
}

void AssetStore::decode_page_files(std::string_view page) const {
    const AssetBody html = get(page);
    if (!html) return;
    const std::string_view text = *html;
    for (std::string_view marker : {"src=\"/", "href=\"/"}) {
        for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
            // Points at the slash, the marker's last character: src="/assets/app.js?v=1" gives the
            // key "/assets/app.js".
            const std::size_t start = at + marker.size() - 1;
            const std::size_t end = text.find_first_of("\"?#", start);
            if (end == std::string_view::npos) break;
            get(text.substr(start, end - start));
        }
    }
}

bool AssetStore::is_decoded(std::string_view key) const {
    std::lock_guard lock(decoded_->mutex);
    return decoded_->bodies.contains(key);
}

std::optional<ServedAsset> serve_asset(const AssetStore& store, std::string_view request_path) {
    std::string_view path = request_path;
    // Only one slash is removed: "/" becomes empty and stands for index.html, "/docs/" becomes
    // "/docs".
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = thelib::to_utf8_replacing_bytes(thelib::percent_decode(path));
    // substr(1) drops the leading slash, which a request path is expected to have; make_key puts
    // it back.
    std::string rest = decoded.empty() ? std::string("index.html") : decoded.substr(1);

    // For "/docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html", and
    // the first that decodes is served.
    const std::string candidates[] = {rest, rest + ".html", rest + "/index.html", "index.html"};
    for (const auto& candidate : candidates) {
        const std::string key = make_key(candidate);
        AssetBody body = store.get(key);
        if (!body) continue;
        if (key.ends_with(".html")) body = std::make_shared<const std::string>(thelib::to_utf8_replacing_bytes(*body));
        std::string type;
        if (!ends_with_ci(request_path, ".svg")) type = sniff(*body);
        // The extension is the request's, not that of the key that matched: "/docs" answered by
        // index.html has none, so only the page's opening tag makes it text/html.
        if (type.empty()) type = type_from_extension(decoded);
        return ServedAsset{std::move(body), std::move(type)};
    }
    return std::nullopt;
}

}  // namespace shell
