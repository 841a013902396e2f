#pragma once
// Where releases come from and the key that signs them: the one setting that
// the window's application updater and the pack updater share.
#include <string>
#include <string_view>

namespace thelib::release {

// The release server (one HTTPS origin): the application's update manifest, the
// pack indexes and the installers lie below it.
inline constexpr const char* kBaseUrl = "https://releases.brambleway.app";

// The minisign public key of releases (Base64 of the key file).
inline constexpr const char* kPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDNBQzAwMkVENjhDN0JGQTYKUldTbXY4ZG83UUxBT24wVVBPZFEwWDAvUmZpVD"
    "k5V0FpQjdGeDQvOEFKR2o1U1hjSHNESmJzRzAK";

// The application's update manifest below a base address.
std::string app_manifest_url(std::string_view base_url);

struct ReleaseSettings {
    std::string base_url;
    std::string public_key;
    std::string ca_file;  // extra trusted certificates (tests); empty: the system's
};

// The built-in settings; after allow_test_overrides(), BW_UPDATER_BASE,
// BW_UPDATER_PUBKEY and BW_UPDATER_CA_FILE replace them where set.
ReleaseSettings settings();

// Called once at start-up, only when the program runs under test automation
// (tests turn it off again).
void allow_test_overrides(bool allowed = true);

}  // namespace thelib::release
