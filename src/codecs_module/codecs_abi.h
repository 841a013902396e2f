#pragma once
// The entry points of libbw_codecs.so, the program's module for the readers
// built on large C++ libraries (OpenEXR, Exiv2). The program opens it the
// first time a picture needs one of them (thelib/codecs_module), so those
// libraries are neither loaded nor bound at every start. Plain C types only:
// nothing thrown or allocated on one side is handled by the other.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Bumped whenever an entry point below changes.
#define BW_CODECS_ABI_VERSION 1
int bw_codecs_abi_version(void);

typedef struct {
    char text[1024];
} bw_codecs_text;

// ---- OpenEXR -----------------------------------------------------------------

typedef struct bw_exr_reader bw_exr_reader;

// Reads the header of an OpenEXR file held in memory (which must stay valid
// until bw_exr_close). Null on failure, with the reason in `error`.
bw_exr_reader* bw_exr_open(const unsigned char* data, size_t size, uint64_t* width, uint64_t* height,
                           int* has_alpha, bw_codecs_text* error);
// Reads every pixel into `samples` as 32-bit floats, RGB or RGBA (as
// `has_alpha` said), rows top to bottom: width * height * channels floats.
// 0 on success, else the reason in `error`.
int bw_exr_read(bw_exr_reader* reader, float* samples, bw_codecs_text* error);
void bw_exr_close(bw_exr_reader* reader);

// ---- Exif ----------------------------------------------------------------------

// Reads the Exif data of a picture held in memory. Answers
//   0 with the DateTimeOriginal text as stored in `value`,
//   1 when the Exif data has no DateTimeOriginal field,
//  -1 with the reason in `error` when the format is unknown ("Unknown image
//     format"), the file has no Exif data ("No Exif data found in JPEG") or
//     cannot be read.
int bw_exif_date_time_original(const unsigned char* data, size_t size, bw_codecs_text* value,
                               bw_codecs_text* error);

#ifdef __cplusplus
}
#endif
