/*
 * Checks how remove_image_background obtains its model and keeps it in a ModelSlot between calls.
 * Each test passes a small picture, look-up functions for the tool and a slot of its own, then
 * inspects the result, the slot and sometimes the log. Together they cover failures before the
 * load, during it and after it, as well as reuse of a loaded model and calls from several threads.
 * The fixture captures the log for each test.
 */
#include "thelib/image_rmbg.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "fifo_call.hpp"
#include "log_capture.hpp"
#include "test_support.hpp"

namespace {

using thelib::image::DecodedImage;
using thelib::image::PixelLayout;
using thelib::image_rmbg::ModelSlot;
using thelib::image_rmbg::remove_image_background;

std::string test_model(const std::string& name) {
    return std::string(BW_BINARY_DIR) + "/test-models/" + name + ".onnx";
}

// A registry holding the model tool at `path`, counting its look-ups.
struct FakeTools {
    std::string path;
    bool available = true;
    // Atomic because the concurrent test makes look-ups from several threads at once.
    std::atomic<int> path_calls{0};
    thelib::ToolAccess access() {
        // Both functions capture `this`, so the FakeTools object must outlive them, and a later
        // change to `path` or `available` is seen by the next look-up.
        return {[this](const std::string& id) -> Result<bool> {
                    EXPECT_EQ(id, "tool.model.briaai_rmbg");
                    return available;
                },
                [this](const std::string&) -> Result<std::string> {
                    ++path_calls;
                    return path;
                }};
    }
};

DecodedImage small_picture() {
    DecodedImage image{4, 2, PixelLayout::rgb8, std::vector<uint8_t>(4 * 2 * 3)};
    // Sets only red, one sample in three. The values wrap at 256: the eight pixels get 0, 60, 120,
    // 180, 240, 44, 104 and 164.
    for (size_t i = 0; i < image.samples.size(); i += 3) image.samples[i] = uint8_t(i * 20);
    return image;
}

size_t count(const std::vector<std::string>& lines, const std::string& line) {
    // Compares whole lines, so a message with extra text before or after it is not counted.
    return size_t(std::count(lines.begin(), lines.end(), line));
}

class RemoveImageBackground : public ::testing::Test {
protected:
    void SetUp() override { log_ = testing_support::capture_log("debug"); }
    // Removes the captured log so that it does not carry over into the next test.
    void TearDown() override { thelib::log::uninstall(); }
    std::shared_ptr<testing_support::CaptureSink> log_;
};

TEST_F(RemoveImageBackground, MissingToolIsLoggedAndLoadsNothing) {
    FakeTools tools{test_model("contract"), false};
    ModelSlot slot;
    auto result = remove_image_background(small_picture(), tools.access(), slot);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Tool `tool.model.briaai_rmbg` not available, please install it first.");
    EXPECT_TRUE(log_->has(
        "ERROR project::thelib::image_rmbg: Tool `tool.model.briaai_rmbg` not available, please install it first."));
    // Availability is asked first, and a "no" ends the call before the path look-up.
    EXPECT_EQ(tools.path_calls, 0);
    EXPECT_FALSE(slot.lock()->has_value());
}

TEST_F(RemoveImageBackground, RegistryFailuresPassUnchanged) {
    ModelSlot slot;
    // The path look-up would succeed here, so the error can only come from the availability check.
    // The second set of functions reverses this.
    thelib::ToolAccess broken{
        [](const std::string&) -> Result<bool> { return fail("Failed to acquire lock TOOL_FUNCTIONS"); },
        [](const std::string&) -> Result<std::string> { return std::string(); }};
    EXPECT_EQ(remove_image_background(small_picture(), broken, slot).error().message,
              "Failed to acquire lock TOOL_FUNCTIONS");
    thelib::ToolAccess no_path{
        [](const std::string&) -> Result<bool> { return true; },
        [](const std::string& id) -> Result<std::string> { return fail("Not found tool bin path for: " + id); }};
    EXPECT_EQ(remove_image_background(small_picture(), no_path, slot).error().message,
              "Not found tool bin path for: tool.model.briaai_rmbg");
}

TEST_F(RemoveImageBackground, ABadModelFailsEachTimeUntilAGoodOneLoads) {
    bwtest::TempDir dir;
    FakeTools tools{dir.write("model.onnx", "damaged")};
    ModelSlot slot;
    // The second attempt shows that a failed load leaves nothing behind that would change the next
    // call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto result = remove_image_background(small_picture(), tools.access(), slot);
        ASSERT_FALSE(result);
        // The runtime's own text, without a prefix.
        EXPECT_EQ(result.error().message.rfind("Failed to remove background", 0), std::string::npos);
        EXPECT_NE(result.error().message.find("model.onnx"), std::string::npos);
        EXPECT_FALSE(slot.lock()->has_value());
    }
    // The good model replaces the damaged file under the same path, so the same tools and slot can
    // recover without being reset.
    std::filesystem::copy_file(test_model("contract"), dir / "model.onnx",
                               std::filesystem::copy_options::overwrite_existing);
    auto result = remove_image_background(small_picture(), tools.access(), slot);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->width, 4u);
    EXPECT_TRUE(slot.lock()->has_value());
    // The two failed attempts must not have logged a load.
    EXPECT_EQ(count(log_->lines(), "INFO project::thelib::image_rmbg: AI Model loaded: tool.model.briaai_rmbg"), 1u);
}

TEST_F(RemoveImageBackground, AFifoModelIsRefusedAtOnce) {
    bwtest::TempDir dir;
    FakeTools tools{dir.at("model.onnx")};
    ASSERT_TRUE(bwtest::make_fifo(tools.path));
    ModelSlot slot;
    // Opening a FIFO for reading normally blocks until a writer appears, so the call runs under a
    // time limit. The outer result tells whether it returned in time, the inner one what it
    // returned.
    auto got = bwtest::call_within(std::chrono::seconds(5), tools.path,
                                   [&] { return remove_image_background(small_picture(), tools.access(), slot); });
    ASSERT_TRUE(got) << "the model load waited on the FIFO";
    ASSERT_FALSE(*got);
    EXPECT_EQ(got->error().message, "Not a regular file: " + tools.path);
    EXPECT_FALSE(slot.lock()->has_value());
}

TEST_F(RemoveImageBackground, PipelineFailuresArePrefixedAndTheModelStays) {
    FakeTools tools{test_model("contract")};
    ModelSlot slot;
    ASSERT_TRUE(remove_image_background(small_picture(), tools.access(), slot));
    // A width of 0 with no samples fails after the model is in place, which separates picture
    // errors from load errors.
    auto empty = remove_image_background(DecodedImage{0, 3, PixelLayout::rgb8, {}}, tools.access(), slot);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "Failed to remove background: Incorrect image width");
    EXPECT_TRUE(slot.lock()->has_value());
    // The path is asked for on every call, though only the first load used it.
    tools.path = "/nowhere/model.onnx";
    EXPECT_TRUE(remove_image_background(small_picture(), tools.access(), slot));
    // One look-up each for the load, the failed picture and the last call.
    EXPECT_EQ(tools.path_calls, 3);
}

TEST_F(RemoveImageBackground, ConcurrentRemovalsLoadTheModelOnce) {
    FakeTools tools{test_model("contract")};
    ModelSlot slot;
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    threads.reserve(3);
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            // The threads share the tools and the slot, while each call gets its own picture.
            // Successes are counted here and checked after the joins.
            if (remove_image_background(small_picture(), tools.access(), slot)) ++done;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(count(log_->lines(), "INFO project::thelib::image_rmbg: AI Model loaded: tool.model.briaai_rmbg"), 1u);
}

TEST_F(RemoveImageBackground, APoisonedLockIsTakenOver) {
    FakeTools tools{test_model("contract")};
    ModelSlot slot;
    // Poisoned before any load, so the call below must both take the lock and fill the slot.
    slot.poison();
    auto result = remove_image_background(small_picture(), tools.access(), slot);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(slot.lock()->has_value());
}

}  // namespace
