#include "commands/exif_cmd.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <exiv2/bmffimage.hpp>
#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "thelib/regular_file.hpp"

namespace commands {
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

// The file mapped read-only. The reader gets the memory, never the path: its
// own file reader opens without close-on-exec (a child started meanwhile would
// inherit the file), and the path-taking factory would fetch "http://..." texts.
class MappedFile {
public:
    static Result<MappedFile> open(const std::string& path) {
        thelib::UniqueFd fd = TRY(thelib::open_regular_file(path));
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) return base::fail(std::strerror(errno));
        MappedFile file;
        file.size_ = static_cast<size_t>(st.st_size);
        if (file.size_ == 0) return file;
        void* data = ::mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (data == MAP_FAILED) return base::fail(std::strerror(errno));
        file.data_ = data;
        return file;
    }
    MappedFile(MappedFile&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile() {
        if (data_) ::munmap(data_, size_);
    }
    const Exiv2::byte* data() const { return static_cast<const Exiv2::byte*>(data_); }
    long size() const { return static_cast<long>(size_); }

private:
    MappedFile() = default;
    void* data_ = nullptr;
    size_t size_ = 0;
};

Result<Exiv2::ExifData> read_exif(const std::string& path) {
    MappedFile file = TRY(MappedFile::open(path));
    prepare_reader();
    try {
        Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(file.data(), file.size()));
        const char* container = detect_container(*io);
        if (!container) return base::fail("Unknown image format");
        auto image = Exiv2::ImageFactory::open(io);
        if (!image.get()) return base::fail("Unknown image format");
        image->readMetadata();
        if (image->exifData().empty()) return base::fail(fmt::format("No Exif data found in {}", container));
        return image->exifData();
    } catch (const std::exception& e) {
        return base::fail(e.what());
    }
}

bool is_exif_date_time(std::string_view text) {
    static constexpr std::string_view kShape = "dddd:dd:dd dd:dd:dd";
    if (text.size() != kShape.size()) return false;
    for (size_t i = 0; i < kShape.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(text[i]));
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
    }
    return true;
}

// YYYY:MM:DD HH:MM:SS reads YYYY-MM-DD HH:MM:SS; any other text is shown as stored.
std::string display_date_time(std::string stored) {
    while (!stored.empty() && (stored.back() == '\0' || stored.back() == ' ')) stored.pop_back();
    if (!is_exif_date_time(stored)) return stored;
    stored[4] = '-';
    stored[7] = '-';
    return stored;
}

}  // namespace

Result<CommandResult> file_exif_get(const CommandParams& params) {
    std::string path = TRY(get_param_value({"input_file", "file"}, params));
    const Json* tags = find_param(params, "tags");
    if (!tags || !tags->is_array()) return base::fail("Missing tags parameter");
    Exiv2::ExifData exif = TRY(read_exif(path));

    Json answer = Json::object();
    for (const Json& tag : *tags) {
        if (!tag.is_string()) return base::fail("Invalid tag name");
        std::string name = tag.get<std::string>();
        if (name != "DateTimeOriginal") return base::fail(fmt::format("Tag {} not supported", name));
        auto field = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        if (field == exif.end()) return base::fail("No DateTimeOriginal field found");
        answer[name] = display_date_time(field->toString());
    }
    return CommandResult::ok().with_content(std::move(answer));
}

void register_exif_commands(Router& router) { router.add("file.exif.get", file_exif_get, CallKind::long_running); }

}  // namespace commands
