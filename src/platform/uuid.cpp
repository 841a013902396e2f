/*
 * Makes version 4 UUID text in two ways: libuuid draws the bytes for one, a per-thread 64-bit
 * generator for the other. Both end in the same formatter. The generator's threads share only the
 * fork counter, which tells each one when its seed is stale.
 */
#include "platform/uuid.hpp"

#include <pthread.h>
#include <sys/random.h>
#include <uuid/uuid.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {
namespace {

std::string text_of(const uuid_t id) {
    // 36 characters and the terminating zero.
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

// Bumped in a forked child, so that it does not draw the names its parent draws.
std::atomic<uint64_t> fork_generation{0};

}  // namespace

std::string uuid_v4() {
    uuid_t id;
    uuid_generate_random(id);
    return text_of(id);
}

std::string quick_uuid_v4() {
    // A function static registers the fork handler once, however many threads call.
    static const bool watching_forks =
        ::pthread_atfork(nullptr, nullptr, [] { fork_generation.fetch_add(1, std::memory_order_relaxed); }) == 0;
    (void)watching_forks;
    thread_local uint64_t state = 0;
    // The generation counts up from 0 and so differs from this, which makes a thread's first call
    // seed.
    thread_local uint64_t seeded_in = UINT64_MAX;
    const uint64_t generation = fork_generation.load(std::memory_order_relaxed);
    if (seeded_in != generation) {
        if (::getrandom(&state, sizeof state, 0) != static_cast<ssize_t>(sizeof state))
            state ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     reinterpret_cast<uintptr_t>(&state);
        seeded_in = generation;
    }
    auto next = [] {  // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    };
    uuid_t id;
    const uint64_t high = next(), low = next();
    for (int i = 0; i < 8; ++i) {
        id[i] = static_cast<unsigned char>(high >> (8 * i));
        id[8 + i] = static_cast<unsigned char>(low >> (8 * i));
    }
    // Keeps the low four bits: 0xAB becomes 0x4B.
    id[6] = static_cast<unsigned char>((id[6] & 0x0F) | 0x40);  // version 4
    id[8] = static_cast<unsigned char>((id[8] & 0x3F) | 0x80);  // the RFC's variant
    return text_of(id);
}

}  // namespace platform
