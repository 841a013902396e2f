/*
 * Reads the capture date of a picture by mapping the file into memory and handing the bytes to the
 * codec module. The module is fetched first, so a failure there comes before the file is opened.
 * The mapping lasts until the answer has been copied into a string.
 */
#include "thelib/exif_date.hpp"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "thelib/codecs_module.hpp"
#include "thelib/regular_file.hpp"

namespace thelib {
namespace {

// The file mapped read-only: the reader gets the memory, never the path.
class MappedFile {
public:
    static Result<MappedFile> open(const std::string& path) {
        UniqueFd fd = TRY(open_regular_file(path));
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
        MappedFile file;
        file.size_ = static_cast<size_t>(st.st_size);
        // mmap refuses a length of zero, so an empty file stays a null pointer with size 0.
        if (file.size_ == 0) return file;
        void* data = ::mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (data == MAP_FAILED) return fail_errno(errno);
        file.data_ = data;
        return file;
    }
    // Empties the source, so the region is unmapped only once.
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

}  // namespace

Result<std::optional<std::string>> read_date_time_original(const std::string& path) {
    const CodecsModule& module = *TRY(codecs_module());
    MappedFile file = TRY(MappedFile::open(path));
    bw_codecs_text value{}, error{};
    const int found = module.exif_date_time_original(file.data(), file.size(), &value, &error);
    // Negative is a failure with its text, positive means no such field, and zero means value was
    // filled in.
    if (found < 0) return fail(error.text);
    if (found > 0) return std::nullopt;
    return std::string(value.text);
}

}  // namespace thelib
