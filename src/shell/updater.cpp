/*
 * Fetches a JSON manifest over HTTPS, decides whether it offers a newer version, then downloads
 * the package and places it on disk. The steps are separate calls joined by UpdateInfo:
 * check_for_update fills it, download_update reads its url and signature, and install_update takes
 * it again along with the downloaded bytes. Both transfers run through http_get, which gathers the
 * response in memory under a byte limit. Verification works on those in-memory bytes, in the
 * download step and again before the write. No state is kept between calls.
 */
#include "shell/updater.hpp"

#include <charconv>
#include <fstream>

#include "thelib/atomic_file.hpp"
#include "thelib/curl_api.hpp"
#include "thelib/log.hpp"
#include "thelib/minisign.hpp"
#include "thelib/version.hpp"

namespace shell {

namespace {

namespace fs = std::filesystem;

// Both limits bound memory, since a response is held whole in one string: 1 MiB here, 1 GiB for
// the package.
constexpr size_t kManifestLimit = 1 << 20;
constexpr size_t kPackageLimit = size_t{1} << 30;

struct Sink {
    std::string data;
    size_t limit;
    bool over = false;
};

// libcurl calls this once per received chunk, and any return value other than the chunk's length
// fails the transfer. A response of exactly `limit` bytes still passes; one byte more sets `over`,
// which lets http_get tell this abort from a network error.
size_t write_to_sink(char* ptr, size_t size, size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t len = size * n;
    if (sink->data.size() + len > sink->limit) {
        sink->over = true;
        return 0;  // aborts the transfer
    }
    sink->data.append(ptr, len);
    return len;
}

bool is_https(std::string_view url) { return url.starts_with("https://"); }

base::Result<std::string> http_get(const std::string& url, const UpdaterSettings& settings, size_t limit) {
    if (!is_https(url)) return fail("Only https addresses are allowed: " + url);
    CURL* curl = thelib::curl::easy_init();
    if (!curl) return fail("Cannot start the HTTP client");
    Sink sink{{}, limit};
    char err[CURL_ERROR_SIZE] = {};
    thelib::curl::easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Redirects are followed, so testing the first address is not enough: these two options hold
    // each later hop to https as well.
    thelib::curl::easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    thelib::curl::easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    thelib::curl::easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    thelib::curl::easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    thelib::curl::easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    thelib::curl::easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.ca_file.empty()) thelib::curl::easy_setopt(curl, CURLOPT_CAINFO, settings.ca_file.c_str());
    thelib::curl::easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    // There is no limit on the total time, so a large package may take long on a slow line. A
    // stalled transfer ends after 30 seconds below 1 byte per second.
    thelib::curl::easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    thelib::curl::easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    thelib::curl::easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    thelib::curl::easy_setopt(curl, CURLOPT_USERAGENT, "Brambleway-Updater");
    thelib::curl::easy_setopt(curl, CURLOPT_ERRORBUFFER, err);
    thelib::curl::easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_to_sink);
    thelib::curl::easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = thelib::curl::easy_perform(curl);
    long status = 0;
    // The status must be read before the cleanup, which frees the handle.
    thelib::curl::easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    thelib::curl::easy_cleanup(curl);
    // Tested before rc, because an aborted write also sets rc and would hide the real cause behind
    // a general write error.
    if (sink.over) return fail("Response too large: " + url);
    if (rc != CURLE_OK) return fail("Request failed: " + std::string(*err ? err : thelib::curl::easy_strerror(rc)));
    // libcurl counts a 404 or 500 as a completed transfer, so the status needs its own test.
    if (status < 200 || status >= 300) return fail("Request failed: HTTP " + std::to_string(status) + " from " + url);
    // A member is not moved implicitly on return; without std::move the whole body would be
    // copied.
    return std::move(sink.data);
}

// Cuts the query and fragment first, so a slash inside them is not taken for a path separator:
// "/a/app.tar.gz?x=b/c" gives "app.tar.gz". The result is one path component, never empty, "." or
// "..", which keeps the file directly inside install_dir.
std::string file_name_of(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") name = "update";
    return name;
}

}  // namespace

base::Result<int> compare_versions(const std::string& a, const std::string& b) {
    return thelib::compare_versions(a, b);
}

// Only a failed request moves on to the next endpoint. The first one that answers decides the
// result, so a malformed manifest or a missing platform entry ends the check with an error.
base::Result<std::optional<UpdateInfo>> check_for_update(const UpdaterSettings& settings,
                                                           const std::string& current_version) {
    if (settings.endpoints.empty()) return fail("No update endpoint configured");
    std::string last_error;
    for (const auto& endpoint : settings.endpoints) {
        auto text = http_get(endpoint, settings, kManifestLimit);
        if (!text) {
            last_error = text.error().message;
            LOG_WARN("project::shell::updater", "Update endpoint {} failed: {}", endpoint, last_error);
            continue;
        }
        auto manifest = thelib::parse_json(*text);
        if (!manifest || !manifest->is_object()) return fail("Invalid update manifest");
        const auto& m = *manifest;
        if (!m.contains("version") || !m["version"].is_string()) return fail("Invalid update manifest: no version");
        UpdateInfo info;
        info.version = m["version"].get<std::string>();
        info.current_version = current_version;
        // Compared before the platform entry is looked at, so a manifest without a newer version
        // gives an empty optional even when it lacks this platform. "1.3.0" offered to "1.2.9"
        // yields 1 and goes on.
        const int order = TRY(compare_versions(info.version, current_version));
        if (order <= 0) return std::optional<UpdateInfo>{};
        // Date and notes are optional: a missing or non-text date stays empty, and notes are
        // passed on unchecked, whatever their JSON type.
        if (m.contains("pub_date") && m["pub_date"].is_string()) info.date = m["pub_date"].get<std::string>();
        info.body = m.contains("notes") ? m["notes"] : thelib::Json(nullptr);
        const auto* platforms = m.contains("platforms") && m["platforms"].is_object() ? &m["platforms"] : nullptr;
        if (!platforms || !platforms->contains(kUpdateTarget) || !(*platforms)[kUpdateTarget].is_object())
            return fail(std::string("No update for platform ") + kUpdateTarget);
        const auto& entry = (*platforms)[kUpdateTarget];
        if (!entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
            !entry["signature"].is_string())
            return fail("Invalid update manifest: the platform entry needs url and signature");
        info.url = entry["url"].get<std::string>();
        info.signature = entry["signature"].get<std::string>();
        // http_get would refuse this address too, but testing it here reports the problem at the
        // check instead of at the download.
        if (!is_https(info.url)) return fail("Only https addresses are allowed: " + info.url);
        return std::optional<UpdateInfo>{std::move(info)};
    }
    // Reached when every endpoint failed; the message carries the last failure, and the earlier
    // ones are only in the log.
    return fail("Failed to check for updates: " + last_error);
}

base::Result<std::string> download_update(const UpdaterSettings& settings, const UpdateInfo& update) {
    // Parsed first, so an unusable key fails before a large download starts.
    const thelib::MinisignKey key = TRY(thelib::parse_minisign_key(settings.pubkey));
    std::string bytes = TRY(http_get(update.url, settings, kPackageLimit));
    if (auto ok = thelib::verify_minisign(bytes, update.signature, key); !ok)
        return fail("Update refused: " + ok.error().message);
    return bytes;
}

base::Result<fs::path> install_update(const UpdaterSettings& settings, const UpdateInfo& update,
                                        const std::string& verified_bytes) {
    // Checked again here so no caller can place bytes that were never verified.
    const thelib::MinisignKey key = TRY(thelib::parse_minisign_key(settings.pubkey));
    if (auto ok = thelib::verify_minisign(verified_bytes, update.signature, key); !ok)
        return fail("Update refused: " + ok.error().message);
    std::error_code ec;
    // A folder that already exists is not an error here.
    fs::create_directories(settings.install_dir, ec);
    if (ec) return fail("Cannot create " + settings.install_dir.string() + ": " + ec.message());
    const fs::path target = settings.install_dir / file_name_of(update.url);
    // A regular file already under this name is replaced as a whole, and a failure before the
    // rename leaves it as it was.
    if (auto placed = thelib::write_file_atomically(target, verified_bytes); !placed)
        return fail("Cannot place " + target.string() + ": " + placed.error().message);
    return target;
}

}  // namespace shell
