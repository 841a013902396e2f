#pragma once
// The built-in record the program hands to the window shell at start-up.
#include <span>
#include <string>
#include <vector>

#include "shell/asset_store.hpp"
#include "thelib/json.hpp"

namespace shell {

struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";
    std::string title = "Brambleway";
    int width = 800;   // logical pixels
    int height = 600;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool focus = true;
    bool visible = true;
    bool file_drop = true;
    bool dark_theme = true;
};

struct BuiltinConfig {
    std::string product_name = "Brambleway";
    std::string version = "0.7.3";
    std::string identifier = "app.brambleway.desktop";
    std::vector<WindowConfig> windows;
    std::string dev_url;
    std::string frontend_dist = "../dist";
    std::vector<std::string> icons;
    thelib::Json plugins;  // {"updater": {"active", "dialog", "endpoints", "pubkey"}}
};

struct SemVer {
    int major = 0, minor = 0, patch = 0;
    std::string pre, build;
    std::string text() const;
};

struct ProductInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppContext {
    BuiltinConfig config;
    ProductInfo package;
    AssetStore assets;
};

// Built from constants only: the same record on every run of a build.
AppContext build_app_context(std::span<const AssetEntry> assets);

}  // namespace shell
