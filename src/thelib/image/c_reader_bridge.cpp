// The C++ side of the readers in c_readers.h: the size rule, the allocation
// and the conversion of their answers into results.
#include <array>
#include <cstdio>
#include <new>

#include "thelib/image/c_readers.h"
#include "thelib/image/decoders.hpp"
#include "thelib/image/limits.hpp"

namespace thelib::image {
namespace {

using CReader = int (*)(const unsigned char*, size_t, bw_raster_alloc, void*, size_t, char*, size_t);

PixelLayout layout_of(const bw_raster_header& header) {
    bool wide = header.bytes_per_sample == 2;
    switch (header.channels) {
        case 1: return wide ? PixelLayout::grey16 : PixelLayout::grey8;
        case 2: return wide ? PixelLayout::grey_alpha16 : PixelLayout::grey_alpha8;
        case 3: return wide ? PixelLayout::rgb16 : PixelLayout::rgb8;
        default: return wide ? PixelLayout::rgba16 : PixelLayout::rgba8;
    }
}

struct Target {
    Result<DecodedImage> image = fail("");
};

unsigned char* allocate(void* context, const bw_raster_header* header, char* err, size_t err_size) noexcept {
    auto* target = static_cast<Target*>(context);
    bool known = header->channels >= 1 && header->channels <= 4 &&
                 (header->bytes_per_sample == 1 || header->bytes_per_sample == 2);
    if (!known) {
        std::snprintf(err, err_size, "Unsupported pixel layout");
        return nullptr;
    }
    target->image = allocate_image(header->width, header->height, layout_of(*header));
    if (!target->image) {
        std::snprintf(err, err_size, "%s", target->image.error().message.c_str());
        return nullptr;
    }
    return target->image->samples.data();
}

Result<DecodedImage> read_with(CReader reader, Bytes file) {
    Target target;
    std::array<char, 512> err{};
    if (reader(file.data(), file.size(), allocate, &target, static_cast<size_t>(max_decoded_bytes()), err.data(),
               err.size()) != 0)
        return fail(err.data());
    return std::move(target.image);
}

// A JPEG whose first scan has no coded data would decode into a blank
// picture of the full size: refused. Past its first scan byte a file that ends
// early is the reader's to judge. Markers are walked from the start; a file
// this walk cannot follow is left to the reader as well.
Status check_jpeg_scan(Bytes file) {
    size_t at = 2;
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return {};
    while (at + 1 < file.size()) {
        if (file[at] != 0xFF) return {};
        const uint8_t marker = file[at + 1];
        at += 2;
        if (marker == 0xFF) {
            --at;  // fill byte before a marker
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || at + 2 > file.size()) break;
        const size_t length = (size_t{file[at]} << 8) | file[at + 1];
        at += length;
        if (marker != 0xDA) continue;
        // The first byte of coded data, unless a marker (other than a stuffed
        // zero or a restart) stands there.
        if (at >= file.size()) break;
        const bool marker_next = file[at] == 0xFF && at + 1 < file.size() && file[at + 1] != 0x00 &&
                                 !(file[at + 1] >= 0xD0 && file[at + 1] <= 0xD7);
        if (!marker_next && !(file[at] == 0xFF && at + 1 == file.size())) return {};
        break;
    }
    return fail("Missing data in the file; the file is truncated");
}

}  // namespace

Result<DecodedImage> decode_png(Bytes file) { return read_with(bw_png_read, file); }

Result<DecodedImage> decode_jpeg(Bytes file) {
    TRY_STATUS(check_jpeg_scan(file));
    return read_with(bw_jpeg_read, file);
}

}  // namespace thelib::image
