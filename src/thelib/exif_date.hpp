#pragma once
// The capture date of a picture as its Exif data stores it, read in-process
// by the codec module's Exif reader.
#include <optional>
#include <string>

#include "base/error.hpp"

namespace thelib {

// The DateTimeOriginal text as stored (e.g. "2016:05:04 03:02:01"), or nothing
// when the Exif data has no such field; fails when the file cannot be read,
// its format is unknown or it holds no Exif data (the reader's messages).
Result<std::optional<std::string>> read_date_time_original(const std::string& path);

}  // namespace thelib
