#pragma once
// What the program reads of a file by itself, for when the metadata program
// cannot be used: a picture's format and size in pixels, and its capture date
// where the Exif reader finds one. Grouped and named as the metadata program
// groups and names those tags, so the View screen shows them the same way.
#include <string>

#include "thelib/json_fwd.hpp"

namespace thelib {

// {"File": {"FileType", "FileTypeExtension", "MIMEType", "ImageWidth",
// "ImageHeight"}} for a picture the header reader knows, with
// {"EXIF": {"DateTimeOriginal"}} when its Exif data stores that date; {} for
// any other file or one that cannot be read.
Json read_own_metadata(const std::string& path);

}  // namespace thelib
