#include "thelib/parallel.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace thelib {
namespace {

// Kept apart from the pool that runs commands: a command waiting for its own
// chunks must never wait behind other commands.
asio::thread_pool& compute_pool() {
    static asio::thread_pool* pool = new asio::thread_pool(std::max(1u, parallel_width() - 1));
    return *pool;
}

// Shared with the helpers, which may start after the caller has finished
// every chunk itself and returned.
struct Loop {
    std::function<void(size_t, size_t)> body;
    size_t count = 0;
    size_t chunk = 0;
    size_t chunks = 0;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;  // under mutex
    std::exception_ptr failure;

    void work() {
        while (true) {
            size_t index = next.fetch_add(1);
            if (index >= chunks) return;
            size_t begin = index * chunk;
            size_t end = std::min(count, begin + chunk);
            std::exception_ptr error;
            try {
                body(begin, end);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (error && !failure) failure = error;
            if (++done == chunks) finished.notify_all();
        }
    }
};

}  // namespace

unsigned parallel_width() {
    static const unsigned width = std::max(1u, std::thread::hardware_concurrency());
    return width;
}

void parallel_for(size_t count, size_t grain, const std::function<void(size_t, size_t)>& body) {
    if (count == 0) return;
    grain = std::max<size_t>(grain, 1);
    const size_t width = parallel_width();
    // A few chunks per thread even out rows of uneven cost.
    size_t chunks = std::min(count / grain, width * 4);
    if (chunks <= 1 || width == 1) {
        body(0, count);
        return;
    }
    auto loop = std::make_shared<Loop>();
    loop->body = body;
    loop->count = count;
    loop->chunk = (count + chunks - 1) / chunks;
    loop->chunks = (count + loop->chunk - 1) / loop->chunk;
    size_t helpers = std::min(width - 1, loop->chunks - 1);
    for (size_t i = 0; i < helpers; ++i) asio::post(compute_pool(), [loop] { loop->work(); });
    loop->work();
    std::unique_lock lock(loop->mutex);
    loop->finished.wait(lock, [&] { return loop->done == loop->chunks; });
    if (loop->failure) std::rethrow_exception(loop->failure);
}

}  // namespace thelib
