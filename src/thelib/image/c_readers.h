/* Readers over C libraries that report errors with longjmp. The jumps stay
 * inside these C files: no C++ object lives in a frame they cross. Each
 * reader asks its caller for the sample buffer once the header is known, so
 * the caller applies its size rule before anything large is allocated. */
#ifndef BW_IMAGE_C_READERS_H
#define BW_IMAGE_C_READERS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct bw_raster_header {
    uint32_t width;
    uint32_t height;
    int channels;          /* 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA */
    int bytes_per_sample;  /* 1, or 2 (machine byte order) */
} bw_raster_header;

/* Answers a buffer of width * height * channels * bytes_per_sample bytes, or
 * NULL (with its own message in err) to stop the reading. Must not throw. */
typedef unsigned char* (*bw_raster_alloc)(void* context, const bw_raster_header* header, char* err, size_t err_size);

/* 0 on success; otherwise -1 with a message in err. `max_memory` bounds
 * what the library itself allocates besides the caller's buffer. */
int bw_png_read(const unsigned char* data, size_t size, bw_raster_alloc alloc, void* context, size_t max_memory,
                char* err, size_t err_size);
int bw_jpeg_read(const unsigned char* data, size_t size, bw_raster_alloc alloc, void* context, size_t max_memory,
                 char* err, size_t err_size);

#ifdef __cplusplus
}
#endif

#endif
