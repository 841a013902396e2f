#pragma once
// The one size rule every decoder applies before it allocates: a picture is
// held whole in memory, so a header claiming more than the limit is refused
// with a message instead of ending the process.
#include <cstdint>

#include "base/error.hpp"
#include "thelib/image/image.hpp"
#include "thelib/image/memory_budget.hpp"

namespace thelib::image {

// Bytes of decoded samples (and of any decoder's working buffer) a picture
// may take: 1 GiB unless set otherwise (the fuzz targets set less, so that
// a claimed size within the limit still fits their memory budget).
uint64_t max_decoded_bytes();
void set_max_decoded_bytes(uint64_t bytes);

// "The image has no pixels" for a side of 0; "The image is too large to
// decode: {w} x {h} pixels" when width * height * bytes_per_pixel exceeds the
// limit. Within a CallMemory scope it then takes the call's memory.
Status check_image_size(uint64_t width, uint64_t height, uint64_t bytes_per_pixel);

// The most an image call holds at once, in bytes, for a picture of width x
// height pixels whose decoded samples take bytes_per_pixel bytes a pixel.
using MemoryPlan = uint64_t (*)(uint64_t width, uint64_t height, uint64_t bytes_per_pixel);

// The most decoding holds: the samples, and as much again for a decoder's own
// buffer (stb_image decodes into one that is then copied) or working memory.
uint64_t decoding_memory(uint64_t width, uint64_t height, uint64_t bytes_per_pixel);

// While a scope lives on a thread, check_image_size there (which every
// decoder calls once it knows the picture's size, before it allocates) also
// reserves plan(picture) from the budget, waiting for room; a picture too
// large for the whole budget fails "The image is too large to work on: {w} x
// {h} pixels need {n} MiB, more than the {total} MiB that image work may
// take". A later check that needs more (a larger entry of an icon file)
// trades the reservation for a larger one. The call keeps what take() answers
// until its work is done.
class CallMemory {
public:
    // `extra_bytes` are held besides the plan's (the file's bytes, read whole).
    explicit CallMemory(MemoryPlan plan, uint64_t extra_bytes = 0, MemoryBudget& budget = image_memory_budget());
    ~CallMemory();
    CallMemory(const CallMemory&) = delete;
    CallMemory& operator=(const CallMemory&) = delete;

    MemoryReservation take() { return std::move(held_); }
    // Reserves what the plan gives for the picture, unless held already.
    Status admit(uint64_t width, uint64_t height, uint64_t bytes_per_pixel);

private:
    MemoryPlan plan_;
    uint64_t extra_bytes_;
    MemoryBudget& budget_;
    MemoryReservation held_;
    CallMemory* outer_;
};

// check_image_size for the layout, then the zeroed samples; an allocation
// the system refuses fails with a message as well.
Result<DecodedImage> allocate_image(uint64_t width, uint64_t height, PixelLayout layout);

}  // namespace thelib::image
