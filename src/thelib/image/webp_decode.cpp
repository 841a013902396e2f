// WebP through libwebp: a still picture as RGB or RGBA; of an animation, the
// first frame as RGBA.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "thelib/image/decoders.hpp"
#include "thelib/image/limits.hpp"

namespace thelib::image {
namespace {

// Deleting the decoder also frees the canvas that WebPAnimDecoderGetNext hands out.
struct AnimDecoderDelete {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

const char* status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return "Not enough memory to decode the WebP image";
        case VP8_STATUS_INVALID_PARAM: return "Invalid parameter for the WebP decoder";
        case VP8_STATUS_BITSTREAM_ERROR: return "Invalid WebP data";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "Unsupported WebP feature";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "Missing data in the file; the file is truncated";
        default: return "Cannot decode the WebP image";
    }
}

Result<DecodedImage> first_frame(Bytes data, uint32_t width, uint32_t height) {
    DecodedImage image = TRY(allocate_image(width, height, PixelLayout::rgba8));
    WebPAnimDecoderOptions options;
    // Initialising fails when the libwebp headers and the linked library do not match in version.
    if (!WebPAnimDecoderOptionsInit(&options)) return fail("Cannot start the WebP decoder");
    // Plain RGBA, not the variant with colours multiplied by alpha, in the byte order of the rgba8
    // layout.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    // Only points at the caller's bytes, which must stay in place while the decoder lives.
    WebPData input{data.data(), data.size()};
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> decoder(WebPAnimDecoderNew(&input, &options));
    if (!decoder) return fail("Invalid WebP animation");
    WebPAnimInfo info;
    // The copy below takes its length from the image allocated above, so the canvas must have
    // exactly that size or the copy would run past the frame.
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width != width || info.canvas_height != height)
        return fail("Invalid WebP animation");
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) return fail("Invalid WebP animation frame");
    // The frame belongs to the decoder and vanishes with it on return, so the pixels are copied
    // out.
    std::memcpy(image.samples.data(), frame, image.samples.size());
    return image;
}

}  // namespace

Result<DecodedImage> decode_webp(Bytes data) {
    WebPBitstreamFeatures features;
    // Reads the headers only, so the size and kind are known before any pixel memory is taken.
    VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
    if (status != VP8_STATUS_OK) return fail(status_text(status));
    // Tested while still signed; a negative size would turn into a huge unsigned one.
    if (features.width <= 0 || features.height <= 0) return fail("Invalid WebP data");
    auto width = static_cast<uint32_t>(features.width);
    auto height = static_cast<uint32_t>(features.height);
    // WebPDecode handles still pictures only, so animations branch off here.
    if (features.has_animation) return first_frame(data, width, height);
    PixelLayout layout = features.has_alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
    DecodedImage image = TRY(allocate_image(width, height, layout));
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return fail("Cannot start the WebP decoder");
    // Must agree with the layout chosen above, since the stride and buffer size are computed from
    // that layout.
    config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
    // Makes libwebp write straight into the image's samples, without a buffer of its own to copy
    // from.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.samples.data();
    // Bytes from one row to the next, without padding: 100 pixels of rgb8 give 300.
    config.output.u.RGBA.stride = static_cast<int>(width * channel_count(layout));
    config.output.u.RGBA.size = image.samples.size();
    status = WebPDecode(data.data(), data.size(), &config);
    // Runs before the status test so that success and failure both pass through it. The samples
    // are external memory and are not freed.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return fail(status_text(status));
    return image;
}

}  // namespace thelib::image
