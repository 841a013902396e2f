#include "app/elastic_pool.hpp"

#include <thread>

namespace app {

ElasticPool::ElasticPool(std::chrono::milliseconds idle_limit) : idle_limit_(idle_limit) {}

void ElasticPool::post(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    // Every queued job has an idle thread of its own, or gets a new one.
    if (idle_ >= jobs_.size()) {
        lock.unlock();
        wake_.notify_one();
        return;
    }
    ++threads_;
    lock.unlock();
    std::thread([this] { work(); }).detach();
}

size_t ElasticPool::threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

void ElasticPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (jobs_.empty()) {
            ++idle_;
            bool woken = wake_.wait_for(lock, idle_limit_, [this] { return !jobs_.empty(); });
            --idle_;
            if (!woken) {
                --threads_;
                return;
            }
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // the job's captures go before the lock is taken again
        lock.lock();
    }
}

}  // namespace app
