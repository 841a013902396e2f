/*
 * Turns a path into a decoded picture. The one-argument open_image checks the path and extension,
 * reads the whole file into memory and passes the bytes to the decoder chosen by extension. The
 * overload with a plan runs the same steps inside a CallMemory scope, so the size check reached
 * during decoding reserves memory, and then hands that reservation to the caller with the picture.
 */
#include "thelib/image/open_image.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "thelib/file_path.hpp"
#include "thelib/image/decoders.hpp"
#include "thelib/regular_file.hpp"
#include "thelib/unicode_text.hpp"

namespace thelib::image {
namespace {

using Decoder = Result<DecodedImage> (*)(Bytes);

// The match is exact, so the caller must lower the case first. This table and
// SUPPORTED_IMAGE_EXTENSIONS have to be changed together; an extension listed there but absent
// here yields null.
Decoder decoder_for(std::string_view extension) {
    struct Entry {
        std::string_view extension;
        Decoder decoder;
    };
    static constexpr Entry kDecoders[] = {
        {"bmp", decode_bmp},   {"dds", decode_dds},  {"gif", decode_gif},   {"hdr", decode_hdr},
        {"ico", decode_ico},   {"exr", decode_exr},  {"png", decode_png},   {"pnm", decode_pnm},
        {"qoi", decode_qoi},   {"tga", decode_tga},  {"jpeg", decode_jpeg}, {"jpg", decode_jpeg},
        {"tiff", decode_tiff}, {"tif", decode_tiff}, {"webp", decode_webp}, {"farbfeld", decode_farbfeld},
    };
    for (const Entry& entry : kDecoders)
        if (entry.extension == extension) return entry.decoder;
    return nullptr;
}

Result<std::vector<uint8_t>> read_whole_file(const std::string& path, uintmax_t size) {
    // Tested before anything is opened or allocated, since the size decides how large the buffer
    // becomes.
    if (size > kMaxImageFileBytes) return fail(fmt::format("The image file is too large: {} bytes", size));
    UniqueFd file = TRY(open_regular_file(path));
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return fail(fmt::format("Not enough memory to read {} bytes", size));
    }
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        // A signal interrupted the read before any byte arrived; it is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(std::strerror(errno));
        // The file ended sooner than the size given, so the resize below cuts off the unfilled
        // tail. Bytes past that size are not read.
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace

Result<DecodedImage> open_image(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return fail(fmt::format("File does not exist: {}", path));
    if (!S_ISREG(info.st_mode)) return fail(fmt::format("Path is not a file: {}", path));
    std::string extension = file_path::split_path(path).extension;
    std::string lower = to_lower_unicode(extension);
    if (std::ranges::find(SUPPORTED_IMAGE_EXTENSIONS, lower) == SUPPORTED_IMAGE_EXTENSIONS.end())
        return fail(fmt::format("Unsupported image format: {}", extension));
    std::vector<uint8_t> bytes = TRY(read_whole_file(path, static_cast<uintmax_t>(info.st_size)));
    // Exceptions from a decoder become failures here. bad_alloc derives from std::exception, so
    // its handler has to come first.
    try {
        Decoder decoder = decoder_for(lower);
        if (!decoder) return fail(fmt::format("Unsupported image format: {}", extension));
        return decoder(bytes);
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory to decode the image");
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

Result<OpenedImage> open_image(const std::string& path, MemoryPlan plan) {
    struct stat info{};
    // A failed stat counts as 0 bytes and is not reported here, because open_image checks the path
    // again and gives the message.
    const uint64_t file_bytes = ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    CallMemory memory(plan, file_bytes);
    DecodedImage image = TRY(open_image(path));
    // take() empties the scope, so its destructor gives nothing back and the bytes stay held by
    // the answer. When opening fails, the destructor returns them instead.
    return OpenedImage{std::move(image), memory.take()};
}

}  // namespace thelib::image
