/*
 * Checks that a PoisonMutex is poisoned when an exception raised during a hold destroys the guard,
 * and that later normal use does not clear the mark. lock_with_retry returns a guard for a healthy
 * mutex at once, but for a poisoned one it spends at least 200 ms and then returns an empty
 * result.
 */
#include "thelib/poison_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace std::chrono;
using thelib::PoisonMutex;

// Unwinding destroys the guard before the handler runs, so the mutex is already free when this
// returns.
void fail_while_holding(PoisonMutex<int>& mutex) {
    try {
        auto guard = mutex.lock();
        *guard = 7;
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

TEST(PoisonMutex, AFailingHolderPoisonsForGood) {
    PoisonMutex<int> mutex(1);
    { *mutex.lock() = 2; }
    EXPECT_FALSE(mutex.lock().poisoned());
    fail_while_holding(mutex);
    auto guard = mutex.lock();
    EXPECT_TRUE(guard.poisoned());
    EXPECT_EQ(*guard, 7);  // the value stays readable
    // The next statement locks the same mutex on this thread, while guard itself lives until the
    // end of the test.
    guard.unlock();
    { *mutex.lock() = 3; }
    EXPECT_TRUE(mutex.lock().poisoned());
}

TEST(PoisonMutex, OnlyAGuardHoldingTheLockPoisons) {
    PoisonMutex<int> mutex;
    try {
        auto guard = mutex.lock();
        auto moved = std::move(guard);
        moved.unlock();
        throw std::runtime_error("after release");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(mutex.lock().poisoned());
    // An exception that was already in flight when the guard was taken is not
    // the holder's failure.
    try {
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
        struct Unwinder {
            PoisonMutex<int>& m;
            ~Unwinder() { auto guard = m.lock(); }
        };
        try {
            // The destructor of u takes and releases the lock while the inner exception is
            // unwinding.
            Unwinder u{mutex};
            throw std::logic_error("inner");
        } catch (const std::logic_error&) {
        }
    }
    EXPECT_FALSE(mutex.lock().poisoned());
}

TEST(LockWithRetry, HealthyLockAtOnce) {
    PoisonMutex<std::string> mutex("v");
    auto start = steady_clock::now();
    auto guard = thelib::lock_with_retry(mutex);
    ASSERT_TRUE(guard);
    EXPECT_EQ(**guard, "v");
    EXPECT_LT(steady_clock::now() - start, 50ms);
}

TEST(LockWithRetry, GivesUpAfterTheLimit) {
    PoisonMutex<std::string> mutex;
    mutex.poison();
    auto start = steady_clock::now();
    EXPECT_FALSE(thelib::lock_with_retry(mutex));
    auto spent = steady_clock::now() - start;
    EXPECT_GE(spent, 200ms);
    EXPECT_LT(spent, 1s);
    // The lock is free again afterwards.
    EXPECT_TRUE(mutex.lock().poisoned());
}

}  // namespace
