#include "platform/system_info.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

#include <fstream>
#include <string>

namespace {

TEST(SystemInfo, KernelAndDistribution) {
    auto kernel = platform::kernel_info();
    ASSERT_TRUE(kernel) << kernel.error().message;
    EXPECT_EQ(kernel->name, "Linux");
    EXPECT_FALSE(kernel->release.empty());
#if defined(__x86_64__)
    EXPECT_EQ(kernel->machine, "x86_64");
#endif
    // The same name as a plain reading of the file, quotes taken off.
    std::ifstream release("/etc/os-release");
    std::string want;
    for (std::string line; std::getline(release, line);)
        if (line.starts_with("PRETTY_NAME=")) want = line.substr(12);
    if (want.size() >= 2 && want.front() == '"') want = want.substr(1, want.size() - 2);
    if (!want.empty()) {
        EXPECT_EQ(platform::os_pretty_name(), want);
    }
}

// Render nodes decide; a card node alone (display only) or no folder at all
// means drawing falls back to software.
TEST(SystemInfo, GpuRenderNodeIsFoundByItsName) {
    bwtest::TempDir dri;
    EXPECT_FALSE(platform::has_gpu_render_node(dri.path()));
    EXPECT_FALSE(platform::has_gpu_render_node(dri / "missing"));
    dri.write("card0", "");
    EXPECT_FALSE(platform::has_gpu_render_node(dri.path()));
    dri.write("renderD128", "");
    EXPECT_TRUE(platform::has_gpu_render_node(dri.path()));
}

}  // namespace
