/*
 * Runs a batch of indexed jobs on a process-wide pool of threads and on the calling thread.
 * run_parallel queues helpers that share one Batch; the helpers and the caller claim indices from
 * its atomic counter until none is left, and the caller then waits until the number of finished
 * jobs reaches the total.
 */
#include "thelib/image/task_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace thelib::image {
namespace {

class Pool {
public:
    explicit Pool(size_t threads) : size_(threads) {
        for (size_t i = 0; i < threads; ++i) std::thread([this] { work(); }).detach();
    }

    size_t size() const { return size_; }

    void submit(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Run with the lock released, so that other threads can queue and take tasks
            // meanwhile.
            task();
        }
    }

    size_t size_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

// Lives as long as the process: its threads are detached and never end.
Pool& shared_pool() {
    // hardware_concurrency may answer 0, so at least 4 threads are started.
    static Pool* pool = new Pool(std::max(4u, std::thread::hardware_concurrency()));
    return *pool;
}

struct Batch {
    size_t count;
    const std::function<void(size_t)>* job;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;

    void run_some() {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            (*job)(i);
            std::lock_guard lock(mutex);
            if (++done == count) finished.notify_all();
        }
    }
};

}  // namespace

void run_parallel(size_t count, const std::function<void(size_t)>& job) {
    if (count == 0) return;
    auto batch = std::make_shared<Batch>();
    batch->count = count;
    batch->job = &job;
    Pool& pool = shared_pool();
    // The caller works too, so 3 jobs need at most 2 helpers.
    size_t helpers = std::min(count - 1, pool.size());
    // Each helper shares ownership of the batch: one that starts after the caller has returned
    // finds no index left and does not touch `job`.
    for (size_t i = 0; i < helpers; ++i) pool.submit([batch] { batch->run_some(); });
    batch->run_some();
    std::unique_lock lock(batch->mutex);
    batch->finished.wait(lock, [&] { return batch->done == count; });
}

}  // namespace thelib::image
