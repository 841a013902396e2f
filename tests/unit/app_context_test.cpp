/*
 * Builds the application context from an empty argument and pins the values it must carry, so a
 * deliberate change to the window, product or updater settings has to be repeated here. A second
 * test builds it twice and expects equal plugin settings and versions.
 */
#include "shell/app_context.hpp"

#include <gtest/gtest.h>

#include "thelib/minisign.hpp"

namespace {

TEST(AppContext, CarriesTheBuiltInWindowProductAndUpdaterSettings) {
    const auto ctx = shell::build_app_context({});
    ASSERT_EQ(ctx.config.windows.size(), 1u);
    const auto& w = ctx.config.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Brambleway");
    EXPECT_EQ(w.width, 800);
    EXPECT_EQ(w.height, 600);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations && w.file_drop);
    EXPECT_TRUE(w.dark_theme);

    EXPECT_EQ(ctx.package.name, "Brambleway");
    EXPECT_EQ(ctx.package.version.text(), "0.7.3");
    EXPECT_EQ(ctx.package.description, "A toolbox for files");
    EXPECT_EQ(ctx.config.frontend_dist, "../dist");

    const auto& updater = ctx.config.plugins["updater"];
    // The 30 characters end with the quote that opens the third key, so this fixes the order of
    // the first two keys as well as their values.
    EXPECT_EQ(thelib::to_json_text(updater).substr(0, 30), R"({"active":true,"dialog":true,")");
    ASSERT_EQ(updater["endpoints"].size(), 1u);
    const std::string endpoint = updater["endpoints"][0];
    EXPECT_TRUE(endpoint.starts_with("https://"));
    EXPECT_TRUE(endpoint.ends_with("/latest/app.json"));
    EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152u);
    // The length alone would accept a damaged key, so the text must also parse as a minisign key.
    EXPECT_TRUE(thelib::parse_minisign_key(updater["pubkey"].get<std::string>()));
}

TEST(AppContext, IsTheSameOnEveryBuild) {
    const auto a = shell::build_app_context({});
    const auto b = shell::build_app_context({});
    EXPECT_EQ(a.config.plugins, b.config.plugins);
    EXPECT_EQ(a.package.version.text(), b.package.version.text());
}

}  // namespace
