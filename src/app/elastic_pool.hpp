#pragma once
// A pool that never makes a job wait for another: a job runs on an idle thread
// when there is one, else on a new thread. Threads that stay idle for a while
// end, so a burst of long jobs leaves nothing behind.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace app {

class ElasticPool {
public:
    explicit ElasticPool(std::chrono::milliseconds idle_limit = std::chrono::seconds(30));
    // Threads are detached: the pool must outlive them, so it is never destroyed
    // while jobs may still run (the process-wide one never is).
    ElasticPool(const ElasticPool&) = delete;
    ElasticPool& operator=(const ElasticPool&) = delete;

    void post(std::function<void()> job);

    size_t threads() const;  // alive now, busy or idle

private:
    void work();

    const std::chrono::milliseconds idle_limit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    size_t threads_ = 0;
    size_t idle_ = 0;
};

}  // namespace app
