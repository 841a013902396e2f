/*
 * Shares a fixed number of bytes among concurrent image calls. reserve blocks until its caller's
 * turn has come and the bytes fit, then hands out a MemoryReservation that owns them; releasing,
 * overwriting or destroying that object returns the bytes and wakes the waiters. One mutex guards
 * the held total and both ticket counters.
 */
#include "thelib/image/memory_budget.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <utility>

namespace thelib::image {

MemoryReservation::MemoryReservation(MemoryReservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
    if (this != &other) {
        // The bytes held so far must go back before the fields are overwritten, or the budget
        // would count them for ever.
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

MemoryReservation::~MemoryReservation() { release(); }

void MemoryReservation::release() {
    if (budget_) budget_->give_back(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

uint64_t MemoryBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

Result<MemoryReservation> MemoryBudget::reserve(uint64_t bytes) {
    // Refused before a ticket is drawn: a ticket that could never be served would block every
    // later one.
    if (bytes > total_)
        return fail(fmt::format("{} MiB of memory is more than the {} MiB that image work may take", mebibytes(bytes),
                                mebibytes(total_)));
    std::unique_lock lock(mutex_);
    // With 60 of 100 held, a caller wanting 50 waits, and a later one wanting 10 waits behind it
    // although 10 would fit.
    const uint64_t ticket = next_ticket_++;
    // Served in turn: a large call is not passed for ever by smaller ones.
    changed_.wait(lock, [&] { return serving_ == ticket && held_ + bytes <= total_; });
    held_ += bytes;
    ++serving_;
    lock.unlock();
    // All are woken because only the next ticket's owner can proceed, and it may fit as well.
    changed_.notify_all();
    return MemoryReservation(this, bytes);
}

void MemoryBudget::give_back(uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    changed_.notify_all();
}

MemoryBudget& image_memory_budget() {
    static MemoryBudget* budget = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long page_size = ::sysconf(_SC_PAGE_SIZE);
        // A system that does not say is taken for a machine of 8 GiB.
        const uint64_t physical =
            pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : uint64_t{8} << 30;
        // Never deleted, so a reservation that ends during process exit still finds its budget.
        return new MemoryBudget(physical / 2);
    }();
    return *budget;
}

// Rounds up without adding first, so large values cannot wrap: 1048577 bytes give 2.
uint64_t mebibytes(uint64_t bytes) { return (bytes >> 20) + ((bytes & ((uint64_t{1} << 20) - 1)) != 0); }

}  // namespace thelib::image
