#pragma once
// What the first bytes of a picture file say: its format, found by content
// rather than by name, and its size in pixels. Nothing is decoded.
#include <cstdint>
#include <optional>
#include <string>

namespace thelib::image {

struct ImageHeader {
    std::string type;       // "JPEG", "PNG", ... as the metadata program names it
    std::string extension;  // the format's usual extension, lower case
    std::string mime;
    uint64_t width = 0;
    uint64_t height = 0;
};

// The header of a JPEG, PNG, GIF, WebP, BMP, TIFF or QOI file open for
// reading as `fd`; nothing for another format, a header cut short, or a
// picture that gives no size.
std::optional<ImageHeader> read_image_header(int fd);

}  // namespace thelib::image
