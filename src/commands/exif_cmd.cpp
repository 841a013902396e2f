#include "commands/exif_cmd.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "thelib/codecs_module.hpp"
#include "thelib/regular_file.hpp"

namespace commands {
namespace {

// The file mapped read-only: the reader gets the memory, never the path.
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
    const unsigned char* data() const { return static_cast<const unsigned char*>(data_); }
    size_t size() const { return size_; }

private:
    MappedFile() = default;
    void* data_ = nullptr;
    size_t size_ = 0;
};

// The DateTimeOriginal text as stored, or nothing when the Exif data has no
// such field; fails when the file has no Exif data or cannot be read.
Result<std::optional<std::string>> read_date_time_original(const std::string& path) {
    const thelib::CodecsModule& module = *TRY(thelib::codecs_module());
    MappedFile file = TRY(MappedFile::open(path));
    bw_codecs_text value{}, error{};
    const int found = module.exif_date_time_original(file.data(), file.size(), &value, &error);
    if (found < 0) return base::fail(error.text);
    if (found > 0) return std::nullopt;
    return std::string(value.text);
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
    const std::optional<std::string> date_time = TRY(read_date_time_original(path));

    Json answer = Json::object();
    for (const Json& tag : *tags) {
        if (!tag.is_string()) return base::fail("Invalid tag name");
        std::string name = tag.get<std::string>();
        if (name != "DateTimeOriginal") return base::fail(fmt::format("Tag {} not supported", name));
        if (!date_time) return base::fail("No DateTimeOriginal field found");
        answer[name] = display_date_time(*date_time);
    }
    return CommandResult::ok().with_content(std::move(answer));
}

void register_exif_commands(Router& router) { router.add("file.exif.get", file_exif_get, CallKind::long_running); }

}  // namespace commands
