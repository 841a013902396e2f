/*
 * Fills the start-up record from literals, the member defaults of its structs and the release
 * constants, and converts between version text and its parts. The only input from outside is the
 * asset table, which AssetStore keeps as a view, so the table has to outlive the returned context.
 * A version literal that does not parse throws out of build_app_context.
 */
#include "shell/app_context.hpp"

#include <charconv>
#include <stdexcept>

#include "thelib/release.hpp"

namespace shell {

namespace {

// The constants below always parse; a failure would be a broken build. It is
// thrown to the start-up thread, which reports it and exits with code 101.
SemVer parse_semver(std::string_view text) {
    SemVer v;
    int* parts[] = {&v.major, &v.minor, &v.patch};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        // from_chars also reports a number too large for int, which is thrown like a missing one.
        auto [next, ec] = std::from_chars(p, end, *parts[i]);
        if (ec != std::errc() || next == p) throw std::runtime_error("invalid built-in version");
        p = next;
        if (i < 2) {
            if (p == end || *p != '.') throw std::runtime_error("invalid built-in version");
            ++p;
        }
    }
    std::string_view rest(p, static_cast<size_t>(end - p));
    // The build part is cut off first, so a hyphen inside it is not taken for a pre-release:
    // "1.2.3-rc1+a-b" gives pre "rc1" and build "a-b".
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        v.build = std::string(rest.substr(plus + 1));
        rest = rest.substr(0, plus);
    }
    if (rest.starts_with('-')) v.pre = std::string(rest.substr(1));
    else if (!rest.empty()) throw std::runtime_error("invalid built-in version");
    return v;
}

}  // namespace

std::string SemVer::text() const {
    std::string t = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    // Writes pre before build, the order parse_semver reads.
    if (!pre.empty()) t += "-" + pre;
    if (!build.empty()) t += "+" + build;
    return t;
}

AppContext build_app_context(std::span<const AssetEntry> assets) {
    BuiltinConfig config;
    config.windows.push_back(WindowConfig{});
    config.dev_url = "http://localhost:5173/";
    config.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
    config.plugins = thelib::Json::object();
    config.plugins["updater"] = {
        {"active", true},
        {"dialog", true},
        {"endpoints", thelib::Json::array({thelib::release::app_manifest_url(thelib::release::kBaseUrl)})},
        {"pubkey", thelib::release::kPublicKey},
    };

    // BuiltinConfig::version holds the same number as a separate default, so the two are changed
    // together.
    ProductInfo package{
        .name = "Brambleway",
        .version = parse_semver("0.7.3"),
        .authors = "you",
        .description = "A toolbox for files",
        .package_name = "project",
    };

    return AppContext{
        .config = std::move(config),
        .package = std::move(package),
        .assets = AssetStore(assets),
    };
}

}  // namespace shell
