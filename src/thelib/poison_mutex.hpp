#pragma once
// A mutex around a value that becomes poisoned when a holder fails while
// holding it (an exception unwinds through the guard). The mark stays for the
// rest of the process, so the retry and fallback paths of its readers are real.
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace thelib {

template <class T>
class PoisonMutex {
public:
    explicit PoisonMutex(T value = T{}) : value_(std::move(value)) {}

    class Guard {
    public:
        explicit Guard(PoisonMutex& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
        Guard& operator=(Guard&&) = delete;
        // Only a guard that still holds the lock can have failed while holding it.
        ~Guard() {
            if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
        }
        bool poisoned() const { return owner_->poisoned_; }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }
        void unlock() { lock_.unlock(); }

    private:
        PoisonMutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    Guard lock() { return Guard(*this); }

    // Marks the lock as if a holder had failed (tests, and failure paths that do
    // not throw).
    void poison() {
        std::lock_guard lock(mutex_);
        poisoned_ = true;
    }

    // Puts a fresh value in and clears the mark, as if the process had just
    // started (tests only: the suite runs in one process).
    void reset_for_testing(T value) {
        std::lock_guard lock(mutex_);
        poisoned_ = false;
        value_ = std::move(value);
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_;
};

// The readers' retry: while the lock is poisoned, hold it through a 10 ms wait,
// release it and try again, for up to 200 ms. Answers the guard of a healthy
// lock, or nullopt once the time is up.
template <class T>
std::optional<typename PoisonMutex<T>::Guard> lock_with_retry(PoisonMutex<T>& mutex,
                                                              std::chrono::milliseconds limit = std::chrono::milliseconds(200)) {
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        auto guard = mutex.lock();
        if (!guard.poisoned()) return guard;
        if (std::chrono::steady_clock::now() - start > limit) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace thelib
