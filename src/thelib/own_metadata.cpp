/*
 * Fills the tree in two stages: the image header gives "File", then the Exif reader may add
 * "EXIF". A failure at either stage returns what was gathered so far, never an error.
 */
#include "thelib/own_metadata.hpp"

#include <set>
#include <string_view>

#include "thelib/exif_date.hpp"
#include "thelib/image/image_header.hpp"
#include "thelib/json.hpp"
#include "thelib/regular_file.hpp"

namespace thelib {
namespace {

// The containers the Exif reader looks into.
const std::set<std::string_view> kExifFormats = {"JPEG", "PNG", "TIFF", "WEBP"};

// Strips NULs and blanks from the end in any mix, so a date made of padding alone becomes empty
// and is left out.
std::string without_padding(std::string text) {
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

Json read_own_metadata(const std::string& path) {
    Json tree = Json::object();
    auto file = open_regular_file(path);
    if (!file) return tree;
    auto header = image::read_image_header(file->get());
    if (!header) return tree;
    tree["File"] = Json{{"FileType", header->type},
                        {"FileTypeExtension", header->extension},
                        {"MIMEType", header->mime},
                        {"ImageWidth", header->width},
                        {"ImageHeight", header->height}};
    if (!kExifFormats.contains(header->type)) return tree;
    auto date = read_date_time_original(path);
    // A failed read and a missing date are told apart by two layers, both tested before the text
    // is touched.
    if (date && *date && !without_padding(**date).empty())
        tree["EXIF"] = Json{{"DateTimeOriginal", without_padding(**date)}};
    return tree;
}

}  // namespace thelib
