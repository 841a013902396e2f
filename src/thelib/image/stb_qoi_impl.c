/* The implementations of the single-header libraries in use: stb_image for
 * the HDR, TGA and BMP formats only (no files, no other formats), and the
 * reference QOI decoder. */
#define STBI_ONLY_HDR
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS (1 << 20)
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#define QOI_NO_STDIO
#define QOI_IMPLEMENTATION
#include <qoi.h>
