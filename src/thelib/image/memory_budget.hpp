#pragma once
// One memory budget for the image work of the whole process. A call reserves
// the most it will hold, worked out from the picture's size before anything
// large is allocated; a call that does not fit beside the running ones waits
// for room, in the order the calls asked, and one larger than the whole
// budget is refused at once instead of waiting for ever.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/error.hpp"

namespace thelib::image {

class MemoryBudget;

// Bytes held from a budget until the reservation ends or is moved from.
class MemoryReservation {
public:
    MemoryReservation() = default;
    MemoryReservation(MemoryReservation&& other) noexcept;
    MemoryReservation& operator=(MemoryReservation&& other) noexcept;
    MemoryReservation(const MemoryReservation&) = delete;
    MemoryReservation& operator=(const MemoryReservation&) = delete;
    ~MemoryReservation();

    uint64_t bytes() const { return bytes_; }
    // Gives the bytes back now.
    void release();

private:
    friend class MemoryBudget;
    MemoryReservation(MemoryBudget* budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {}

    MemoryBudget* budget_ = nullptr;
    uint64_t bytes_ = 0;
};

class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t total_bytes) : total_(total_bytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    uint64_t total() const { return total_; }
    uint64_t held() const;

    // Waits until `bytes` fit beside what is held and every earlier caller
    // has been served, then holds them. Fails at once, holding nothing, when
    // `bytes` are more than the whole budget: "{n} MiB of memory is more than
    // the {total} MiB that image work may take".
    Result<MemoryReservation> reserve(uint64_t bytes);

private:
    friend class MemoryReservation;
    void give_back(uint64_t bytes);

    const uint64_t total_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t held_ = 0;
    uint64_t next_ticket_ = 0;  // handed to each caller of reserve
    uint64_t serving_ = 0;      // the ticket whose turn it is
};

// The budget all image calls of the process share: half the physical memory.
MemoryBudget& image_memory_budget();

// Whole mebibytes, rounded up, for messages.
uint64_t mebibytes(uint64_t bytes);

}  // namespace thelib::image
