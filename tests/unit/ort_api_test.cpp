/*
 * Checks that the ONNX Runtime placed beside the binary is found, loaded and accepted, and that
 * other libraries are turned away with an exact message. The first test goes through the shared
 * api(), while the second hands paths straight to load_library(), so each refusal comes from a
 * load of its own.
 */
#include "rmbg/ort_api.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.hpp"

namespace {

TEST(OrtApi, TheLibraryBesideTheExecutableLoadsAndPassesItsSelfTest) {
    EXPECT_EQ(rmbg::ort::library_path(), std::string(BW_BINARY_DIR) + "/libonnxruntime.so.1");
    auto api = rmbg::ort::api();
    ASSERT_TRUE(api) << api.error().message;
    EXPECT_EQ((*api)->version, "1.31.1");
    EXPECT_EQ(*rmbg::ort::api(), *api);  // loaded once
    // A status made by the runtime comes back as its text.
    auto status = rmbg::ort::check(**api, (*api)->CreateStatus(2, "made here"));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "made here");
    EXPECT_TRUE(rmbg::ort::check(**api, nullptr));
}

TEST(OrtApi, LibrariesThatDoNotFitAreRefusedWithoutCallingIn) {
    const std::string fake = BW_FAKE_ONNXRUNTIME;
    const std::string self_test =
        "ONNX Runtime 0.0.1-fake at " + fake + " failed its self-test: its function table is not the one expected";
    struct Case {
        const char* mode;
        std::string message;
    } cases[] = {
        {"wrong", self_test},
        {"holes", self_test},
        {"old", "ONNX Runtime 0.0.1-fake at " + fake + " does not offer API version 19"},
    };
    // The fake library is told through the environment how to misbehave, so the variable must be
    // set before load_library() runs.
    for (const auto& c : cases) {
        bwtest::ScopedEnv mode("BW_FAKE_ORT_MODE", c.mode);
        auto api = rmbg::ort::load_library(fake);
        ASSERT_FALSE(api) << c.mode;
        EXPECT_EQ(api.error().message, c.message);
    }

    auto libc = rmbg::ort::load_library("libc.so.6");
    ASSERT_FALSE(libc);
    EXPECT_EQ(libc.error().message, "ONNX Runtime at libc.so.6 has no usable OrtGetApiBase");

    bwtest::TempDir dir;
    auto missing = rmbg::ort::load_library(dir.at("libonnxruntime.so.1"));
    ASSERT_FALSE(missing);
    // rfind with position 0 can match at the start and nowhere else, which makes this a prefix
    // test: the text after the path is left open.
    EXPECT_EQ(missing.error().message.rfind("Failed to load ONNX Runtime: " + dir.at("libonnxruntime.so.1"), 0), 0u)
        << missing.error().message;
}

}  // namespace
