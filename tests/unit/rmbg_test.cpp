/*
 * Runs background removal end to end on synthetic pictures with ONNX models from the build folder,
 * and compares pixels, error messages and log records. The removal tests take their session from
 * model(), which loads a model on first use and keeps it, so tests share sessions but not
 * pictures. The tests for load failures and for load-time log lines call Rmbg::load themselves,
 * since a kept session would load nothing. The log tests install their capture before the work
 * they watch.
 */
#include "rmbg/rmbg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "log_capture.hpp"
#include "rmbg/pipeline.hpp"
#include "test_support.hpp"

namespace {

using thelib::image::DecodedImage;
using thelib::image::PixelLayout;

std::string test_model(const std::string& name) {
    return std::string(BW_BINARY_DIR) + "/test-models/" + name + ".onnx";
}

// One model of each kind for the whole suite: sessions are what costs.
const rmbg::Rmbg& model(const std::string& name) {
    // Adding to a std::map leaves its other elements where they are, so a reference handed out
    // earlier stays valid when another model is loaded.
    static std::map<std::string, rmbg::Rmbg> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        auto made = rmbg::Rmbg::load(test_model(name));
        // A failed load is not stored, and the exception fails the calling test because there is
        // no session to return.
        if (!made) throw std::runtime_error(made.error().message);
        it = loaded.emplace(name, std::move(*made)).first;
    }
    return it->second;
}

// What the contract model's mask gives for a red value: its plane is the
// normalised red plane, min-max scaled over the picture.
uint8_t expected_alpha(uint8_t red, uint8_t low, uint8_t high) {
    // The tests compare exactly, so this has to stay in float: a result a hair below a whole
    // number truncates to one less. high must be above low, or the range to divide by is 0.
    float value = float(red) / 255.0f - 0.5f;
    float min = float(low) / 255.0f - 0.5f;
    float max = float(high) / 255.0f - 0.5f;
    float scaled = (value - min) / (max - min) * 255.0f;
    return uint8_t(std::trunc(scaled));
}

// An opaque picture whose red channel runs 0..255 along each row.
DecodedImage red_ramp(uint32_t width, uint32_t height) {
    DecodedImage image{width, height, PixelLayout::rgb8, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &image.samples[(size_t(y) * width + x) * 3];
            // The first column gets 0 and the last 255; at width 1024 column 512 gives 130560 /
            // 1023, cut to 127. The width has to be at least 2, or the divisor is 0.
            p[0] = uint8_t(x * 255 / (width - 1));
            p[1] = uint8_t(y % 256);
            p[2] = 33;
        }
    return image;
}

TEST(RmbgLoad, ReadsInputsAndOutputsInModelOrder) {
    const rmbg::Rmbg& contract = model("contract");
    ASSERT_EQ(contract.inputs().size(), 1u);
    EXPECT_EQ(contract.inputs()[0].name, "input");
    EXPECT_EQ(contract.inputs()[0].dims, (std::vector<int64_t>{1, 3, 1024, 1024}));
    // The mask is the second output here, so taking the first one by position would read "aux".
    ASSERT_EQ(contract.outputs().size(), 2u);
    EXPECT_EQ(contract.outputs()[0].name, "aux");
    EXPECT_EQ(contract.outputs()[1].name, "output");
    EXPECT_EQ(contract.outputs()[1].element_type, 1);
}

TEST(RmbgLoad, MissingOrDamagedModelFiles) {
    bwtest::TempDir dir;
    auto missing = rmbg::Rmbg::load(dir.at("none.onnx"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "File at `" + dir.at("none.onnx") + "` does not exist");

    auto damaged = rmbg::Rmbg::load(dir.write("damaged.onnx", "this is not a model"));
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error().message.find("damaged.onnx"), std::string::npos) << damaged.error().message;
}

TEST(RmbgLoad, RuntimeMessagesReachOurLogAtTheirLevel) {
    auto log = testing_support::capture_log("trace");
    auto loaded = rmbg::Rmbg::load(test_model("constant"));
    // Comes before the assertion, which leaves the test on failure and would otherwise skip the
    // uninstall.
    thelib::log::uninstall();
    ASSERT_TRUE(loaded) << loaded.error().message;
    size_t info = 0;
    for (const auto& record : log->records())
        if (record.target == "project::rmbg::onnxruntime" && record.level == thelib::log::Level::info) ++info;
    EXPECT_GT(info, 0u);  // a session's creation reports its options at info level
}

TEST(RmbgRemove, OpaqueModelSizedSourceReachesTheModelExactly) {
    // 1024 x 1024: both stretches copy, so every mask byte is the model's own.
    DecodedImage source = red_ramp(1024, 1024);
    auto result = model("contract").remove_background(source);
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_EQ(result->width, 1024u);
    // One row is compared. The ramp reaches both 0 and 255, which is why these are the limits
    // given to expected_alpha.
    for (uint32_t x = 0; x < 1024; ++x) {
        const uint8_t* px = &result->pixels[(size_t(700) * 1024 + x) * 4];
        const uint8_t* in = &source.samples[(size_t(700) * 1024 + x) * 3];
        ASSERT_EQ(px[0], in[0]);
        ASSERT_EQ(px[1], in[1]);
        ASSERT_EQ(px[2], in[2]);
        ASSERT_EQ(px[3], expected_alpha(in[0], 0, 255)) << "x " << x;
    }
}

TEST(RmbgRemove, WideSourceKeepsTheMaskAligned) {
    // Red on the left third only: squeezed to the square and widened back,
    // the mask must still cover the left third.
    DecodedImage source{3000, 1000, PixelLayout::rgb8, std::vector<uint8_t>(size_t(3000) * 1000 * 3, 20)};
    // Red is 255 in columns 0 to 999 and 20 elsewhere, so the two areas are the maximum and
    // minimum of the plane and should map to alpha 255 and 0.
    for (uint32_t y = 0; y < 1000; ++y)
        for (uint32_t x = 0; x < 1000; ++x) source.samples[(size_t(y) * 3000 + x) * 3] = 255;
    auto result = model("contract").remove_background(source);
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_EQ(result->width, 3000u);
    ASSERT_EQ(result->height, 1000u);
    for (uint32_t y : {0u, 500u, 999u}) {
        // One model column covers 3000 / 1024, about 2.9 pixels, so the edge comes back soft. Ten
        // pixels away the full values are expected; right beside the edge just their order is.
        auto alpha = [&](uint32_t x) { return result->pixels[(size_t(y) * 3000 + x) * 4 + 3]; };
        EXPECT_EQ(alpha(0), 255);
        EXPECT_EQ(alpha(990), 255);
        EXPECT_EQ(alpha(1010), 0);
        EXPECT_EQ(alpha(2999), 0);
        EXPECT_GT(alpha(999), alpha(1001));
    }
}

TEST(RmbgRemove, TinyTranslucentGreyAndDeepSources) {
    // 1 x 1: stretched to the model and shrunk back to one pixel.
    auto one = model("contract").remove_background(DecodedImage{1, 1, PixelLayout::rgb8, {9, 8, 7}});
    ASSERT_TRUE(one) << one.error().message;
    EXPECT_EQ(one->pixels, (std::vector<uint8_t>{9, 8, 7, 0}));  // an all-equal plane: alpha 0

    // Transparent areas are black for the model; the source's alpha never
    // reaches the result, its colour does.
    DecodedImage translucent{1024, 1024, PixelLayout::rgba8, std::vector<uint8_t>(size_t(1024) * 1024 * 4)};
    // The hidden red is brighter than the visible one. If the model saw it, the left half would be
    // the maximum at 255 and the right the minimum at 128, the reverse of the alphas checked
    // below. Blacked out, the left is 0 and the right is the maximum.
    for (size_t i = 0; i < size_t(1024) * 1024; ++i) {
        bool left = i % 1024 < 512;
        uint8_t px[4] = {uint8_t(left ? 255 : 128), 5, 6, uint8_t(left ? 0 : 255)};
        std::memcpy(&translucent.samples[i * 4], px, 4);
    }
    auto cut = model("contract").remove_background(translucent);
    ASSERT_TRUE(cut) << cut.error().message;
    EXPECT_EQ(std::vector<uint8_t>(cut->pixels.begin(), cut->pixels.begin() + 4), (std::vector<uint8_t>{255, 5, 6, 0}));
    EXPECT_EQ(cut->pixels[1000 * 4 + 3], 255);

    // Grey, 16 bits: colours are (v + 128) / 257, repeated in all three channels.
    DecodedImage grey{2, 1, PixelLayout::grey16, std::vector<uint8_t>(4)};
    const uint16_t samples[2] = {514, 65535};
    std::memcpy(grey.samples.data(), samples, 4);
    auto deep = model("contract").remove_background(grey);
    ASSERT_TRUE(deep) << deep.error().message;
    EXPECT_EQ(deep->pixels[0], 2);
    EXPECT_EQ(deep->pixels[1], 2);
    EXPECT_EQ(deep->pixels[4], 255);
    EXPECT_EQ(deep->pixels[6], 255);
    // The two pixels blend on the way to the model's size and back, so the test fixes the order of
    // their alphas and not the values.
    EXPECT_LT(deep->pixels[3], deep->pixels[7]);
}

TEST(RmbgRemove, ConstantPlaneGivesATransparentCopy) {
    DecodedImage source = red_ramp(64, 48);
    auto result = model("constant").remove_background(source);
    ASSERT_TRUE(result) << result.error().message;
    // A plane without a range is a valid result and not an error: alpha is 0 everywhere while the
    // colours are still copied.
    for (size_t i = 0; i < size_t(64) * 48; ++i) {
        ASSERT_EQ(result->pixels[i * 4 + 3], 0);
        ASSERT_EQ(result->pixels[i * 4], source.samples[i * 3]);
    }
}

TEST(RmbgRemove, ARunKeepsSeveralCoresBusyAndIsLogged) {
    if (rmbg::run_threads() < 4) GTEST_SKIP() << "fewer than 4 cores";
    auto log = testing_support::capture_log("info,project::rmbg=debug");
    // A new session's first runs are slower and uneven: the best of three.
    bool removed = true;
    for (int run = 0; run < 3; ++run) removed = removed && bool(model("conv").remove_background(red_ramp(64, 48)));
    thelib::log::uninstall();
    ASSERT_TRUE(removed);
    double best = 0;
    unsigned threads = 0;
    for (const auto& record : log->records()) {
        double wall = 0, cpu = 0;
        // sscanf answers 3 when all the figures were read, so other debug lines are passed over.
        // If no line matches, threads stays 0 and the comparison below fails.
        if (record.target == "project::rmbg" && record.level == thelib::log::Level::debug &&
            std::sscanf(record.message.c_str(), "Model run: %lf ms, process CPU %lf ms, %u threads", &wall, &cpu,
                        &threads) == 3)
            best = std::max(best, cpu / wall);
    }
    EXPECT_EQ(threads, rmbg::run_threads());
    // One busy core gives a ratio of about 1, while 30 ms of processor time in 20 ms of wall time
    // gives 1.5, which takes more than one core.
    EXPECT_GT(best, 1.3) << "processor time over wall time of the best run";
}

TEST(RmbgRemove, ModelsThatBreakTheContractFail) {
    struct Case {
        const char* model;
        const char* message;
    } cases[] = {
        {"no_output", "The model has no output named \"output\""},
        {"nan", "The model's output \"output\" holds values that are not numbers"},
        {"small_output", "The model's output \"output\" has the shape [1, 1, 512, 512], not [1, 1, 1024, 1024]"},
    };
    DecodedImage source = red_ramp(40, 30);
    for (const auto& c : cases) {
        // These models do load, or model() would throw; the contract is enforced when a picture is
        // processed, so the error arrives here.
        auto result = model(c.model).remove_background(source);
        ASSERT_FALSE(result) << c.model;
        EXPECT_EQ(result.error().message, c.message);
        // The session stays usable after a failure.
        EXPECT_FALSE(model(c.model).remove_background(source));
    }
    auto empty = model("contract").remove_background(DecodedImage{0, 4, PixelLayout::rgb8, {}});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "Incorrect image width");
    EXPECT_TRUE(model("contract").remove_background(source));
}

}  // namespace
