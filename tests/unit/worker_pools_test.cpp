// Quick calls never wait behind long-running ones.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "app/elastic_pool.hpp"
#include "app/invoke.hpp"
#include "commands/command_router.hpp"
#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;
using commands::CallKind;
using thelib::Json;

TEST(ElasticPool, AJobNeverWaitsForAnotherAndIdleThreadsEnd) {
    auto pool = new app::ElasticPool(200ms);  // left alive: its threads may outlive the test by a moment
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started = 0;
    for (int i = 0; i < 64; ++i) pool->post([&started, released] { ++started, released.wait(); });
    std::promise<void> ran;
    auto ran_future = ran.get_future();
    pool->post([&ran] { ran.set_value(); });
    EXPECT_EQ(ran_future.wait_for(5s), std::future_status::ready);
    release.set_value();
    // Idle threads are reused rather than added.
    for (int i = 0; i < 100 && started < 64; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(started.load(), 64);
    EXPECT_LE(pool->threads(), 65u);
    for (int i = 0; i < 200 && pool->threads() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(pool->threads(), 0u);
}

TEST(CallKinds, ProgramRunsAndLongWorkAreMarked) {
    const auto& router = commands::router();
    for (const char* name : {"shell.sleep", "tool.exe.x", "file.hash", "file.copy", "path.delete", "files.clear",
                             "file.info.metadata", "http.download_file", "zip.unzip_file", "file.svg_to_png",
                             "file.image.png_optimize", "updater.update_functions", "file.binary.join",
                             "file.image.remove_background", "file.image_to_svg", "font.list_system_fonts"})
        EXPECT_EQ(router.kind_of(name), CallKind::long_running) << name;
    for (const char* name : {"env.home_dir", "path.join", "file.read", "tool.model.x", "no.such.command"})
        EXPECT_EQ(router.kind_of(name), CallKind::quick) << name;
    for (const char* name : {"env.platform", "env.arch", "env.is_debug", "semver.compare"})
        EXPECT_EQ(router.kind_of(name), CallKind::instant) << name;
}

// With 64 calls stuck in a program that runs on, a quick call is answered while
// they run: long before they end, as one queued behind them would be.
TEST(InvokeHandler, QuickCallsAreAnsweredWhileManyLongCallsRun) {
    bwtest::TempDir tmp;
    bwtest::ScopedEnv data_home("XDG_DATA_HOME", tmp.path());
    constexpr int kLong = 64;
    auto long_answers = std::make_shared<std::vector<std::promise<app::Reply>>>(kLong);
    for (int i = 0; i < kLong; ++i) {
        Json args = {{"action", "shell.sleep"}, {"params", R"({"arguments":["3"]})"}};
        ASSERT_TRUE(app::invoke_handler("action_call", args, [long_answers, i](app::Reply reply) {
            (*long_answers)[static_cast<size_t>(i)].set_value(std::move(reply));
        }));
    }
    std::this_thread::sleep_for(200ms);  // every long call has started its program
    std::chrono::steady_clock::duration slowest{};
    for (int i = 0; i < 5; ++i) {
        std::promise<app::Reply> answer;
        auto done = answer.get_future();
        auto asked = std::chrono::steady_clock::now();
        Json args = {{"action", "env.home_dir"}, {"params", "{}"}};
        ASSERT_TRUE(app::invoke_handler("action_call", args,
                                        [&answer](app::Reply reply) { answer.set_value(std::move(reply)); }));
        ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
        slowest = std::max(slowest, std::chrono::steady_clock::now() - asked);
        EXPECT_NE(done.get().text.find(R"("status":"ok")"), std::string::npos);
    }
    // The long calls end about 2.8 s from here. The bound leaves room for a
    // loaded machine (parallel tests) without letting a queued call pass.
    EXPECT_LT(slowest, 1s);
    std::cout << "slowest quick call with " << kLong
              << " long calls running: " << std::chrono::duration<double, std::milli>(slowest).count() << " ms\n";
    for (auto& answer : *long_answers) {
        auto done = answer.get_future();
        ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
        EXPECT_TRUE(done.get().ok);
    }
}

}  // namespace
