#include "thelib/image/png_encode.hpp"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "thelib/file_replace.hpp"
#include "thelib/image/png_format.hpp"

namespace thelib::image {
namespace {

// libdeflate's middle level: about zlib's default size, in less time.
constexpr int kCompressionLevel = 6;
constexpr uint32_t kPngMaxSide = 0x7FFFFFFF;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// The zlib stream of the filtered rows, and the file around it. The output
// buffer is sized for the worst case but not cleared: only the pages the
// compressor writes are ever touched.
Result<std::string> compress_into_file(const Rgba8Image& image, const uint8_t* filtered, size_t filtered_size) {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(kCompressionLevel));
    if (!compressor) return fail("Not enough memory to encode the PNG data");
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filtered_size);
    std::unique_ptr<uint8_t[]> idat(new uint8_t[bound]);
    size_t packed = libdeflate_zlib_compress(compressor.get(), filtered, filtered_size, idat.get(), bound);
    if (packed == 0) return fail("Failed to compress the PNG data");
    std::string_view data(reinterpret_cast<const char*>(idat.get()), packed);

    std::string file(png::kSignature);
    png::append_chunk(file, "IHDR", png::ihdr_data(image.width, image.height, 8, 6, 0));
    // Chunks of at most 1 MiB, as most writers make them.
    constexpr size_t kIdatPiece = size_t{1} << 20;
    for (size_t offset = 0; offset < data.size(); offset += kIdatPiece)
        png::append_chunk(file, "IDAT", data.substr(offset, kIdatPiece));
    png::append_chunk(file, "IEND", "");
    return file;
}

Result<std::string> encode(const Rgba8Image& image) {
    const size_t row_bytes = size_t{image.width} * 4;
    const size_t filtered_size = (row_bytes + 1) * image.height;
    std::vector<uint8_t> filtered(filtered_size);
    std::vector<uint8_t> scratch(row_bytes);
    for (uint32_t y = 0; y < image.height; ++y) {
        std::span<const uint8_t> row(image.pixels.data() + row_bytes * y, row_bytes);
        std::span<const uint8_t> previous;
        if (y > 0) previous = {image.pixels.data() + row_bytes * (y - 1), row_bytes};
        uint8_t* out = filtered.data() + (row_bytes + 1) * y;
        out[0] = png::choose_filter_min_sum(row, previous, 4, scratch.data(), out + 1);
    }
    return compress_into_file(image, filtered.data(), filtered_size);
}

// The same file, with the rows filtered inside the picture's own buffer when
// it has room for the filter bytes (one a row). Bottom row first: filtered row
// y lands at y * (row + 1), past the end of row y - 1, which is still whole
// when row y is filtered.
Result<std::string> encode_in_place(Rgba8Image& image) {
    const size_t row_bytes = size_t{image.width} * 4;
    const size_t filtered_size = (row_bytes + 1) * image.height;
    if (image.pixels.capacity() < filtered_size) return encode(image);
    image.pixels.resize(filtered_size);
    uint8_t* pixels = image.pixels.data();
    std::vector<uint8_t> scratch(row_bytes);
    std::vector<uint8_t> filtered_row(row_bytes + 1);
    for (uint32_t y = image.height; y-- > 0;) {
        std::span<const uint8_t> row(pixels + row_bytes * y, row_bytes);
        std::span<const uint8_t> previous;
        if (y > 0) previous = {pixels + row_bytes * (y - 1), row_bytes};
        filtered_row[0] = png::choose_filter_min_sum(row, previous, 4, scratch.data(), filtered_row.data() + 1);
        std::memcpy(pixels + (row_bytes + 1) * y, filtered_row.data(), row_bytes + 1);
    }
    return compress_into_file(image, pixels, filtered_size);
}

Status check_picture(const Rgba8Image& image) {
    if (image.width == 0 || image.height == 0 || image.width > kPngMaxSide || image.height > kPngMaxSide)
        return fail("A PNG image needs a width and height between 1 and 2147483647");
    if (image.pixels.size() != size_t{image.width} * image.height * 4)
        return fail("The pixel buffer does not match the image size");
    return {};
}

}  // namespace

Result<std::string> encode_png(const Rgba8Image& image) {
    TRY_STATUS(check_picture(image));
    try {
        return encode(image);
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory to encode the PNG data");
    }
}

Result<std::string> encode_png(Rgba8Image&& image) {
    TRY_STATUS(check_picture(image));
    try {
        return encode_in_place(image);
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory to encode the PNG data");
    }
}

Status write_png_file(const std::filesystem::path& path, const Rgba8Image& image) {
    std::string bytes = TRY(encode_png(image));
    return write_file_replacing(path, bytes);
}

Status write_png_file(const std::filesystem::path& path, Rgba8Image&& image) {
    std::string bytes = TRY(encode_png(std::move(image)));
    return write_file_replacing(path, bytes);
}

}  // namespace thelib::image
