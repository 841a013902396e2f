// libFuzzer target: the minisign key and signature readers on arbitrary text.
// The first byte splits the rest into a signature and the signed data.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "thelib/minisign.hpp"
#include "thelib/release.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.empty() ? 0 : data[0] % (rest.size() + 1);
    const std::string_view signature = rest.substr(0, split);
    const std::string_view signed_data = rest.substr(split);

    (void)thelib::parse_minisign_key(rest);
    static const auto key = thelib::parse_minisign_key(thelib::release::kPublicKey);
    if (key) (void)thelib::verify_minisign(signed_data, signature, *key);
    return 0;
}
