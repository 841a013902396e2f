#pragma once
// The program's codec module (libbw_codecs.so beside the executable), opened
// the first time a picture needs one of its readers: OpenEXR and Exiv2 are
// large C++ libraries that would otherwise be loaded and bound at every
// start. See codecs_module/codecs_abi.h for what each entry point does.
#include "base/error.hpp"
#include "codecs_module/codecs_abi.h"

namespace thelib {

struct CodecsModule {
    bw_exr_reader* (*exr_open)(const unsigned char* data, size_t size, uint64_t* width, uint64_t* height,
                               int* has_alpha, bw_codecs_text* error);
    int (*exr_read)(bw_exr_reader* reader, float* samples, bw_codecs_text* error);
    void (*exr_close)(bw_exr_reader* reader);
    int (*exif_date_time_original)(const unsigned char* data, size_t size, bw_codecs_text* value,
                                   bw_codecs_text* error);
};

// The module's entry points, loaded once (thread safe); fails with the reason
// when the module is missing or is not the one this program was built with.
Result<const CodecsModule*> codecs_module();

}  // namespace thelib
