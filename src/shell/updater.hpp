#pragma once
// Application updates: the manifest check and the signed download.
//
// Manifest (JSON, served at the endpoint):
//   {"version": "0.8.0", "notes": text or {lang: text}, "pub_date": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of the .minisig>"}}}
// A package is accepted only when its minisign signature verifies against the
// configured public key; nothing is written before that.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "thelib/json.hpp"

namespace shell {

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // HTTPS addresses of the manifest
    std::string pubkey;                  // minisign public key (Base64 of the key file)
    std::string ca_file;                 // extra CA bundle for TLS (tests); empty: the system's
    std::filesystem::path install_dir;   // where a verified package is placed
};

struct UpdateInfo {
    std::string version;
    std::string current_version;
    std::string date;
    thelib::Json body;  // release notes: text, object by language, or null
    std::string url;
    std::string signature;
};

inline constexpr const char* kUpdateTarget = "linux-x86_64";

// Fetches the manifest (endpoints in turn until one answers) and answers the
// offered update when it is newer than `current_version`, else nothing.
base::Result<std::optional<UpdateInfo>> check_for_update(const UpdaterSettings& settings,
                                                           const std::string& current_version);

// Downloads the package and answers its bytes once the signature verifies.
base::Result<std::string> download_update(const UpdaterSettings& settings, const UpdateInfo& update);

// Places verified bytes into install_dir (temporary file, then rename) and
// answers the path. Nothing is executed.
base::Result<std::filesystem::path> install_update(const UpdaterSettings& settings, const UpdateInfo& update,
                                                      const std::string& verified_bytes);

// -1, 0 or 1 as a is older than, equal to or newer than b ("1.2.3", "v1.2.3-rc.1").
base::Result<int> compare_versions(const std::string& a, const std::string& b);

}  // namespace shell
