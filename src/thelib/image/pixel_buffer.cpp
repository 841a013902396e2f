/*
 * Prepares large pixel buffers and runs bulk work over them through parallel_for.
 * size_pixel_buffer gets the memory, marks it for huge pages and only then clears it;
 * copy_pixel_buffer builds on it, and all_opaque scans alpha bytes with an early stop.
 */
#include "thelib/image/pixel_buffer.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "thelib/parallel.hpp"

namespace thelib::image {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// Only the whole huge pages inside the allocation are marked; the advice is a
// hint, and a kernel that ignores it leaves ordinary pages.
void advise_huge_pages(uint8_t* data, size_t size) {
    // From 4 MiB up, at least one whole aligned page lies inside. A 4 MiB buffer at 0x100010 gives
    // first 0x200000 and end 0x400000, so one page is marked.
    if (size < 2 * kHugePage) return;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const auto first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (start + size) & ~(kHugePage - 1);
    if (end > first) ::madvise(data + (first - start), end - first, MADV_HUGEPAGE);
}

}  // namespace

void size_pixel_buffer(std::vector<uint8_t>& buffer, size_t size, size_t capacity) {
    capacity = std::max(capacity, size);
    if (buffer.capacity() < capacity) {
        std::vector<uint8_t> fresh;
        fresh.reserve(capacity);
        // The advice must precede the assign below, whose writes bring the pages in. The old
        // contents are dropped, not copied.
        advise_huge_pages(fresh.data(), capacity);
        buffer.swap(fresh);
    }
    buffer.assign(size, 0);
}

std::vector<uint8_t> copy_pixel_buffer(const uint8_t* source, size_t size) {
    std::vector<uint8_t> out;
    size_pixel_buffer(out, size);
    parallel_for(size, size_t(1) << 20,
                 [&](size_t begin, size_t end) { std::memcpy(out.data() + begin, source + begin, end - begin); });
    return out;
}

bool all_opaque(const uint8_t* rgba, size_t pixel_count) {
    std::atomic<bool> opaque{true};
    parallel_for(pixel_count, size_t(1) << 18, [&](size_t begin, size_t end) {
        uint8_t all = 255;
        // The AND stays 255 only if each alpha is 255. The flag is read once per 4096 pixels,
        // keeping the inner loop simple; a stale read costs only extra work.
        for (size_t i = begin; i < end && opaque.load(std::memory_order_relaxed); i += 4096)
            for (size_t j = i; j < std::min(end, i + 4096); ++j) all &= rgba[j * 4 + 3];
        if (all != 255) opaque = false;
    });
    return opaque;
}

}  // namespace thelib::image
