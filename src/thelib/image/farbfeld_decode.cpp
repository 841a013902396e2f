// farbfeld, our own reader: "farbfeld", width and height (big-endian 32-bit),
// then 16-bit big-endian RGBA samples.
#include <cstring>

#include "thelib/image/decoders.hpp"
#include "thelib/image/limits.hpp"

namespace thelib::image {

Result<DecodedImage> decode_farbfeld(Bytes data) {
    constexpr size_t kHeader = 16;
    if (data.size() < kHeader || std::memcmp(data.data(), "farbfeld", 8) != 0) return fail("Invalid farbfeld header");
    // Does no bounds check of its own; the offsets used, 8 and 12, lie inside the 16 bytes tested
    // above.
    auto be32 = [&](size_t at) {
        return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) |
               data[at + 3];
    };
    DecodedImage image = TRY(allocate_image(be32(8), be32(12), PixelLayout::rgba16));
    if (data.size() - kHeader < image.samples.size()) return fail("Missing data in the file; the file is truncated");
    const uint8_t* in = data.data() + kHeader;
    for (size_t i = 0; i < image.samples.size(); i += 2) {
        // Bytes 0x12 0x34 become 0x1234, and memcpy then stores that in the machine's order, as
        // DecodedImage requires. The samples are a byte vector, so copying also avoids writing
        // through a cast pointer.
        auto value = static_cast<uint16_t>((in[i] << 8) | in[i + 1]);
        std::memcpy(image.samples.data() + i, &value, 2);
    }
    return image;
}

}  // namespace thelib::image
