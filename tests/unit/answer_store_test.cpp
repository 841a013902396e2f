/*
 * Checks a store that trades a text for a token and gives it back once. The caller passes the time
 * to both put and take, so the tests can age an answer without sleeping.
 */
#include "shell/answer_store.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using shell::AnswerStore;

TEST(AnswerStore, AnAnswerIsTakenOnceByItsToken) {
    AnswerStore store;
    const auto now = AnswerStore::Clock::now();
    const std::string big(300'000, 'x');
    const std::string token = store.put(big, now);
    const std::string other = store.put("second", now);
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(token, other);

    EXPECT_FALSE(store.take("", now));
    // A token one character short finds nothing, and these failed tries leave the answer in place
    // for the full token below.
    EXPECT_FALSE(store.take(token.substr(0, 31), now));
    EXPECT_EQ(store.take(token, now), big);
    EXPECT_FALSE(store.take(token, now)) << "a second fetch of the same address";
    EXPECT_EQ(store.take(other, now), "second");
    EXPECT_EQ(store.size(), 0u);
}

TEST(AnswerStore, AnAnswerNotFetchedInTimeIsDropped) {
    AnswerStore store;
    const auto then = AnswerStore::Clock::now();
    const std::string old_token = store.put("old", then);
    // One second past the limit makes the first answer too old when the second put runs.
    const auto later = then + AnswerStore::kMaxAge + std::chrono::seconds(1);
    const std::string new_token = store.put("new", later);
    EXPECT_EQ(store.size(), 1u) << "the old answer goes when the next one comes";
    EXPECT_FALSE(store.take(old_token, later));
    EXPECT_EQ(store.take(new_token, later), "new");
}

}  // namespace
