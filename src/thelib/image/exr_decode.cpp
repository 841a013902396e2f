// OpenEXR pictures, read by the codec module (thelib/codecs_module) as 32-bit
// float RGB, or RGBA when the file has alpha, into a buffer allocated here
// within the picture limits.
#include <memory>

#include "thelib/codecs_module.hpp"
#include "thelib/image/decoders.hpp"
#include "thelib/image/limits.hpp"

namespace thelib::image {

Result<DecodedImage> decode_exr(Bytes data) {
    const CodecsModule& module = *TRY(codecs_module());
    bw_codecs_text error{};
    uint64_t width = 0, height = 0;
    int alpha = 0;
    auto close = [&module](bw_exr_reader* r) { module.exr_close(r); };
    std::unique_ptr<bw_exr_reader, decltype(close)> reader(
        module.exr_open(data.data(), data.size(), &width, &height, &alpha, &error), close);
    if (!reader) return fail(error.text);
    DecodedImage image = TRY(allocate_image(width, height, alpha ? PixelLayout::rgba_f32 : PixelLayout::rgb_f32));
    if (module.exr_read(reader.get(), reinterpret_cast<float*>(image.samples.data()), &error) != 0)
        return fail(error.text);
    return image;
}

}  // namespace thelib::image
