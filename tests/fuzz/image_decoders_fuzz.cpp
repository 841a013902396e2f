// Every picture decoder of open_image on arbitrary bytes: the first byte
// picks the decoder, the rest is the file. A decoder may refuse the input
// with a message; it must never crash, hang or allocate past its limit.
#include <cstddef>
#include <cstdint>
#include <span>

#include "thelib/image/decoders.hpp"
#include "thelib/image/limits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pictures of up to 16 MiB: a claimed size below the program's own limit
    // would otherwise take more memory than a fuzzing run has.
    static const bool limited = (thelib::image::set_max_decoded_bytes(uint64_t{16} << 20), true);
    (void)limited;
    using namespace thelib::image;
    using Decoder = Result<DecodedImage> (*)(Bytes);
    static constexpr Decoder kDecoders[] = {
        decode_bmp,  decode_dds, decode_exr, decode_farbfeld, decode_gif, decode_hdr,  decode_ico,
        decode_jpeg, decode_png, decode_pnm, decode_qoi,      decode_tga, decode_tiff, decode_webp,
    };
    if (size == 0) return 0;
    Decoder decoder = kDecoders[data[0] % std::size(kDecoders)];
    auto image = decoder(Bytes(data + 1, size - 1));
    if (image) {
        volatile size_t bytes = image->samples.size();
        (void)bytes;
    }
    return 0;
}
