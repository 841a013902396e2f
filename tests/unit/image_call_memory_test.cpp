// The peak memory of image calls on small files that stand for large
// pictures, measured in a child process: the growth of its resident memory
// over what it held before the call stays within the call's stated budget.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "commands/command_router.hpp"
#include "functions/registry.hpp"
#include "image_samples.hpp"
#include "pack_fixture.hpp"
#include "test_support.hpp"
#include "thelib/app_status.hpp"
#include "thelib/image_rmbg.hpp"
#include "thelib/trace/image_to_svg.hpp"

namespace {

using thelib::Json;

// A field of /proc/self/status ("VmRSS", "VmHWM") in bytes.
uint64_t status_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

struct ChildRun {
    bool ok = false;
    uint64_t peak_growth = 0;
};

// Runs the command in a fresh copy of this test program (its DISABLED_Call
// test below), so that no memory or thread of other tests is inherited, and
// answers whether it succeeded and how far the child's peak resident memory
// rose over what it held before the call.
ChildRun run_in_child(const char* command, const Json& params, bool want_ok, bool with_tools = false) {
    bwtest::TempDir dir;
    const std::string answer = dir.at("answer");
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<std::string> settings = {
        std::string("BW_CALL_MEMORY_COMMAND=") + command,
        "BW_CALL_MEMORY_PARAMS=" + params.dump(),
        "BW_CALL_MEMORY_ANSWER=" + answer,
        std::string("BW_CALL_MEMORY_WANT_OK=") + (want_ok ? "1" : "0"),
        std::string("BW_CALL_MEMORY_TOOLS=") + (with_tools ? "1" : "0"),
        // The test process sets its own at start; the child is told the caller's.
        std::string("BW_CALL_MEMORY_DATA_HOME=") + ::getenv("XDG_DATA_HOME"),
    };
    std::vector<char*> env;
    env.reserve(settings.size() + 64);
    for (std::string& setting : settings) env.push_back(setting.data());
    for (char** entry = environ; *entry; ++entry) env.push_back(*entry);
    env.push_back(nullptr);
    const char* args[] = {"bw-tests", "--gtest_also_run_disabled_tests", "--gtest_filter=ImageCallMemory.DISABLED_Call",
                          nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execve("/proc/self/exe", const_cast<char* const*>(args), env.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(answer);
    ChildRun run;
    int ok = 0;
    if (!(in >> ok >> run.peak_growth)) return {};
    run.ok = ok == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The child's side of run_in_child; skipped when not started by it.
TEST(ImageCallMemory, DISABLED_Call) {
    const char* command = ::getenv("BW_CALL_MEMORY_COMMAND");
    if (!command) GTEST_SKIP();
    const Json params = Json::parse(::getenv("BW_CALL_MEMORY_PARAMS"));
    const bool want_ok = std::string(::getenv("BW_CALL_MEMORY_WANT_OK")) == "1";
    bwtest::ScopedEnv data_home("XDG_DATA_HOME", ::getenv("BW_CALL_MEMORY_DATA_HOME"));
    if (std::string(::getenv("BW_CALL_MEMORY_TOOLS")) == "1") {
        *thelib::app_status().lock() = BW_VERSION;
        ASSERT_TRUE(functions::load_tool_functions());
    }
    const uint64_t start = status_bytes("VmRSS");
    auto result = commands::route(command, params);
    const bool ok = result && result->to_json()["status"] == "ok";
    if (!result) std::fprintf(stderr, "%s: %s\n", command, result.error().message.c_str());
    const uint64_t peak = status_bytes("VmHWM");
    std::ofstream(::getenv("BW_CALL_MEMORY_ANSWER"))
        << (ok == want_ok ? 1 : 0) << ' ' << (peak > start ? peak - start : 0);
}

constexpr uint64_t kMiB = uint64_t{1} << 20;

// A grey PNG of side x side zeros: a small file that decodes large.
std::string grey_zeros_png(uint32_t side) {
    bwtest::PngSpec spec;
    spec.width = spec.height = side;
    spec.color_type = PNG_COLOR_TYPE_GRAY;
    spec.rows.assign(size_t{side} * side, 0);
    return bwtest::make_png(spec);
}

TEST(ImageCallMemory, TracingALargePictureOfZerosHoldsTheDecodedPictureOnce) {
    bwtest::TempDir dir;
    std::string input = dir.write("zeros.png", grey_zeros_png(8000));
    const Json params = {{"input_file", input}, {"output_file", dir.at("zeros.svg")}};
    ChildRun run = run_in_child("file.image_to_svg", params, true);
    ASSERT_TRUE(run.ok);
    // 64 MiB of grey samples; whole RGBA copies of it would be 256 MiB each.
    const uint64_t budget = thelib::trace::image_to_svg_memory(8000, 8000, 1);
    EXPECT_LE(run.peak_growth, budget) << run.peak_growth / kMiB << " MiB";
    EXPECT_LE(run.peak_growth, 200 * kMiB) << run.peak_growth / kMiB << " MiB";
}

TEST(ImageCallMemory, RemovingTheBackgroundOfALargePictureHoldsNoWholeCopies) {
    bwtest::DataFolder data(BW_VERSION);
    data.add_definition("models", "briaai_rmbg",
                        Json{{"type", "tool.model"},
                             {"profile", Json::object()},
                             {"matches", {{"platforms", {"*"}}}},
                             {"bin", {{"path", {{"*", std::string(BW_BINARY_DIR) + "/test-models/contract.onnx"}}}}}});
    std::string input = data.write_file("zeros.png", grey_zeros_png(8000));
    const Json params = {{"input_file", input}, {"output_file", (data.root() / "cut.png").string()}};
    ChildRun run = run_in_child("file.image.remove_background", params, true, true);
    ASSERT_TRUE(run.ok);
    // 64 MiB of grey samples, a 256 MiB result; the model's runtime comes on top.
    const uint64_t budget = thelib::image_rmbg::remove_background_memory(8000, 8000, 1) + 150 * kMiB;
    EXPECT_LE(run.peak_growth, budget) << run.peak_growth / kMiB << " MiB";
}

TEST(ImageCallMemory, ALargeSvgCanvasIsEncodedWithoutCopies) {
    bwtest::TempDir dir;
    std::string input =
        dir.write("canvas.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8000" height="8000"/>)");
    const Json params = {{"input_file", input}, {"output_file", dir.at("canvas.png")}};
    ChildRun run = run_in_child("file.svg_to_png", params, true);
    ASSERT_TRUE(run.ok);
    // The canvas is 244 MiB; a filtered copy and a cleared output buffer
    // would take as much again each.
    EXPECT_LE(run.peak_growth, 300 * kMiB) << run.peak_growth / kMiB << " MiB";
}

TEST(ImageCallMemory, SmallFilesClaimingHugePicturesAreRefusedUnallocated) {
    bwtest::TempDir dir;
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = tga[14] = static_cast<char>(16000 & 0xFF);
    tga[13] = tga[15] = static_cast<char>(16000 >> 8);
    tga[16] = 32;
    tga.resize(69, '\0');
    std::string input = dir.write("bomb.tga", tga);
    const Json params = {{"input_file", input}, {"output_file", dir.at("bomb.svg")}};
    ChildRun run = run_in_child("file.image_to_svg", params, false);
    EXPECT_TRUE(run.ok);
    EXPECT_LE(run.peak_growth, 64 * kMiB) << run.peak_growth / kMiB << " MiB";
}

}  // namespace
