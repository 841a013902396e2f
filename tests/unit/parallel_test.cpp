/*
 * Checks that parallel_for() hands out each index exactly once, also from within another loop, and
 * that an exception from one range reaches the caller.
 */
#include "thelib/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

TEST(ParallelFor, CoversEveryIndexOnceAlsoWhenNested) {
    for (size_t count : {0u, 1u, 7u, 1000u, 100003u}) {
        std::vector<std::atomic<int>> seen(count);
        thelib::parallel_for(count, 10, [&](size_t begin, size_t end) {
            ASSERT_LT(begin, end);
            // A loop inside a loop must not wait for threads its parent holds.
            thelib::parallel_for(end - begin, 1, [&](size_t b, size_t e) {
                // Inner ranges count from zero, so the outer begin is added: in an outer range
                // that starts at 20, inner index 3 marks element 23.
                for (size_t i = begin + b; i < begin + e; ++i) seen[i]++;
            });
        });
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << count << " at " << i;
    }
}

TEST(ParallelFor, AFailingRangeIsRethrownAfterTheOthersEnd) {
    std::atomic<size_t> done{0};
    EXPECT_THROW(thelib::parallel_for(1000, 1,
                                      [&](size_t begin, size_t end) {
                                          if (begin == 0) throw std::runtime_error("range failed");
                                          done += end - begin;
                                      }),
                 std::runtime_error);
    // With a width of one the failing first range may end the loop before another has run, so
    // progress is expected just for wider pools.
    if (thelib::parallel_width() > 1) {
        EXPECT_GT(done.load(), 0u);
    }
}

}  // namespace
