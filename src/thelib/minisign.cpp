/*
 * Reads minisign public keys and signatures and checks them with libsodium against data in memory
 * or in a file. Both verify functions first have parse_signature take the signature text apart and
 * compare its key id, then hand the signed bytes to check_signature. What those bytes are depends
 * on the algorithm mark: "Ed" signs the data itself, "ED" signs its BLAKE2b-512 digest. Success
 * needs two valid signatures, one over the data and one over the trusted comment.
 */
#include "thelib/minisign.hpp"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "thelib/regular_file.hpp"

namespace thelib {

namespace {

bool sodium_ready() {
    // The static runs sodium_init once, even with several threads arriving together, and a failure
    // is remembered. A return of 1 means it was already initialised and counts as success.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    return std::string(s);
}

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
    const std::string t = trim(text);
    // Four characters decode to three bytes; the extra 3 cover an incomplete last group. 56
    // characters give room for 45 bytes, and len then cuts this to what was decoded.
    std::vector<uint8_t> out(t.size() / 4 * 3 + 3);
    size_t len = 0;
    // With no characters to ignore and no end pointer, libsodium refuses text it cannot decode to
    // its last character, so a line break in the middle makes the decoding fail.
    if (sodium_base642bin(out.data(), out.size(), t.data(), t.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(len);
    return out;
}

// Empty lines in the middle are kept, because callers pick lines by their index. A final line
// break adds no extra line, and a '\r' before '\n' is dropped.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
// The space belongs to the prefix: what follows it has to be exactly the comment text that was
// signed.
constexpr std::string_view kTrusted = "trusted comment: ";

// The file text, whether given as is or as Base64 of it.
std::optional<std::string> file_text(std::string_view text) {
    std::string t = trim(text);
    // Plain text is recognised by its first line. Otherwise the decoded Base64 has to begin the
    // same way, and nullopt lets parse_minisign_key try the text as a bare key line.
    if (t.starts_with(kUntrusted)) return t;
    auto bytes = base64_decode(t);
    if (!bytes) return std::nullopt;
    std::string decoded(bytes->begin(), bytes->end());
    if (!decoded.starts_with(kUntrusted)) return std::nullopt;
    return decoded;
}

}  // namespace

base::Result<MinisignKey> parse_minisign_key(std::string_view text) {
    std::string line;
    if (auto file = file_text(text)) {
        auto lines = split_lines(*file);
        if (lines.size() < 2) return fail("Invalid public key: missing key line");
        line = lines[1];
    } else {
        line = trim(text);
    }
    auto raw = base64_decode(line);
    // 42 bytes are a 2-byte algorithm mark, an 8-byte key id and a 32-byte Ed25519 public key,
    // copied out below from offsets 2 and 10.
    if (!raw || raw->size() != 42) return fail("Invalid public key: not a minisign public key");
    if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("Invalid public key: unsupported algorithm");
    MinisignKey key;
    std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
    std::copy(raw->begin() + 10, raw->end(), key.public_key.begin());
    return key;
}

namespace {

struct ParsedSignature {
    bool prehashed = false;               // "ED": the signature covers the BLAKE2b-512 digest
    std::array<uint8_t, 64> signature{};  // of the data (or its digest)
    std::string trusted_comment;
    std::array<uint8_t, 64> global{};  // of signature + trusted comment
};

base::Result<ParsedSignature> parse_signature(std::string_view signature, const MinisignKey& key) {
    if (!sodium_ready()) return fail("Signature check unavailable: libsodium failed to start");
    auto file = file_text(signature);
    if (!file) return fail("Invalid signature: not a minisign signature");
    auto lines = split_lines(*file);
    // The lines by index are 0 the untrusted comment, 1 the signature, 2 the trusted comment and 3
    // the signature over 1 and 2. The size test has to come first, since lines[2] is read right
    // after it.
    if (lines.size() < 4 || !lines[2].starts_with(kTrusted))
        return fail("Invalid signature: incomplete minisign signature");
    auto sig = base64_decode(lines[1]);
    // 74 bytes are the 2-byte mark, the 8-byte key id and the 64-byte signature.
    if (!sig || sig->size() != 74) return fail("Invalid signature: bad signature line");
    const std::string alg(sig->begin(), sig->begin() + 2);
    if (alg != "Ed" && alg != "ED") return fail("Invalid signature: unsupported algorithm");
    // The id only tells a wrong key apart from damaged data, for a clearer message; the proof is
    // left to check_signature.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), sig->begin() + 2))
        return fail("Signature was made with another key");
    auto global = base64_decode(lines[3]);
    if (!global || global->size() != 64) return fail("Invalid signature: bad trusted comment signature");
    ParsedSignature parsed;
    parsed.prehashed = alg == "ED";
    std::copy(sig->begin() + 10, sig->end(), parsed.signature.begin());
    parsed.trusted_comment = lines[2].substr(kTrusted.size());
    std::copy(global->begin(), global->end(), parsed.global.begin());
    return parsed;
}

// `signed_bytes` is the data itself ("Ed") or its digest ("ED").
base::Status check_signature(const ParsedSignature& sig, const uint8_t* signed_bytes, size_t size,
                             const MinisignKey& key) {
    if (crypto_sign_verify_detached(sig.signature.data(), signed_bytes, size, key.public_key.data()) != 0)
        return fail("Signature verification failed");
    // The second signature covers the 64 raw signature bytes followed by the comment, which ties
    // the comment to this signature. The length is passed explicitly because the raw bytes may
    // contain zeros.
    std::string signed_comment(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    signed_comment += sig.trusted_comment;
    if (crypto_sign_verify_detached(sig.global.data(), reinterpret_cast<const uint8_t*>(signed_comment.data()),
                                    signed_comment.size(), key.public_key.data()) != 0)
        return fail("Signature verification failed: trusted comment");
    return {};
}

// 64 MiB. An "Ed" signature needs the complete data in memory at once, so verify_minisign_file
// refuses larger files; "ED" files are hashed piece by piece and have no such limit.
constexpr size_t kLegacyFileLimit = size_t{64} << 20;

}  // namespace

base::Status verify_minisign(std::string_view data, std::string_view signature, const MinisignKey& key) {
    const ParsedSignature sig = TRY(parse_signature(signature, key));
    if (!sig.prehashed) return check_signature(sig, reinterpret_cast<const uint8_t*>(data.data()), data.size(), key);
    uint8_t digest[crypto_generichash_BYTES_MAX];
    // BLAKE2b without a key at its full length of 64 bytes. The length is part of the hash, so a
    // shorter digest would not match the one that was signed.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const uint8_t*>(data.data()), data.size(), nullptr, 0);
    return check_signature(sig, digest, sizeof digest, key);
}

base::Status verify_minisign_file(const std::filesystem::path& path, std::string_view signature,
                                  const MinisignKey& key) {
    // Parsed before the file is opened, so an unusable signature or a wrong key costs no reading.
    const ParsedSignature sig = TRY(parse_signature(signature, key));
    UniqueFd file = TRY(open_regular_file(path));
    std::vector<char> buffer(1 << 16);
    // The next piece of the file: its length, 0 at the end, -1 with errno set.
    auto read_some = [&]() -> ssize_t {
        for (;;) {
            ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
            if (got >= 0 || errno != EINTR) return got;
        }
    };
    // Reads errno, so it has to be called straight after the failed read.
    auto read_error = [] { return fail(std::error_code(errno, std::generic_category()).message()); };
    if (!sig.prehashed) {
        std::string data;
        ssize_t got;
        while ((got = read_some()) > 0) {
            data.append(buffer.data(), static_cast<size_t>(got));
            // Tested after each piece, so at most one 64 KiB buffer beyond the limit is ever held.
            if (data.size() > kLegacyFileLimit) return fail("Invalid signature: a legacy signature of a large file");
        }
        if (got < 0) return read_error();
        return check_signature(sig, reinterpret_cast<const uint8_t*>(data.data()), data.size(), key);
    }
    crypto_generichash_state state;
    // Hashing in pieces gives the same digest as the single call in verify_minisign, with memory
    // use independent of the file size.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    ssize_t got;
    while ((got = read_some()) > 0)
        crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<unsigned long long>(got));
    // A read that failed part way returns here, before a digest of incomplete data could be
    // compared.
    if (got < 0) return read_error();
    uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, digest, sizeof digest);
    return check_signature(sig, digest, sizeof digest, key);
}

}  // namespace thelib
