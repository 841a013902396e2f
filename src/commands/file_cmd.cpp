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
#include "thelib/regular_file.hpp"
#include "thelib/unicode_text.hpp"

namespace commands {
namespace {

namespace fs = std::filesystem;
namespace fp = thelib::file_path;

enum class Format { text, base64, bytes };

// A multiple of 3, so that Base64 blocks join without padding between them.
constexpr size_t kReadBlock = 3 << 18;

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

// What one "file.read" may read: its answer is held in memory whole, and once
// more by the window's bridge.
constexpr size_t kReadLimit = size_t{512} << 20;

struct OpenedFile {
    thelib::UniqueFd fd;
    std::string path;
    size_t size = 0;  // at the open; the file may still change
};

base::Error too_large(const std::string& path) {
    return base::Error{fmt::format("File too large to read: '{}' (the limit is {} MiB)", path, kReadLimit >> 20)};
}

Result<OpenedFile> open_for_reading(const std::string& path) {
    OpenedFile file{TRY(thelib::open_regular_file(path)), path, 0};
    struct stat st;
    if (::fstat(file.fd.get(), &st) != 0) return fail_errno(errno);
    if (static_cast<unsigned long long>(st.st_size) > kReadLimit) return std::unexpected(too_large(path));
    file.size = static_cast<size_t>(st.st_size);
    return file;
}

// Feeds the file to `take` block by block; a file that grows past the limit
// while it is read fails.
template <class Take>
base::Status read_blocks(const OpenedFile& file, Take&& take) {
    ::posix_fadvise(file.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<char[]> block(new char[kReadBlock]);
    size_t filled = 0;
    size_t total = 0;
    for (;;) {
        ssize_t got = ::read(file.fd.get(), block.get() + filled, kReadBlock - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        filled += static_cast<size_t>(got);
        total += static_cast<size_t>(got);
        if (total > kReadLimit) return std::unexpected(too_large(file.path));
        if (got == 0 || filled == kReadBlock) {
            if (filled > 0) take(std::string_view(block.get(), filled));
            if (got == 0) return {};
            filled = 0;
        }
    }
}

// Room left in front of an answer for the record's first key, so that putting
// it there moves the text within its buffer instead of copying it.
constexpr size_t kRecordRoom = 64;

// The length of the tail of `text` that is an unfinished UTF-8 sequence (0-3).
size_t unfinished_tail(std::string_view text) {
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xc0) == 0x80) continue;  // a continuation byte: look further back
        size_t need = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

// The "text" answer, written straight as a JSON string in one pass: the
// content is checked as UTF-8 block by block (a sequence cut by a block's end
// is carried into the next) and escaped into the one buffer of the answer.
Result<std::string> read_text_json(const OpenedFile& file) {
    std::string json;
    json.reserve(kRecordRoom + file.size + file.size / 8 + 2);
    json += '"';
    std::string carry;
    bool valid = true;
    size_t read = 0;
    auto take = [&](std::string_view piece) {
        valid = valid && thelib::is_valid_utf8(piece);
        if (valid) thelib::append_json_escaped(json, piece);
    };
    TRY_STATUS(read_blocks(file, [&](std::string_view block) {
        if (!valid) return;
        if (!carry.empty()) {
            // Complete the carried sequence from the block's first bytes.
            size_t lead = static_cast<unsigned char>(carry[0]);
            size_t need = std::min((lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2) - carry.size(), block.size());
            carry.append(block.substr(0, need));
            block.remove_prefix(need);
            if (unfinished_tail(carry) != 0) return;  // still short: the block was tiny
            take(carry);
            carry.clear();
        }
        size_t tail = unfinished_tail(block);
        take(block.substr(0, block.size() - tail));
        carry.assign(block.substr(block.size() - tail));
        // Escapes make the answer longer than the file. After the first block
        // shows by how much, the buffer grows once, while it is still small, to
        // the size expected, rather than doubling when nearly full.
        read += block.size();
        if (read == block.size() && file.size > read) {
            double ratio = static_cast<double>(json.size()) / static_cast<double>(read);
            json.reserve(kRecordRoom + static_cast<size_t>(ratio * 1.02 * static_cast<double>(file.size)) + 64);
        }
    }));
    if (!carry.empty()) valid = false;  // the file ends inside a sequence
    if (!valid) return base::fail("stream did not contain valid UTF-8");
    json += '"';
    return json;
}

// The answers of "base64" and "bytes" are written as JSON text directly.
Result<std::string> read_base64_json(const OpenedFile& file) {
    std::string json;
    json.reserve(kRecordRoom + file.size / 3 * 4 + 8);
    json += '"';
    TRY_STATUS(read_blocks(file, [&](std::string_view block) { thelib::base64_encode_append(block, json); }));
    json += '"';
    return json;
}

// "[1,2,3]": each byte's decimal form and a comma, written straight into the
// text (no JSON node per byte, no per-byte append call).
Result<std::string> read_bytes_json(const OpenedFile& file) {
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
    json.reserve(kRecordRoom + file.size * 4 + 2);
    json += '[';
    TRY_STATUS(read_blocks(file, [&](std::string_view block) {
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
    OpenedFile file = TRY(open_for_reading(path));
    // Written as JSON text in place and moved out: the content may be as large as the file.
    CommandResult result = CommandResult::ok();
    switch (format) {
        case Format::text: result.with_content_json(TRY(read_text_json(file))); break;
        case Format::base64: result.with_content_json(TRY(read_base64_json(file))); break;
        case Format::bytes: result.with_content_json(TRY(read_bytes_json(file))); break;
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
    router.add("file.copy", file_copy, CallKind::long_running);
    router.add("file.rename", file_rename, CallKind::long_running);
    router.add("path.rename", file_rename, CallKind::long_running);
    router.add("file.get_name", file_get_name);
    router.add("file.get_extension", file_get_extension);
    router.add("file.hash", file_hash, CallKind::long_running);
}

}  // namespace commands
