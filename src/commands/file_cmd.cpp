#include "commands/file_cmd.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cerrno>
#include <memory>

#include "thelib/base64.hpp"
#include "thelib/digest.hpp"
#include "thelib/file_path.hpp"
#include "thelib/file_replace.hpp"
#include "thelib/unicode_text.hpp"

namespace commands {
namespace {

namespace fs = std::filesystem;
namespace fp = thelib::file_path;

enum class Format { text, base64, bytes };

// A multiple of 3, so that Base64 blocks join without padding between them.
constexpr size_t kReadBlock = 3 << 18;

std::unexpected<base::Error> fail_errno(int error) { return base::fail(::strerror(error)); }

Result<std::string> read_format_name(const CommandParams& params) {
    const Json* format = find_param(params, "format");
    if (!format) return std::string("text");
    if (!format->is_string()) return base::fail("format must be a string");
    return format->get<std::string>();
}

Result<Format> parse_format(const std::string& name) {
    if (name == "text") return Format::text;
    if (name == "base64") return Format::base64;
    if (name == "bytes") return Format::bytes;
    return base::fail(fmt::format("Invalid format: '{}'. Must be 'text', 'base64' or 'bytes'", name));
}

class File {
public:
    explicit File(int fd) : fd_(fd) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Feeds the file to `take` block by block.
template <class Take>
base::Status read_blocks(const std::string& path, Take&& take) {
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return fail_errno(errno);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<char[]> block(new char[kReadBlock]);
    size_t filled = 0;
    for (;;) {
        ssize_t got = ::read(file.get(), block.get() + filled, kReadBlock - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        filled += static_cast<size_t>(got);
        if (got == 0 || filled == kReadBlock) {
            if (filled > 0) take(std::string_view(block.get(), filled));
            if (got == 0) return {};
            filled = 0;
        }
    }
}

off_t size_hint(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

Result<std::string> read_text(const std::string& path) {
    std::string text;
    text.reserve(static_cast<size_t>(size_hint(path)));
    TRY_STATUS(read_blocks(path, [&](std::string_view block) { text.append(block); }));
    if (!thelib::is_valid_utf8(text)) return base::fail("stream did not contain valid UTF-8");
    return text;
}

// The answers of "base64" and "bytes" are written as JSON text directly.
Result<std::string> read_base64_json(const std::string& path) {
    std::string json;
    json.reserve(static_cast<size_t>(size_hint(path)) / 3 * 4 + 64);
    json += '"';
    TRY_STATUS(read_blocks(path, [&](std::string_view block) { thelib::base64_encode_append(block, json); }));
    json += '"';
    return json;
}

// "[1,2,3]": each byte's decimal form and a comma, written straight into the
// text (no JSON node per byte, no per-byte append call).
Result<std::string> read_bytes_json(const std::string& path) {
    struct Number {
        char text[4];  // digits and the comma
        uint8_t length;
    };
    static const auto kNumbers = [] {
        std::array<Number, 256> numbers{};
        for (int i = 0; i < 256; ++i) {
            auto digits = std::to_string(i) + ",";
            auto& n = numbers[static_cast<size_t>(i)];
            std::copy(digits.begin(), digits.end(), n.text);
            n.length = static_cast<uint8_t>(digits.size());
        }
        return numbers;
    }();
    std::string json;
    json.reserve(static_cast<size_t>(size_hint(path)) * 4 + 64);
    json += '[';
    TRY_STATUS(read_blocks(path, [&](std::string_view block) {
        size_t at = json.size();
        json.resize_and_overwrite(at + block.size() * 4, [&](char* out, size_t) {
            char* end = out + at;
            for (unsigned char byte : block) {
                const Number& n = kNumbers[byte];
                std::memcpy(end, n.text, 4);  // fixed size: the spare bytes are overwritten next
                end += n.length;
            }
            return static_cast<size_t>(end - out);
        });
    }));
    if (json.back() == ',') json.pop_back();
    json += ']';
    return json;
}

// Creates the destination's folder when it has one that is missing.
base::Status make_destination_folder(const std::string& destination) {
    auto parent = fp::parent_of(destination);
    if (!parent || parent->empty()) return {};
    std::error_code ec;
    fs::create_directories(*parent, ec);
    if (ec) return base::fail(ec.message());
    return {};
}

struct SourceAndDestination {
    std::string source;
    std::string destination;
};

Result<SourceAndDestination> read_source_and_destination(const CommandParams& params) {
    std::string source = TRY(get_param_value({"input_file", "input_path"}, params));
    std::string destination = TRY(get_param_value({"output_file", "output_path"}, params));
    return SourceAndDestination{std::move(source), std::move(destination)};
}

}  // namespace

std::string json_array_to_bytes(const Json& array) {
    std::string bytes;
    if (!array.is_array()) return bytes;
    bytes.reserve(array.size());
    for (const auto& element : array)
        bytes.push_back(element.is_number_unsigned() ? static_cast<char>(element.get<uint64_t>() & 0xFF) : '\0');
    return bytes;
}

Result<CommandResult> file_read(const CommandParams& params) {
    std::string path = TRY(get_param_value({"input_file", "input_path"}, params));
    if (!thelib::file_path::path_kind(path).is_file) return base::fail(fmt::format("File not found: '{}'", path));
    Format format = TRY(parse_format(TRY(read_format_name(params))));
    // Built in place and moved out: the content may be as large as the file.
    CommandResult result = CommandResult::ok();
    switch (format) {
        case Format::text: result.with_content(TRY(read_text(path))); break;
        case Format::base64: result.with_content_json(TRY(read_base64_json(path))); break;
        case Format::bytes: result.with_content_json(TRY(read_bytes_json(path))); break;
    }
    return result;
}

Result<CommandResult> file_write(const CommandParams& params) {
    std::string path = TRY(get_param_value({"output_file", "output_path"}, params));
    std::string format_name = TRY(read_format_name(params));
    const Json* content = find_param(params, "content");
    if (!content) return base::fail("content is required");
    TRY_STATUS(fp::ensure_parent_dir(path));
    Format format = TRY(parse_format(format_name));
    std::string bytes;
    if (format == Format::bytes) {
        if (!content->is_array()) return base::fail("content must be an array");
        bytes = json_array_to_bytes(*content);
    } else {
        if (!content->is_string()) return base::fail("content must be a string");
        const auto& text = content->get_ref<const std::string&>();
        bytes = format == Format::base64 ? TRY(thelib::base64_decode(text)) : text;
    }
    TRY_STATUS(thelib::write_file_replacing(path, bytes));
    return CommandResult::ok().with_content(true).add_output_path(path);
}

Result<CommandResult> file_copy(const CommandParams& params) {
    auto paths = TRY(read_source_and_destination(params));
    TRY_STATUS(make_destination_folder(paths.destination));
    TRY_STATUS(thelib::copy_file_replacing(paths.source, paths.destination));
    return CommandResult::ok().with_content(true).add_output_path(paths.destination);
}

Result<CommandResult> file_rename(const CommandParams& params) {
    auto paths = TRY(read_source_and_destination(params));
    TRY_STATUS(make_destination_folder(paths.destination));
    TRY_STATUS(thelib::move_path(paths.source, paths.destination));
    return CommandResult::ok().with_content(true).add_output_path(paths.destination);
}

Result<CommandResult> file_get_name(const CommandParams& params) {
    std::string path = TRY(get_param_value({"input_file", "input_path"}, params));
    auto name = fp::file_name_of(path);
    if (!name) return base::fail("Invalid file name");
    return CommandResult::ok().with_content(*name);
}

Result<CommandResult> file_get_extension(const CommandParams& params) {
    std::string path = TRY(get_param_value({"input_file", "input_path"}, params));
    return CommandResult::ok().with_content(fp::split_path(path).extension);
}

Result<CommandResult> file_hash(const CommandParams& params) {
    std::string path = TRY(get_param_value({"input_file", "input_path"}, params));
    std::string type = "md5";
    if (const Json* given = find_param(params, "hash_type")) {
        if (!given->is_string()) return base::fail("hash_type must be a string");
        type = given->get<std::string>();
    }
    auto kind = thelib::digest_kind_from_name(type);
    if (!kind) return base::fail(fmt::format("Invalid hash type: '{}'", type));
    return CommandResult::ok().with_content(TRY(thelib::digest_file_hex(path, *kind)));
}

void register_file_commands(Router& router) {
    router.add("file.read", file_read);
    router.add("file.write", file_write);
    router.add("file.copy", file_copy);
    router.add("file.rename", file_rename);
    router.add("path.rename", file_rename);
    router.add("file.get_name", file_get_name);
    router.add("file.get_extension", file_get_extension);
    router.add("file.hash", file_hash);
}

}  // namespace commands
