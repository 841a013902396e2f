/*
 * Checks that the window icon comes from the `/icon.png` asset, and that a missing or damaged
 * image gives null.
 */
#include "shell/window_icon.hpp"

#include <gtest/gtest.h>

#include "asset_table.hpp"
#include "test_support.hpp"

namespace {

TEST(WindowIcon, DecodedFromTheInterfacesOwnPng) {
    bwtest::Table table;
    table.add("/icon.png", bwtest::read_file(BW_SOURCE_DIR "/frontend/public/icon.png"));
    // `g_autoptr` drops the reference at the end of the scope, also when the ASSERT below returns
    // early.
    g_autoptr(GdkPixbuf) icon = shell::load_window_icon(shell::AssetStore(table.entries));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
    EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
}

TEST(WindowIcon, NoneWithoutAUsablePng) {
    EXPECT_EQ(shell::load_window_icon(shell::AssetStore({})), nullptr);
    bwtest::Table broken;
    // Whole PNG signature, no valid chunk after it.
    broken.add("/icon.png", std::string("\x89PNG\r\n\x1a\n", 8) + "cut short");
    EXPECT_EQ(shell::load_window_icon(shell::AssetStore(broken.entries)), nullptr);
}

}  // namespace
