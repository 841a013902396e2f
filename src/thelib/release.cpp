/*
 * Hands out the release settings as a fresh copy per call: the built-in constants, overlaid from
 * three environment variables only while an atomic flag, off at start, is on.
 */
#include "thelib/release.hpp"

#include <atomic>
#include <cstdlib>

namespace thelib::release {
namespace {

std::atomic<bool> overrides_allowed{false};

void take_env(const char* name, std::string& value) {
    // A variable set to an empty string counts as unset.
    if (const char* v = std::getenv(name); v && *v) value = v;
}

}  // namespace

std::string app_manifest_url(std::string_view base_url) { return std::string(base_url) + "/latest/app.json"; }

ReleaseSettings settings() {
    ReleaseSettings s{kBaseUrl, kPublicKey, ""};
    if (!overrides_allowed) return s;
    take_env("BW_UPDATER_BASE", s.base_url);
    take_env("BW_UPDATER_PUBKEY", s.public_key);
    take_env("BW_UPDATER_CA_FILE", s.ca_file);
    return s;
}

void allow_test_overrides(bool allowed) { overrides_allowed = allowed; }

}  // namespace thelib::release
