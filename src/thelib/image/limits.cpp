/*
 * Holds decoded pictures to one size limit and ties that check to the memory reserved by the image
 * call in progress. check_image_size tests the process-wide limit first; then, if a CallMemory is
 * alive on the same thread, it has that scope reserve room in the budget. The link is a
 * thread-local pointer, so a decoder passes nothing along, but a check made on another thread does
 * not reach this scope.
 */
#include "thelib/image/limits.hpp"

#include <fmt/format.h>

#include <atomic>
#include <new>
#include <utility>

namespace thelib::image {
namespace {

std::atomic<uint64_t> g_max_decoded_bytes{uint64_t{1} << 30};
thread_local CallMemory* t_call_memory = nullptr;

}  // namespace

uint64_t max_decoded_bytes() { return g_max_decoded_bytes.load(std::memory_order_relaxed); }

void set_max_decoded_bytes(uint64_t bytes) { g_max_decoded_bytes.store(bytes, std::memory_order_relaxed); }

// The tests run left to right and stop at the first that holds, so the triple product is formed
// only once width * height is within the limit. With the default limit, 16384 x 16384 at 4 bytes
// is exactly 2^30 and passes; one more row is refused.
Status check_image_size(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
    if (width == 0 || height == 0) return fail(fmt::format("The image has no pixels ({} x {})", width, height));
    // Each factor is below 2^32 when it comes from a header; the checks keep
    // the product from wrapping whatever the caller passes.
    bool too_large = width > UINT32_MAX || height > UINT32_MAX || bytes_per_pixel > 64 ||
                     width * height > max_decoded_bytes() || width * height * bytes_per_pixel > max_decoded_bytes();
    if (too_large) return fail(fmt::format("The image is too large to decode: {} x {} pixels", width, height));
    if (t_call_memory) return t_call_memory->admit(width, height, bytes_per_pixel);
    return {};
}

uint64_t decoding_memory(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
    return 2 * width * height * bytes_per_pixel;
}

// Scopes nest: the newest answers for its thread and the destructor puts the outer one back, so
// they must end in reverse order on the thread that made them.
CallMemory::CallMemory(MemoryPlan plan, uint64_t extra_bytes, MemoryBudget& budget)
    : plan_(plan), extra_bytes_(extra_bytes), budget_(budget), outer_(std::exchange(t_call_memory, this)) {}

CallMemory::~CallMemory() { t_call_memory = outer_; }

Status CallMemory::admit(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
    const uint64_t need = plan_(width, height, bytes_per_pixel) + extra_bytes_;
    // With decoding_memory as the plan and no extra bytes, a 256 x 256 entry at 4 bytes holds
    // 524288, so a later 32 x 32 one needing 8192 changes nothing.
    if (need <= held_.bytes()) return {};
    // Given back before the larger one is asked for: a call never waits while
    // it holds room another call may be waiting for.
    held_.release();
    auto reservation = budget_.reserve(need);
    if (!reservation)
        return fail(
            fmt::format("The image is too large to work on: {} x {} pixels need {} MiB, more than the {} MiB that "
                        "image work may take",
                        width, height, mebibytes(need), mebibytes(budget_.total())));
    held_ = std::move(*reservation);
    return {};
}

Result<DecodedImage> allocate_image(uint64_t width, uint64_t height, PixelLayout layout) {
    TRY_STATUS(check_image_size(width, height, channel_count(layout) * bytes_per_sample(layout)));
    DecodedImage image;
    // The check above has refused sides over 32 bits, so these casts lose nothing.
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.layout = layout;
    try {
        image.samples.resize(width * height * channel_count(layout) * bytes_per_sample(layout));
    } catch (const std::bad_alloc&) {
        return fail(fmt::format("Not enough memory to decode a {} x {} image", width, height));
    }
    return image;
}

}  // namespace thelib::image
