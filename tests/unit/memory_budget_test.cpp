/*
 * Checks the accounting of a byte budget that image work shares: room is held by reservation
 * objects and comes back when they are released, replaced or destroyed. A request that could fit
 * later blocks, while one larger than the whole budget fails at once. The CallMemory tests reserve
 * indirectly, through check_image_size, which finds the active scope without being handed it, so
 * the scope has to exist before the check runs. Each test builds its own budget and compares
 * held() after each step.
 */
#include "thelib/image/memory_budget.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "thelib/image/limits.hpp"

namespace {

using thelib::image::CallMemory;
using thelib::image::MemoryBudget;
using thelib::image::MemoryReservation;

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(MemoryBudget, ReservationsGiveTheirBytesBackWhenTheyEnd) {
    MemoryBudget budget(100 * kMiB);
    {
        auto first = budget.reserve(30 * kMiB);
        ASSERT_TRUE(first);
        // The moved-from reservation must not give the same 30 MiB back a second time when the
        // block ends.
        MemoryReservation moved = std::move(*first);
        EXPECT_EQ(budget.held(), 30 * kMiB);
        MemoryReservation second = std::move(*budget.reserve(70 * kMiB));
        EXPECT_EQ(budget.held(), 100 * kMiB);
        second.release();
        EXPECT_EQ(budget.held(), 30 * kMiB);
        // Both amounts are held for a moment, 30 + 5 MiB, because the new reservation is made
        // before the old one is replaced.
        moved = std::move(*budget.reserve(5 * kMiB));  // the 30 MiB go back as it is replaced
        EXPECT_EQ(budget.held(), 5 * kMiB);
    }
    EXPECT_EQ(budget.held(), 0u);
}

TEST(MemoryBudget, MoreThanTheWholeBudgetIsRefusedAtOnce) {
    MemoryBudget budget(100 * kMiB);
    auto held = budget.reserve(100 * kMiB);
    ASSERT_TRUE(held);
    // The budget is full here, so waiting would never end on this single thread. The one extra
    // byte is rounded up to 101 MiB in the message.
    auto refused = budget.reserve(100 * kMiB + 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "101 MiB of memory is more than the 100 MiB that image work may take");
    EXPECT_EQ(budget.held(), 100 * kMiB);
}

TEST(MemoryBudget, ACallThatDoesNotFitWaitsForRoomThenProceeds) {
    MemoryBudget budget(100 * kMiB);
    MemoryReservation first = std::move(*budget.reserve(60 * kMiB));
    std::atomic<bool> got{false};
    std::thread second([&] {
        auto reservation = budget.reserve(60 * kMiB);
        got = reservation.has_value();
        EXPECT_EQ(budget.held(), 60 * kMiB);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(got) << "the second reservation did not wait";
    // This has to come before the join: 60 + 60 MiB exceed 100, so the thread cannot finish while
    // the first reservation stands.
    first.release();
    second.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(budget.held(), 0u);
}

uint64_t ten_bytes_a_pixel(uint64_t width, uint64_t height, uint64_t) { return 10 * width * height; }

TEST(CallMemory, TheSizeCheckReservesThePlanOfTheLargestPicture) {
    MemoryBudget budget(100 * kMiB);
    MemoryReservation kept;
    {
        // The 1000 is a fixed number of bytes added once to the plan, whatever the picture's size.
        CallMemory call(ten_bytes_a_pixel, 1000, budget);
        ASSERT_TRUE(thelib::image::check_image_size(1024, 1024, 4));
        EXPECT_EQ(budget.held(), 10 * kMiB + 1000);
        ASSERT_TRUE(thelib::image::check_image_size(16, 16, 4));  // an icon's smaller entry
        EXPECT_EQ(budget.held(), 10 * kMiB + 1000);
        // The reservation grows to the larger plan, 10 * 2048 * 1024 bytes = 20 MiB; it is not
        // added to the earlier 10 MiB.
        ASSERT_TRUE(thelib::image::check_image_size(2048, 1024, 4));
        EXPECT_EQ(budget.held(), 20 * kMiB + 1000);
        // Taking the reservation out lets it outlive the scope, which would otherwise return the
        // bytes at the closing brace.
        kept = call.take();
    }
    EXPECT_EQ(kept.bytes(), 20 * kMiB + 1000);
    kept.release();
    EXPECT_EQ(budget.held(), 0u);
    // Outside a scope the check reserves nothing.
    ASSERT_TRUE(thelib::image::check_image_size(1024, 1024, 4));
    EXPECT_EQ(budget.held(), 0u);
}

TEST(CallMemory, APictureTooLargeForTheWholeBudgetFailsWithItsSize) {
    MemoryBudget budget(100 * kMiB);
    {
        CallMemory call(ten_bytes_a_pixel, 0, budget);
        // The plan is 10 * 4096 * 4096 bytes = 160 MiB.
        auto refused = thelib::image::check_image_size(4096, 4096, 1);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message,
                  "The image is too large to work on: 4096 x 4096 pixels need 160 MiB, more than the 100 MiB that "
                  "image work may take");
    }
    EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
