// GIF through giflib, record by record so that only the first frame is
// decoded: it is drawn at its place on a transparent canvas of the logical
// screen's size, with the transparent index of its graphic control block.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "thelib/image/decoders.hpp"
#include "thelib/image/limits.hpp"

namespace thelib::image {
namespace {

// The read position giflib reaches through UserData. offset never passes data.size(), which keeps
// the subtraction in read_input from wrapping. The object has to outlive the gif handle that
// points to it.
struct Input {
    Bytes data;
    size_t offset = 0;
};

int read_input(GifFileType* gif, GifByteType* out, int size) {
    auto* input = static_cast<Input*>(gif->UserData);
    if (size <= 0) return 0;
    // Near the end fewer bytes than asked are handed over; giflib takes the short count as a
    // failed read.
    size_t count = std::min<size_t>(static_cast<size_t>(size), input->data.size() - input->offset);
    std::memcpy(out, input->data.data() + input->offset, count);
    input->offset += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

std::unexpected<Error> gif_error(int code) {
    const char* text = GifErrorString(code);
    // GifErrorString gives null for a code it does not know.
    return fail(text ? text : "Invalid GIF data");
}

// Rows of an interlaced frame arrive in four passes.
std::vector<int> row_order(int height, bool interlaced) {
    std::vector<int> order;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    // Each entry is the frame row that the next stored line belongs to. For a height of 10 the
    // order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass]) order.push_back(y);
    return order;
}

Result<DecodedImage> draw_frame(GifFileType* gif, DecodedImage image, int transparent) {
    // Fills gif->Image and readies the decompressor, so it must come before the descriptor is used
    // and before any line is read.
    if (DGifGetImageDesc(gif) == GIF_ERROR) return gif_error(gif->Error);
    const GifImageDesc& desc = gif->Image;
    // A frame's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!colours || desc.Width <= 0 || desc.Height <= 0) return fail("Invalid GIF frame");
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    for (int y : row_order(desc.Height, desc.Interlace)) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return gif_error(gif->Error);
        int64_t out_y = int64_t{desc.Top} + y;
        // Checked only after the line is read: lines come in sequence from one compressed stream,
        // so a row outside the canvas must still be consumed.
        if (out_y < 0 || out_y >= image.height) continue;
        for (int x = 0; x < desc.Width; ++x) {
            int64_t out_x = int64_t{desc.Left} + x;
            int index = line[static_cast<size_t>(x)];
            // Pixels off the canvas, transparent ones and indices beyond the colour table leave
            // the canvas untouched.
            if (out_x < 0 || out_x >= image.width || index == transparent || index >= colours->ColorCount) continue;
            uint8_t* px = image.samples.data() + (static_cast<size_t>(out_y) * image.width + out_x) * 4;
            const GifColorType& c = colours->Colors[index];
            px[0] = c.Red;
            px[1] = c.Green;
            px[2] = c.Blue;
            px[3] = 255;
        }
    }
    return image;
}

}  // namespace

Result<DecodedImage> decode_gif(Bytes data) {
    Input input{data};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, read_input, &error));
    if (!gif) return gif_error(error);
    // Clamped at 0 so that a negative size cannot turn into a huge unsigned one.
    DecodedImage image = TRY(allocate_image(static_cast<uint32_t>(std::max(gif->SWidth, 0)),
                                            static_cast<uint32_t>(std::max(gif->SHeight, 0)), PixelLayout::rgba8));
    // No pixel index is negative, so -1 matches nothing and means no transparency.
    int transparent = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return gif_error(gif->Error);
        // Returns at the first image, so only control blocks ahead of it have set the transparent
        // index.
        if (record == IMAGE_DESC_RECORD_TYPE) return draw_frame(gif.get(), std::move(image), transparent);
        if (record == TERMINATE_RECORD_TYPE) return fail("The GIF file holds no image");
        if (record != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return gif_error(gif->Error);
        // block[0] is the length of the data that follows it; four bytes are needed for a control
        // block.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
        }
        // The remaining sub-blocks must be read up to the null that ends them, or the next record
        // type would be taken from the middle of the extension.
        while (block) {
            if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return gif_error(gif->Error);
        }
    }
}

}  // namespace thelib::image
