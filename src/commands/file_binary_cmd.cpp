/*
 * Cuts a file into numbered parts and rebuilds it when given the first part. The parameters are
 * checked here, while the reading and writing of bytes is left to thelib::file_binary. For a join,
 * the base name is derived from the first part's name, successive numbers are looked up on disk,
 * and the parts found are passed on in numeric order.
 */
#include "commands/file_binary_cmd.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "thelib/file_binary.hpp"
#include "thelib/file_path.hpp"

namespace commands {
namespace {

namespace fp = thelib::file_path;

constexpr uint64_t kDefaultChunkSize = 1'048'576;
constexpr std::string_view kFirstPartEnding = ".001";

// An absent value gives the default of 1,048,576 bytes. A text such as "1024" or a fraction such
// as 10.5 fails, and so does a negative number. Zero is accepted here and handed on to split_file.
Result<uint64_t> read_chunk_size(const CommandParams& params) {
    const Json* value = find_param(params, "chunk_size");
    if (!value) return kDefaultChunkSize;
    if (value->is_number_unsigned()) return value->get<uint64_t>();
    // A Json built from a C++ int is stored as signed even when it is positive, so that form is
    // accepted as well.
    if (value->is_number_integer() && value->get<int64_t>() >= 0) return static_cast<uint64_t>(value->get<int64_t>());
    return base::fail("chunk_size must be an integer");
}

// Takes off every trailing ending, not just one: "a.zip.001" and "a.zip.001.001" both become
// "a.zip". The join uses it for the base name and for the default output, which therefore lies
// beside the parts.
std::string without_first_part_endings(std::string text) {
    while (text.ends_with(kFirstPartEnding)) text.resize(text.size() - kFirstPartEnding.size());
    return text;
}

// A present "output_file" must be a text; an empty one means the default.
Result<std::string> read_join_output(const CommandParams& params, const std::string& first_part) {
    const Json* value = find_param(params, "output_file");
    if (value && !value->is_string()) return base::fail("Invalid parameter `output_file`");
    if (value && !value->get_ref<const std::string&>().empty()) return value->get<std::string>();
    return without_first_part_endings(first_part);
}

// base.001, base.002, ... beside the first part, up to the first number under
// which nothing exists.
std::vector<std::string> gather_parts(const std::string& first_part, const std::string& base) {
    std::string folder = fp::parent_of(first_part).value_or("");
    std::vector<std::string> parts;
    // Numbering starts at 1 and a gap ends the list: with parts 1, 2 and 4 on disk, parts 1 and 2
    // are returned.
    for (uint64_t number = 1;; ++number) {
        std::string part = fp::join_path(folder, thelib::file_binary::part_name(base, number));
        if (!fp::path_kind(part).exists) return parts;
        parts.push_back(std::move(part));
    }
}

}  // namespace

Result<CommandResult> file_binary_split(const CommandParams& params) {
    std::string path = TRY(get_param_value({"input_file", "input_path"}, params));
    uint64_t chunk_size = TRY(read_chunk_size(params));
    std::string output_dir = TRY(get_param_value({"output_dir"}, params));
    auto parts = TRY(thelib::file_binary::split_file(path, chunk_size, output_dir));
    CommandResult result = CommandResult::ok();
    result.output_paths = std::move(parts);
    return result;
}

Result<CommandResult> file_binary_join(const CommandParams& params) {
    std::string first_part = TRY(get_param_value({"input_file", "input_path"}, params));
    auto name = fp::file_name_of(first_part);
    // This looks at the text of the path only; whether the part is really there shows in
    // gather_parts.
    if (!first_part.ends_with(kFirstPartEnding) || !name) return base::fail("Not found .001 file");
    std::string base_name = without_first_part_endings(*name);
    std::string output = TRY(read_join_output(params, first_part));
    auto parts = gather_parts(first_part, base_name);
    // An empty list means that number 1 itself was not found, hence the same message as for a
    // wrong ending.
    if (parts.empty()) return base::fail("Not found .001 file");
    std::string joined = TRY(thelib::file_binary::join_in_bytes(parts, output));
    return CommandResult::ok().add_output_path(std::move(joined));
}

void register_file_binary_commands(Router& router) {
    router.add("file.binary.split", file_binary_split, CallKind::long_running);
    router.add("file.binary.join", file_binary_join, CallKind::long_running);
}

}  // namespace commands
