/* PNG through libpng: palette and low bit depths expanded to 8 bits,
 * transparency to an alpha channel, 16-bit samples kept and byte-swapped to
 * machine order, interlaced pictures assembled. */
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "thelib/image/c_readers.h"

/* One state serves every callback: libpng hands it back as the error pointer in on_error and as
   the I/O pointer in on_read, so it must live as long as the read struct. */
typedef struct {
    const unsigned char* data;
    size_t size;
    size_t offset;
    char* err;
    size_t err_size;
    jmp_buf jump;
} png_reader_state;

static void on_error(png_structp png, png_const_charp message) {
    png_reader_state* state = (png_reader_state*)png_get_error_ptr(png);
    /* Keeps the first message, since an empty err stands for "nothing reported yet". */
    if (state->err[0] == '\0') snprintf(state->err, state->err_size, "%s", message);
    /* libpng does not allow an error handler to return, so control goes to the setjmp in
       bw_png_read, which frees both structs. */
    longjmp(state->jump, 1);
}

static void on_warning(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

static void on_read(png_structp png, png_bytep out, size_t length) {
    png_reader_state* state = (png_reader_state*)png_get_io_ptr(png);
    /* offset never passes size, so the subtraction cannot wrap. png_error does not return, so the
       copy below runs only when enough bytes are left. */
    if (length > state->size - state->offset) png_error(png, "Missing data in the file; the file is truncated");
    memcpy(out, state->data + state->offset, length);
    state->offset += length;
}

int bw_png_read(const unsigned char* data, size_t size, bw_raster_alloc alloc, void* context, size_t max_memory,
                char* err, size_t err_size) {
    png_reader_state state;
    memset(&state, 0, sizeof state);
    state.data = data;
    state.size = size;
    state.err = err;
    state.err_size = err_size;
    err[0] = '\0';
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        snprintf(err, err_size, "Invalid PNG signature");
        return -1;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (!png) {
        snprintf(err, err_size, "Cannot start the PNG decoder");
        return -1;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, NULL, NULL);
        snprintf(err, err_size, "Cannot start the PNG decoder");
        return -1;
    }
    /* Set only after png and info exist. Neither is reassigned between here and a jump, so both
       still hold valid pointers for the cleanup. */
    if (setjmp(state.jump)) {
        png_destroy_read_struct(&png, &info, NULL);
        if (err[0] == '\0') snprintf(err, err_size, "Invalid PNG data");
        return -1;
    }
    png_set_read_fn(png, &state, on_read);
    /* Decompressed ancillary chunks (text, profiles) stay below the limit too. */
    if (max_memory < PNG_SIZE_MAX) png_set_chunk_malloc_max(png, max_memory);
    png_read_info(png, info);

    int color_type = png_get_color_type(png, info);
    int bit_depth = png_get_bit_depth(png, info);
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    /* PNG stores 16-bit samples with the high byte first. */
    if (bit_depth == 16) png_set_swap(png);
    int passes = png_set_interlace_handling(png);
    /* From here on the getters describe the converted rows, so the header must be filled
       afterwards: a 4-bit palette picture with tRNS now reports 4 channels of 8 bits. */
    png_read_update_info(png, info);

    bw_raster_header header;
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    header.channels = png_get_channels(png, info);
    header.bytes_per_sample = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    /* The caller owns this buffer, even when a later row fails and -1 is returned. */
    unsigned char* pixels = alloc(context, &header, err, err_size);
    if (!pixels) {
        png_destroy_read_struct(&png, &info, NULL);
        return -1;
    }
    /* Rows are packed without padding: 100 RGBA pixels of 16 bits take 100 * 4 * 2 = 800 bytes.
       The check below keeps png_read_row from writing a different length. */
    size_t row_bytes = (size_t)header.width * (size_t)header.channels * (size_t)header.bytes_per_sample;
    if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "Unexpected PNG row size");
    /* An interlaced picture needs every pass over the same buffer, because each pass adds pixels
       between those already there. */
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < header.height; ++y) png_read_row(png, pixels + row_bytes * y, NULL);
    png_destroy_read_struct(&png, &info, NULL);
    return 0;
}
