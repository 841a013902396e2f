/*
 * Builds minisign-format text with libsodium, so tests can sign data with a freshly made key. One
 * key object feeds both outputs: the public key text a verifier is configured with, and the
 * signature text for some data. The same eight id bytes go into both, which is how minisign pairs
 * a signature with its key.
 */
#include "signing_support.hpp"

#include <sodium.h>

namespace testing_support {

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

TestSigningKey TestSigningKey::make() {
    // sodium_init() returns 1 when the library is already set up, so repeated calls pass and a
    // negative result alone aborts.
    if (sodium_init() < 0) abort();
    TestSigningKey k;
    crypto_sign_keypair(k.pk.data(), k.sk.data());
    randombytes_buf(k.key_id.data(), k.key_id.size());
    return k;
}

std::string TestSigningKey::pubkey_base64() const {
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    raw.append(reinterpret_cast<const char*>(pk.data()), pk.size());
    const std::string file = "untrusted comment: minisign public key: TEST\n" + base64(raw) + "\n";
    // Encoded twice: 2 + 8 + 32 = 42 raw bytes become 56 characters inside the file text, then
    // that whole text is encoded again.
    return base64(file);
}

std::string TestSigningKey::minisig_text(const std::string& data, bool prehash,
                                         const std::string& trusted_comment) const {
    unsigned char sig[64];
    if (prehash) {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                           nullptr, 0);
        crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk.data());
    } else {
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sk.data());
    }
    std::string line = prehash ? "ED" : "Ed";
    line.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    line.append(reinterpret_cast<const char*>(sig), sizeof sig);
    // The second signature covers the first one followed by the trusted comment, without its
    // label, so changing either invalidates it.
    std::string global_msg(reinterpret_cast<const char*>(sig), sizeof sig);
    global_msg += trusted_comment;
    unsigned char global[64];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                         global_msg.size(), sk.data());
    return "untrusted comment: signature from test key\n" + base64(line) + "\ntrusted comment: " + trusted_comment +
           "\n" + base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
}

}  // namespace testing_support
