/* JPEG through libjpeg(-turbo): grey stays grey, YCbCr and RGB become RGB,
 * CMYK and YCCK are converted to RGB. A file that ends before its image data
 * does is an error here, not a grey-filled picture. */
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

/* jpeglib.h needs stdio.h's types first. */
#include <jpeglib.h>
#include <jerror.h>

#include "thelib/image/c_readers.h"

/* Progressive files may hold any number of scans, each a pass over the
 * whole picture; real files use about ten. */
#define MAX_SCANS 1000

typedef struct {
    struct jpeg_error_mgr base;
    char* err;
    size_t err_size;
    jmp_buf jump;
} jpeg_reader_errors;

static void on_error_exit(j_common_ptr cinfo) {
    jpeg_reader_errors* errors = (jpeg_reader_errors*)cinfo->err;
    if (errors->err[0] == '\0') {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        snprintf(errors->err, errors->err_size, "%s", text);
    }
    longjmp(errors->jump, 1);
}

static void on_message(j_common_ptr cinfo, int level) {
    /* Warnings about extraneous bytes and the like are ignored, as viewers
     * do; running out of data is not. */
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        jpeg_reader_errors* errors = (jpeg_reader_errors*)cinfo->err;
        snprintf(errors->err, errors->err_size, "Missing data in the file; the file is truncated");
        longjmp(errors->jump, 1);
    }
}

static void on_progress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && ((j_decompress_ptr)cinfo)->input_scan_number > MAX_SCANS) {
        jpeg_reader_errors* errors = (jpeg_reader_errors*)cinfo->err;
        snprintf(errors->err, errors->err_size, "Too many scans in the JPEG file");
        longjmp(errors->jump, 1);
    }
}

static unsigned char to_rgb_from_cmyk(int c, int k, int inverted) {
    if (inverted) return (unsigned char)((c * k + 127) / 255);
    return (unsigned char)(((255 - c) * (255 - k) + 127) / 255);
}

int bw_jpeg_read(const unsigned char* data, size_t size, bw_raster_alloc alloc, void* context, size_t max_memory,
                 char* err, size_t err_size) {
    struct jpeg_decompress_struct cinfo;
    jpeg_reader_errors errors;
    struct jpeg_progress_mgr progress;
    JSAMPROW cmyk_row = NULL;
    memset(&cinfo, 0, sizeof cinfo);
    err[0] = '\0';
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_error_exit;
    errors.base.emit_message = on_message;
    errors.err = err;
    errors.err_size = err_size;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (err[0] == '\0') snprintf(err, err_size, "Invalid JPEG data");
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    /* Progressive pictures keep every coefficient in memory; past this the
     * library fails instead (it has no temporary files to fall back on). */
    cinfo.mem->max_memory_to_use = (long)(max_memory > 0x7FFFFFFF ? 0x7FFFFFFF : max_memory);
    progress.progress_monitor = on_progress;
    cinfo.progress = &progress;
    if (size == 0) ERREXIT(&cinfo, JERR_INPUT_EMPTY);
    jpeg_mem_src(&cinfo, data, (unsigned long)size);
    jpeg_read_header(&cinfo, TRUE);

    int channels = 3;
    int cmyk = 0;
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            cinfo.out_color_space = JCS_GRAYSCALE;
            channels = 1;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo.out_color_space = JCS_CMYK;
            cmyk = 1;
            break;
        default:
            cinfo.out_color_space = JCS_RGB;
            break;
    }
    jpeg_calc_output_dimensions(&cinfo);

    bw_raster_header header;
    header.width = cinfo.output_width;
    header.height = cinfo.output_height;
    header.channels = channels;
    header.bytes_per_sample = 1;
    unsigned char* pixels = alloc(context, &header, err, err_size);
    if (!pixels) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_start_decompress(&cinfo);
    if (cmyk)
        cmyk_row = (JSAMPROW)(*cinfo.mem->alloc_large)((j_common_ptr)&cinfo, JPOOL_IMAGE, (size_t)cinfo.output_width * 4);
    /* Adobe's writers store CMYK inverted, which they mark with their APP14 segment. */
    int inverted = cinfo.saw_Adobe_marker;
    size_t row_bytes = (size_t)header.width * (size_t)channels;
    while (cinfo.output_scanline < cinfo.output_height) {
        JDIMENSION y = cinfo.output_scanline;
        if (!cmyk) {
            JSAMPROW row = pixels + row_bytes * y;
            jpeg_read_scanlines(&cinfo, &row, 1);
            continue;
        }
        jpeg_read_scanlines(&cinfo, &cmyk_row, 1);
        unsigned char* out = pixels + row_bytes * y;
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
            const unsigned char* p = cmyk_row + (size_t)x * 4;
            out[x * 3 + 0] = to_rgb_from_cmyk(p[0], p[3], inverted);
            out[x * 3 + 1] = to_rgb_from_cmyk(p[1], p[3], inverted);
            out[x * 3 + 2] = to_rgb_from_cmyk(p[2], p[3], inverted);
        }
    }
    /* Every row is in: whatever follows the last scan (even a missing end
     * marker) no longer matters, so the rest is not read. */
    jpeg_destroy_decompress(&cinfo);
    return 0;
}
