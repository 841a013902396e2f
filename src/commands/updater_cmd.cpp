/*
 * Brings two folder packs, functions and translations, up to date through one routine,
 * update_pack, and downloads an application installer. update_pack compares the version in a
 * server index with the installed one, fetches the archive and its signature, verifies, extracts
 * and inspects the result, then swaps folders. The order matters: nothing is unpacked before the
 * signature has been checked, and an error in any step before the swap leaves the installed pack
 * as it was. A PackKind carries what differs between the packs, so the steps themselves exist
 * once.
 */
#include "commands/updater_cmd.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "thelib/compress.hpp"
#include "thelib/download.hpp"
#include "thelib/file_path.hpp"
#include "thelib/log.hpp"
#include "thelib/minisign.hpp"
#include "thelib/regular_file.hpp"
#include "thelib/release.hpp"
#include "thelib/sys.hpp"
#include "thelib/unicode_text.hpp"
#include "thelib/version.hpp"

namespace commands {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "project::commands::updater_cmd";
// 1 << 20 is 1,048,576 bytes. The limit covers the downloaded index and also each version.txt that
// pack_version reads.
constexpr size_t kIndexLimit = 1 << 20;
constexpr size_t kSignatureLimit = 1 << 16;

// The names, folders and texts in which the two packs differ.
struct PackKind {
    std::string_view name;  // "functions" or "i18n": the index folder and the archive's top folder
    // A function pointer rather than a stored path: the folder is looked up on every update, and a
    // failed lookup becomes the error of that call.
    Result<fs::path> (*pack_dir)();
    bool logs_remote_version;
    bool strict_extraction_folder;  // the function pack fails where the language pack logs
    std::string_view updated_message;
};

const PackKind kFunctions{"functions", thelib::get_user_functions_dir, true, true, "Functions updated"};
const PackKind kI18n{"i18n", thelib::get_user_i18n_dir, false, false, "I18N translations updated"};

std::string system_text(const std::error_code& ec) { return ec.message(); }

// Index, signature, archive and installer requests all take their options from here, so the HTTPS
// rule and the CA file hold for each of them.
thelib::download::DownloadOptions release_download(const thelib::release::ReleaseSettings& settings) {
    thelib::download::DownloadOptions options;
    options.https_only = true;
    options.ca_file = settings.ca_file;
    return options;
}

// A small file read whole; `limit` bounds what an answer of the server may hold.
Result<std::string> read_small_file(const fs::path& path, size_t limit) {
    auto text = thelib::read_regular_file(path, limit);
    // Only the start of the message is compared, and whatever follows it is dropped from the error
    // passed on. This depends on the wording used by read_regular_file.
    if (!text && text.error().message.starts_with("File too large")) return fail("File too large");
    return text;
}

// The trimmed content of the pack's "version.txt"; "0" when there is none.
Result<std::string> pack_version(const fs::path& pack) {
    const fs::path file = pack / "version.txt";
    // A missing file is a normal case, as on a first installation, and yields "0". A file that
    // exists but cannot be read is an error instead.
    if (!thelib::file_path::path_kind(file).exists) return std::string("0");
    const std::string text = TRY(read_small_file(file, kIndexLimit));
    return thelib::trim_unicode_whitespace(thelib::to_utf8_lossy(text));
}

// True when the server's version is newer than the installed one. An installed
// version that is no version at all counts as older than any.
Result<bool> is_newer(const PackKind& kind, const std::string& remote, const std::string& installed) {
    // The installed version was trimmed by pack_version, so the remote one is trimmed the same
    // way; "1.2.0" followed by a newline compares as "1.2.0".
    const std::string remote_trimmed = thelib::trim_unicode_whitespace(thelib::to_utf8_lossy(remote));
    auto order = thelib::compare_versions(remote_trimmed, installed);
    if (order) return *order > 0;
    // The first comparison failed, so one side is not a version. Comparing the remote one with "0"
    // tells which: remote "1.2.0" against installed "abc" passes here and counts as newer, while
    // remote "abc" ends in the error.
    if (!thelib::compare_versions(remote_trimmed, "0"))
        return fail(fmt::format("Invalid {}.json, bad version: {}", kind.name, remote));
    return true;
}

// Clears the extraction folder. The language pack logs what fails here; both
// then stop, so that no stale file of an earlier run enters the new pack.
Status prepare_extraction_folder(const PackKind& kind, const fs::path& folder) {
    std::error_code ec;
    // remove_all reports no error for a folder that does not exist, so a first run passes through
    // here as well.
    fs::remove_all(folder, ec);
    if (ec) {
        if (!kind.strict_extraction_folder)
            LOG_ERROR(kTarget, "Failed to remove the existing unzipped directory: {}", system_text(ec));
        return fail(system_text(ec));
    }
    fs::create_directories(folder, ec);
    if (ec) {
        if (!kind.strict_extraction_folder)
            LOG_ERROR(kTarget, "Failed to create the unzipped directory: {}", system_text(ec));
        return fail(system_text(ec));
    }
    return {};
}

// The archive must carry a minisign signature (<url>.minisig) by the release key.
Status check_signature(const PackKind& kind, const thelib::release::ReleaseSettings& settings, const std::string& url,
                       const fs::path& archive) {
    // The suffix is appended to the whole name, so functions.zip is paired with
    // functions.zip.minisig, matching the suffix added to the URL.
    const fs::path signature_file = archive.string() + ".minisig";
    if (auto got = thelib::download::download_file(url + ".minisig", signature_file.string(), false, {},
                                                   release_download(settings));
        !got)
        return fail(fmt::format("Failed to download the signature of {}.zip: {}", kind.name, got.error().message));
    // The lambda gives TRY a scope of its own: an unreadable signature or a bad key returns from
    // the lambda only, so the signature file is still removed below before the result is judged.
    auto checked = [&]() -> Status {
        const std::string signature = TRY(read_small_file(signature_file, kSignatureLimit));
        const thelib::MinisignKey key = TRY(thelib::parse_minisign_key(settings.public_key));
        return thelib::verify_minisign_file(archive, signature, key);
    }();
    std::error_code ec;
    // The outcome of this removal is ignored on purpose of the check alone: ec is not read, and
    // only the verification result decides.
    fs::remove(signature_file, ec);
    if (!checked) {
        LOG_ERROR(kTarget, "Refused {}.zip: {}", kind.name, checked.error().message);
        return fail(fmt::format("Refused {}.zip: {}", kind.name, checked.error().message));
    }
    return {};
}

// Before the installed pack is touched: the archive's top folder and its version file.
Status check_new_pack(const PackKind& kind, const fs::path& top) {
    const auto folder = thelib::file_path::path_kind(top);
    if (!folder.is_dir) return fail(fmt::format("Invalid {0}.zip: no top folder \"{0}\"", kind.name));
    // pack_version would read a missing file as "0", so its presence is required here, before
    // check_new_version compares anything.
    if (!thelib::file_path::path_kind(top / "version.txt").is_file)
        return fail(fmt::format("Invalid {0}.zip: no \"version.txt\" in \"{0}\"", kind.name));
    return {};
}

// The index is not signed, so the version it names proves nothing: the signed
// archive's own version must be newer than the installed one.
Status check_new_version(const PackKind& kind, const fs::path& top, const std::string& installed) {
    const std::string version = TRY(pack_version(top));
    auto order = thelib::compare_versions(version, installed);
    // As in is_newer, the comparison with "0" finds the side that is at fault. An unreadable
    // installed version does not block the update, but an archive with a bad version is refused.
    if (!order && !thelib::compare_versions(version, "0"))
        return fail(fmt::format("Invalid {}.zip, bad version: {}", kind.name, version));
    // Equal versions are refused too: an archive holding 1.4.0 over an installed 1.4.0 gives order
    // 0 and stops here, even if the index announced 1.5.0.
    if (order && *order <= 0) {
        const std::string text =
            fmt::format("Refused {}.zip: version {} is not newer than the installed {}", kind.name, version, installed);
        LOG_ERROR(kTarget, "{}", text);
        return fail(text);
    }
    return {};
}

// The old pack is moved aside, the new one moved in, and the old one deleted
// only once that worked; any failure puts the old pack back.
Status swap_pack(const PackKind& kind, const fs::path& fresh, const fs::path& pack) {
    const fs::path parent = pack.parent_path();
    if (parent.empty()) return fail("Failed to get the parent dir of the target dir");
    std::error_code ec;
    // On a first installation the parent may not exist yet, and the rename below does not create
    // it. An existing parent is no error.
    fs::create_directories(parent, ec);
    if (ec) {
        LOG_ERROR(kTarget, "Failed to create the {} directory: {}", kind.name, system_text(ec));
        return fail(fmt::format("Failed to create the {} directory: {}", kind.name, system_text(ec)));
    }
    // The old pack stays in the same parent folder, so moving it aside and back is a plain rename
    // between siblings.
    const fs::path aside = pack.string() + ".previous";
    // is_symlink looks at the entry itself, so a link whose target is gone also counts as an
    // existing pack and is moved out of the way.
    const bool had_pack = thelib::file_path::path_kind(pack).exists || fs::is_symlink(pack, ec);
    if (had_pack) {
        fs::remove_all(aside, ec);  // left by an interrupted update
        // This call sets ec anew, so the check below judges the rename and not the removal before
        // it.
        fs::rename(pack, aside, ec);
        if (ec) {
            LOG_ERROR(kTarget, "Failed to remove the existing {} directory: {}", kind.name, system_text(ec));
            return fail(fmt::format("Failed to remove the existing {} directory: {}", kind.name, system_text(ec)));
        }
    }
    // A rename does not copy between file systems, so the downloads folder and the pack's parent
    // must share one. Otherwise this fails and the old pack is put back.
    fs::rename(fresh, pack, ec);
    if (ec) {
        const std::string text = fmt::format("Failed to rename dir: from {} to {}. Error: {}", fresh.string(),
                                             pack.string(), system_text(ec));
        LOG_ERROR(kTarget, "{}", text);
        std::error_code back;
        // Without an old pack there is nothing to restore; back then keeps its initial value,
        // which means no error, and the next line logs nothing.
        if (had_pack) fs::rename(aside, pack, back);
        if (back) LOG_ERROR(kTarget, "Failed to restore the previous {} directory: {}", kind.name, back.message());
        return fail(text);
    }
    if (had_pack) {
        fs::remove_all(aside, ec);
        // Only a warning, since the new pack is already in place. The next swap tries again to
        // remove a leftover folder.
        if (ec) LOG_WARN(kTarget, "Failed to remove the previous {} directory: {}", kind.name, system_text(ec));
    }
    return {};
}

Result<CommandResult> update_pack(const PackKind& kind) {
    const fs::path pack = TRY(kind.pack_dir());
    const std::string version_folder = thelib::get_version_folder();
    const fs::path downloads = TRY(thelib::get_downloads_dir());
    const auto settings = thelib::release::settings();
    const auto options = release_download(settings);

    const std::string index_url =
        fmt::format("{}/res/{}/for-app-{}.json", settings.base_url, kind.name, version_folder);
    LOG_INFO(kTarget, "check {} from: {}", kind.name, index_url);
    const fs::path index_file = downloads / fmt::format("latest-{}.json", kind.name);
    bool unreachable = false;
    auto reaching = options;
    // The download reports through this pointer whether the server could not be reached, which
    // lets the branch below tell that case from other failures.
    reaching.unreachable = &unreachable;
    if (Status fetched = thelib::download::download_file(index_url, index_file.string(), false, {}, reaching);
        !fetched) {
        if (!unreachable) return std::unexpected(std::move(fetched.error()));
        // No network, or no release server: not a fault of this program, and
        // every start asks again. One warning a run; the answer says why.
        static std::atomic<bool> warned{false};
        // The flag is shared by both packs, and exchange sets it and returns the old value in one
        // step, so only the first caller logs even when two arrive together.
        if (!warned.exchange(true)) LOG_WARN(kTarget, "Release server unreachable: {}", fetched.error().message);
        return CommandResult::with_status("error", "Release server unreachable: " + fetched.error().message);
    }

    auto index_text = read_small_file(index_file, kIndexLimit);
    if (!index_text)
        return fail(fmt::format("Failed to read the latest data file: {}, Error:{}", index_file.string(),
                                index_text.error().message));
    auto index = thelib::parse_json(*index_text);
    if (!index) return fail(fmt::format("Failed to parse the data json: {}", index.error().message));
    const thelib::Json* remote_value = index->is_object() ? find_param(*index, "version") : nullptr;
    // An index without a text version counts as "0". Against a missing pack, also "0", that is not
    // newer, so the call ends as "ignored" instead of failing.
    const std::string remote = remote_value && remote_value->is_string() ? remote_value->get<std::string>() : "0";
    if (kind.logs_remote_version) LOG_INFO(kTarget, "found remote version: {}", remote);

    // Read once, before anything is replaced: the same value serves the index comparison and later
    // the check of the extracted archive.
    const std::string installed = TRY(pack_version(pack));
    if (!TRY(is_newer(kind, remote, installed))) {
        LOG_INFO(kTarget, "It's already the latest version: {}", installed);
        return CommandResult::with_status("ignored", "It's already the latest version").with_content(installed);
    }
    LOG_INFO(kTarget, "Update the {} to version: {}", kind.name, remote);
    const thelib::Json* url_value = index->is_object() ? find_param(*index, "url") : nullptr;
    if (!url_value || !url_value->is_string()) return fail(fmt::format("Invalid {}.json, missing url", kind.name));
    const std::string url = url_value->get<std::string>();

    const fs::path archive = downloads / fmt::format("{}.zip", kind.name);
    TRY_STATUS(thelib::download::download_file(url, archive.string(), false, {}, options));
    // Must stay ahead of the extraction, so that the unzip code is given only an archive whose
    // signature matched the release key.
    TRY_STATUS(check_signature(kind, settings, url, archive));

    const fs::path extracted = downloads / fmt::format("{}_new", kind.name);
    TRY_STATUS(prepare_extraction_folder(kind, extracted));
    if (auto unzipped = thelib::compress::unzip(archive.string(), extracted.string()); !unzipped) {
        LOG_ERROR(kTarget, "Failed to unzip the {}.zip: {}", kind.name, unzipped.error().message);
        return std::unexpected(std::move(unzipped.error()));
    }
    // The archive has to contain a top folder named after the pack, such as functions/version.txt;
    // that inner folder is what becomes the installed pack.
    const fs::path fresh = extracted / kind.name;
    TRY_STATUS(check_new_pack(kind, fresh));
    TRY_STATUS(check_new_version(kind, fresh, installed));
    TRY_STATUS(swap_pack(kind, fresh, pack));

    std::error_code ec;
    fs::remove(archive, ec);
    if (ec) return fail(system_text(ec));
    // The swap moved the inner folder away, so this clears the outer folder and anything else the
    // archive held beside it.
    fs::remove_all(extracted, ec);
    if (ec) return fail(system_text(ec));

    // The answer comes from the pack now on disk, not from the index. If it cannot be read the
    // update still counts as done and "0" is reported.
    auto version = pack_version(pack);
    if (!version) {
        LOG_ERROR(kTarget, "Failed to read the version file: {}", (pack / "version.txt").string());
        version = std::string("0");
    }
    return CommandResult::with_status("ok", std::string(kind.updated_message)).with_content(*version);
}

// Versions name a path on the release server: letters, digits, ".", "+", "-".
bool is_plain_version(const std::string& version) {
    if (version.empty()) return false;
    // Plain ASCII ranges keep the test independent of the locale. "1.2.0-beta+3" passes, while
    // "1.2/3" stops at the slash, so a version cannot add a path segment to the URL.
    for (char c : version) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                        c == '+' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

Result<CommandResult> updater_update_functions(const CommandParams&) { return update_pack(kFunctions); }

Result<CommandResult> updater_update_i18n(const CommandParams&) { return update_pack(kI18n); }

Result<CommandResult> updater_download_app_windows_installer(const CommandParams& params) {
    const std::string version = TRY(require_string(params, "version"));
    // Checked before the URL is built, because the version is inserted there twice: once in the
    // folder name after "v" and once in the file name.
    if (!is_plain_version(version)) return fail("Invalid version: " + version);
    const auto settings = thelib::release::settings();
    const std::string url = fmt::format("{}/app/v{}/Brambleway_{}_x64-setup.exe", settings.base_url, version, version);
    const fs::path downloads = TRY(thelib::get_downloads_dir());
    LOG_INFO(kTarget, "download windows installer from: {}", url);
    // The local name carries no version, so the returned path is the same for every version
    // requested.
    const fs::path installer = downloads / "brambleway-installer.exe";
    TRY_STATUS(thelib::download::download_file(url, installer.string(), false, {}, release_download(settings)));
    return CommandResult::with_status("ok", "Installer downloaded").with_content(installer.string());
}

void register_updater_commands(Router& router) {
    router.add("updater.update_functions", updater_update_functions, CallKind::long_running);
    router.add("updater.update_i18n", updater_update_i18n, CallKind::long_running);
    router.add("updater.download_app_windows_installer", updater_download_app_windows_installer,
               CallKind::long_running);
}

}  // namespace commands
