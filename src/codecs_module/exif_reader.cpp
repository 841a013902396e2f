// Exif through Exiv2, from memory only: its own file reader opens without
// close-on-exec (a child started meanwhile would inherit the file), and the
// path-taking factory would fetch "http://..." texts.
#include <exiv2/bmffimage.hpp>
#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

#include <mutex>
#include <string>

#include "codecs_module/codecs_abi.h"
#include "codecs_module/codecs_text.hpp"

namespace {

// The containers the reader accepts, by the name its messages use. TIFF-based
// raw formats are TIFF containers.
const char* container_name(int type) {
    switch (type) {
        case Exiv2::ImageType::jpeg: return "JPEG";
        case Exiv2::ImageType::tiff:
        case Exiv2::ImageType::cr2:
        case Exiv2::ImageType::orf:
        case Exiv2::ImageType::rw2: return "TIFF";
        case Exiv2::ImageType::png: return "PNG";
        case Exiv2::ImageType::webp: return "WebP";
        case Exiv2::ImageType::bmff: return "HEIF";
        default: return nullptr;
    }
}

// A probe that runs past the end of a short file throws: that is no known format either.
const char* detect_container(Exiv2::BasicIo& io) {
    try {
        return container_name(Exiv2::ImageFactory::getType(io));
    } catch (const std::exception&) {
        return nullptr;
    }
}

void prepare_reader() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The reader would otherwise write its warnings to our standard error.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // Reading a file also decodes its XMP packet; the XMP toolkit must be
        // set up once before threads use it.
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
    });
}

}  // namespace

extern "C" int bw_exif_date_time_original(const unsigned char* data, size_t size, bw_codecs_text* value,
                                          bw_codecs_text* error) {
    prepare_reader();
    try {
        Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(data, static_cast<long>(size)));
        const char* container = detect_container(*io);
        if (!container) {
            bw_codecs::set_text(error, "Unknown image format");
            return -1;
        }
        auto image = Exiv2::ImageFactory::open(io);
        if (!image.get()) {
            bw_codecs::set_text(error, "Unknown image format");
            return -1;
        }
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        if (exif.empty()) {
            bw_codecs::set_text(error, std::string("No Exif data found in ") + container);
            return -1;
        }
        auto field = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        if (field == exif.end()) return 1;
        bw_codecs::set_text(value, field->toString());
        return 0;
    } catch (const std::exception& e) {
        bw_codecs::set_text(error, e.what());
        return -1;
    }
}
